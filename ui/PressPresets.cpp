// Presses on the stack overlay, the preset bank, the preset files page, the
// analysis button and the preset cards. The preset file dialog's answer is
// handled with the other file actions (PresetActions.cpp).
#include "FactoryPresets.hpp"
#include "Layout.hpp"
#include "Pointer.hpp"
#include "PresetActions.hpp"
#include "StackKnobs.hpp"

namespace tuvo {
namespace ui {
bool pressStackOverlay(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    if (button == 1) {
        if (kCloseBox.contains(cx, cy)) {
            view.stackOpen = false;
            repaint = true;
            return true;
        }
        for (int32_t slot = 0; slot < static_cast<int32_t>(kStackSlots); ++slot) {
            const Rect card = stackSlotCard(slot);
            if (!card.contains(cx, cy))
                continue;
            const uint32_t type = stackIndex(static_cast<uint32_t>(slot), kSlotType);
            if (cx >= card.x + kSlotSwitchPressX && mirror.mirroredValue(type) > 0.0f) {
                const uint32_t enabled = stackIndex(static_cast<uint32_t>(slot), kSlotEnabled);
                mirror.editWithGesture(enabled, 1.0f - mirror.mirroredValue(enabled));
                return true;
            }
            view.stackSlot = slot;
            repaint = true;
            return true;
        }
        const int32_t t = kStackTypeButtons.hit(kStackTypes, cx, cy);
        if (t >= 0) {
            mirror.editWithGesture(stackIndex(static_cast<uint32_t>(view.stackSlot), kSlotType), static_cast<float>(t));
            return true;
        }
    }
    // The knob row of the selected slot: drag with button 1, reset with button 2.
    if (button != 1 && button != 2)
        return false;
    const uint32_t slot = static_cast<uint32_t>(view.stackSlot);
    const StackType& type = kStackKnobTable[stackTypeOf(mirror.mirroredValue(stackIndex(slot, kSlotType)))];
    for (int32_t j = 0; j < type.knobCount; ++j) {
        if (!stackKnobCard(j).contains(cx, cy))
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
    if (kCloseBox.contains(cx, cy)) {
        view.presetBankOpen = false;
        repaint = true;
        return true;
    }
    for (uint32_t k = 0; k < kFactoryPresetCount; ++k) {
        if (presetBankCard(k).contains(cx, cy)) {
            loadFactoryPreset(mirror, k);  // also closes the bank and shows the Chain page
            return true;
        }
    }
    return false;
}

bool pressPresetFilesPage(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    (void)repaint;  // the dialog repaints only when it fails to open
    if (button != 1)
        return false;
    if (fileCard(true).contains(cx, cy)) {
        openPresetDialog(view, mirror, kFileDialogSave);
        return true;
    }
    if (fileCard(false).contains(cx, cy)) {
        openPresetDialog(view, mirror, kFileDialogLoad);
        return true;
    }
    return false;
}

bool pressMainActions(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    (void)repaint;  // the actions repaint through the mirror
    if (button != 1)
        return false;
    if (kAnalysisButton.contains(cx, cy)) {
        pressAnalysisButton(view, mirror);
        return true;
    }
    for (uint32_t k = 0; k < kFactoryDefaultsCount; ++k) {
        if (presetCard(k).contains(cx, cy)) {
            loadFactoryPreset(mirror, k);
            return true;
        }
    }
    return false;
}

}  // namespace ui
}  // namespace tuvo
