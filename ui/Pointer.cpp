/*
 * Routes pointer events to whatever is on screen. A press is tested against the header in window
 * coordinates first, then converted to content coordinates and handed to the open overlay, the
 * preset files page or the main view, and the first taker ends the search. A drag lives in the
 * view state as draggedBand or activeKnob: motion and release look only at those two fields, so a
 * drag goes on wherever the pointer moves until button 1 is released.
 */
#include "Pointer.hpp"

#include "Layout.hpp"

namespace tuvo {
namespace ui {
namespace {

// Plugin bank: close, then the eighteen tiles; a press near a tile's switch
// toggles the module, anywhere else on the tile opens its page.
bool pluginBankPress(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    if (button != 1)
        return false;
    if (kCloseBox.contains(cx, cy)) {
        view.pluginBankOpen = false;
        repaint = true;
        return true;
    }
    for (int32_t k = 0; k < kModulePages; ++k) {
        const Rect tile = bankTile(k);
        if (!tile.contains(cx, cy))
            continue;
        // Tested before the rest of the tile, otherwise a press on the switch would open the page.
        // The bank stays open, and `repaint` stays false because the edit asks for its own
        // repaint.
        if (tileSwitchPress(tile).contains(cx, cy)) {
            mirror.toggleSwitch(static_cast<uint32_t>(pageSwitch(kPageInput + k)));
            return true;
        }
        view.page = kPageInput + k;
        view.pluginBankOpen = false;
        repaint = true;
        return true;
    }
    // A press between tiles counts as unused, and handlePress returns that result directly, so it
    // does not reach the page beneath the bank.
    return false;
}

}  // namespace

bool handlePress(ViewState& view, Mirror& mirror, int button, double x, double y, bool& repaint) {
    repaint = false;
    // Header strip: tabs, and the module switch of a module page.
    if (button == 1) {
        if (kTabs[kTabPluginBank].contains(x, y)) {
            view.pluginBankOpen = !view.pluginBankOpen;
            // Each overlay tab closes the other two overlays, so opening one from the header
            // leaves no second one open behind it.
            view.presetBankOpen = view.stackOpen = false;
            repaint = true;
            return true;
        }
        if (kTabs[kTabPresetBank].contains(x, y)) {
            view.presetBankOpen = !view.presetBankOpen;
            view.pluginBankOpen = view.stackOpen = false;
            repaint = true;
            return true;
        }
        if (kTabs[kTabChain].contains(x, y) || kTabs[kTabPresetFiles].contains(x, y)) {
            view.page = kTabs[kTabChain].contains(x, y) ? kPageChain : kPagePresets;
            view.pluginBankOpen = view.presetBankOpen = view.stackOpen = false;
            repaint = true;
            return true;
        }
        if (kTabs[kTabStack].contains(x, y)) {
            view.stackOpen = !view.stackOpen;
            view.pluginBankOpen = view.presetBankOpen = false;
            repaint = true;
            return true;
        }
        // This range includes the EQ page, which has a module switch although pageKnobTable gives
        // it no knob row.
        if (!view.anyOverlay() && view.page >= kPageInput && view.page <= kModulePages &&
            kStripSwitchPress.contains(x, y)) {
            mirror.toggleSwitch(static_cast<uint32_t>(pageSwitch(view.page)));
            return true;
        }
    }

    // The header tests above need the raw window point; everything below works in content space.
    // Window point (213, 100) becomes cx = 215 / 1.075, about 200, and cy = 148.
    const double cx = contentX(x), cy = contentY(y);
    // Overlays are asked in the order in which the panel draws them, and each return is final: a
    // press that an overlay does not use must not fall through to controls hidden under it.
    if (view.stackOpen)
        return pressStackOverlay(view, mirror, button, cx, cy, repaint);
    if (view.presetBankOpen)
        return pressPresetBank(view, mirror, button, cx, cy, repaint);
    if (view.pluginBankOpen)
        return pluginBankPress(view, mirror, button, cx, cy, repaint);
    if (view.page == kPagePresets)
        return pressPresetFilesPage(view, mirror, button, cx, cy, repaint);
    if (button == 1) {
        if (pressMainActions(view, mirror, button, cx, cy, repaint))
            return true;
        if (view.page == kPageEq ? pressEqPage(view, mirror, button, cx, cy, repaint)
                                 : pressPageControls(view, mirror, button, cx, cy, repaint))
            return true;
    }
    // The only main-view handler that also gets buttons other than 1. It comes last, so page
    // controls win where they overlap a knob card.
    return pressKnobGrid(view, mirror, button, cx, cy, repaint);
}

bool handleRelease(ViewState& view, Mirror& mirror, int button, bool& repaint) {
    repaint = false;
    if (button != 1)
        return false;
    // The band drag is checked before the knob drag, in the same order as handleMotion, so the
    // drag that was being moved is the one that ends.
    if (view.draggedBand >= 0) {
        endBandDrag(view, mirror);
        repaint = true;
        return true;
    }
    if (view.activeKnob >= 0) {
        // Closes the host gesture for the dragged parameter. The index is needed for this call, so
        // activeKnob is cleared only afterwards.
        mirror.sink().hostEditParameter(static_cast<uint32_t>(view.activeKnob), false);
        view.activeKnob = -1;
        repaint = true;
        return true;
    }
    return false;
}

bool handleMotion(ViewState& view, Mirror& mirror, double x, double y) {
    const double cx = contentX(x), cy = contentY(y);
    if (view.draggedBand >= 0) {
        moveBandDrag(view, mirror, cx, cy);
        return true;
    }
    if (view.activeKnob >= 0) {
        moveKnobDrag(view, mirror, cy);
        return true;
    }
    return false;
}

}  // namespace ui
}  // namespace tuvo
