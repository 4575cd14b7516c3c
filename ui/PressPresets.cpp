// Presses on the stack overlay, the preset bank, the preset files page, the
// analysis button and the preset cards. The preset file dialog's answer is
// handled with the other file actions (PresetActions.cpp).
#include "FactoryPresets.hpp"
#include "Pointer.hpp"
#include "PresetActions.hpp"
#include "StackKnobs.hpp"

namespace tuvo {
namespace ui {
namespace {

bool inside(double v, double lo, double hi) { return v >= lo && v < hi; }
bool onClose(double cx, double cy) { return inside(cx, 716, 804) && inside(cy, 208, 237); }

// A preset card's hit rectangle.
struct CardRect {
    double x, y, w, h;
};

// Preset bank cards by preset number: the defaults row, then two rows of the
// artist chains.
constexpr CardRect kBankCards[12] = {
    {35, 294, 145, 34},  {188, 294, 145, 34}, {341, 294, 145, 34}, {494, 294, 145, 34},
    {647, 294, 145, 34}, {35, 377, 182, 49},  {226, 377, 182, 49}, {417, 377, 182, 49},
    {608, 377, 182, 49}, {35, 436, 182, 49},  {226, 436, 182, 49}, {417, 436, 182, 49}};

// The slot's switch sits at the card's right end; presses from here on toggle it.
constexpr double kSlotSwitchEdge = 185.0;

}  // namespace

bool pressStackOverlay(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    if (button == 1) {
        if (onClose(cx, cy)) {
            view.stackOpen = false;
            repaint = true;
            return true;
        }
        if (inside(cy, kStackSlotTop, kStackSlotTop + kStackSlotHeight)) {
            for (int32_t slot = 0; slot < static_cast<int32_t>(kStackSlots); ++slot) {
                const double x = kStackSlotX0 + kStackSlotStep * slot;
                if (!inside(cx, x, x + kStackSlotWidth))
                    continue;
                const uint32_t type = stackIndex(static_cast<uint32_t>(slot), kSlotType);
                if (cx >= x + kSlotSwitchEdge && mirror.mirroredValue(type) > 0.0f) {
                    const uint32_t enabled = stackIndex(static_cast<uint32_t>(slot), kSlotEnabled);
                    mirror.editWithGesture(enabled, 1.0f - mirror.mirroredValue(enabled));
                    return true;
                }
                view.stackSlot = slot;
                repaint = true;
                return true;
            }
        }
        if (inside(cy, kStackTypeTop, kStackTypeTop + 27)) {
            for (int32_t t = 0; t < kStackTypes; ++t) {
                const double x = kStackTypeX0 + kStackTypeStep * t;
                if (inside(cx, x, x + kStackTypeWidth)) {
                    mirror.editWithGesture(stackIndex(static_cast<uint32_t>(view.stackSlot), kSlotType),
                                           static_cast<float>(t));
                    return true;
                }
            }
        }
    }
    // The knob row of the selected slot: drag with button 1, reset with button 2.
    if (button != 1 && button != 2)
        return false;
    const uint32_t slot = static_cast<uint32_t>(view.stackSlot);
    const StackType& type = kStackKnobTable[stackTypeOf(mirror.mirroredValue(stackIndex(slot, kSlotType)))];
    if (!inside(cy, kStackKnobTop, kStackKnobTop + kStackKnobHeight))
        return false;
    for (int32_t j = 0; j < type.knobCount; ++j) {
        const double x = kStackKnobX0 + kStackKnobStep * j;
        if (!inside(cx, x, x + kStackKnobWidth))
            continue;
        const uint32_t index = stackIndex(slot, type.fields[j]);
        if (button == 2)
            resetKnob(mirror, index);
        else
            beginKnobDrag(view, mirror, index, cy);
        repaint = true;
        return true;
    }
    return false;
}

bool pressPresetBank(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    if (button != 1)
        return false;
    if (onClose(cx, cy)) {
        view.presetBankOpen = false;
        repaint = true;
        return true;
    }
    for (uint32_t k = 0; k < kFactoryPresetCount; ++k) {
        const CardRect& c = kBankCards[k];
        if (inside(cx, c.x, c.x + c.w) && inside(cy, c.y, c.y + c.h)) {
            loadFactoryPreset(mirror, k);  // also closes the bank and shows the Chain page
            return true;
        }
    }
    return false;
}

bool pressPresetFilesPage(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    (void)repaint;  // the dialog repaints only when it fails to open
    if (button != 1 || !inside(cy, 323, 447))
        return false;
    if (inside(cx, 46, 409)) {
        openPresetDialog(view, mirror, kFileDialogSave);
        return true;
    }
    if (inside(cx, 431, 794)) {
        openPresetDialog(view, mirror, kFileDialogLoad);
        return true;
    }
    return false;
}

bool pressMainActions(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    (void)repaint;  // the actions repaint through the mirror
    if (button != 1)
        return false;
    if (inside(cx, 670, 806) && inside(cy, 250, 284)) {
        pressAnalysisButton(view, mirror);
        return true;
    }
    if (inside(cy, 193, 227)) {
        for (uint32_t k = 0; k < 5; ++k) {
            const double x = 20 + 161 * k;
            if (inside(cx, x, x + 156)) {
                loadFactoryPreset(mirror, k);
                return true;
            }
        }
    }
    return false;
}

}  // namespace ui
}  // namespace tuvo
