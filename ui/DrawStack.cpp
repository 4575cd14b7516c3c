// Effect stack overlay: the three slots side by side, the selected slot's
// effect type buttons and the knobs of its effect.
#include "Draw.hpp"
#include "Layout.hpp"
#include "StackKnobs.hpp"

#include <cstdio>

namespace tuvo {
namespace ui {

// Paints back to front: the panel box comes first, because what is drawn later covers it. Values
// are read through f.mirror and the selection from f.view, and neither is changed here.
void drawStackOverlay(const Frame& f) {
    Canvas& vg = f.vg;
    drawBox(vg, 20, 193, 800, 394, 6, rgb(40, 33, 43), rgb(19, 21, 29), rgb(89, 58, 61));
    drawText(vg, 35, 226, "Effect Stack", 23, 0, rgb(248, 223, 211));
    drawText(vg, 35, 249, "Add up to three effects. Signal flows from slot 1 to slot 3.", 11, 0, rgb(211, 187, 182));
    drawButton(vg, kCloseBox.x, kCloseBox.y, kCloseBox.w, "Close", false);

    for (uint32_t s = 0; s < kStackSlots; ++s) {
        const Rect card = stackSlotCard(static_cast<int32_t>(s));
        const float x = card.x;
        const bool selected = static_cast<int32_t>(s) == f.view.stackSlot;
        // Type 0 stands for an empty slot: it gets a card and label but no switch, since there is
        // no effect to turn on or off.
        const int32_t type = stackTypeOf(f.mirror.mirroredValue(stackIndex(s, kSlotType)));
        drawBox(vg, x, card.y, card.w, card.h, 5, selected ? rgb(83, 41, 46) : rgb(44, 43, 42), rgb(36, 34, 34),
                selected ? rgb(159, 77, 84) : rgb(74, 65, 61));
        char label[36];  // at most 35 characters
        std::snprintf(label, sizeof label, "%u   %s", static_cast<unsigned>(s + 1), stackTypeName(type));
        drawText(vg, x + 12, 305, label, 13, 0, rgb(243, 214, 204));
        // The switch offset is relative to the card, so slot 1, whose card starts at 35 + 254 =
        // 289, has its switch at x 482.
        if (type != 0)
            drawSwitch(vg, x + kSlotSwitchX, kSlotSwitchY, f.mirror.mirroredValue(stackIndex(s, kSlotEnabled)) > 0.5f);
    }

    // stackSlot has to be a valid slot number here, since a negative value would become a huge
    // unsigned index.
    const uint32_t slot = static_cast<uint32_t>(f.view.stackSlot);
    const int32_t type = stackTypeOf(f.mirror.mirroredValue(stackIndex(slot, kSlotType)));
    for (int32_t t = 0; t < kStackTypes; ++t) {
        const Rect button = kStackTypeButtons.at(t);
        drawButton(vg, button.x, button.y, button.w, stackTypeName(t), t == type);
    }

    // The type serves directly as the table index, so stackTypeOf must return a value inside the
    // table. The row's fields then map card positions to parameters of the selected slot, which
    // lets one position control different fields as the type changes.
    const StackType& knobs = kStackKnobTable[type];
    for (int32_t j = 0; j < knobs.knobCount; ++j) {
        const Rect card = stackKnobCard(j);
        drawKnobCard(f, stackIndex(slot, knobs.fields[j]), card.x, card.y, card.w);
    }
    if (type == 0)
        drawText(vg, 35, 421, "Choose an effect above to fill this slot.", 12, 0, rgb(211, 187, 182));

    drawText(vg, 35, 552, "The stack runs after the main dynamics and saturation, before ambience and final output.",
             10, 0, rgb(184, 162, 158));
}

}  // namespace ui
}  // namespace tuvo
