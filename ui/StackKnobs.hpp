// The effect stack's types as the editor shows them: the slot fields each
// type's knob cards edit, in card order.
#pragma once

#include "Parameters.hpp"

#include <cstdint>

namespace tuvo {
namespace ui {

constexpr int32_t kStackTypes = 5;  // Empty, EQ, FET, Optical, Saturation
constexpr int32_t kStackMaxKnobs = 6;

struct StackType {
    int32_t knobCount;
    uint32_t fields[kStackMaxKnobs];  // slot field positions 0..19
};

constexpr StackType kStackKnobTable[kStackTypes] = {
    {0, {}},                                                                          // Empty
    {4, {kSlotFreq, kSlotBell, kSlotQ, kSlotLowcut}},                                 // EQ
    {6, {kSlotInput, kSlotOutput, kSlotAttack, kSlotRelease, kSlotRatio, kSlotMix}},  // FET
    {3, {kSlotPeak, kSlotGain, kSlotOptomix}},                                        // Optical
    {5, {kSlotDrive, kSlotTone, kSlotSatout, kSlotSatmix, kSlotSatmode}},             // Saturation
};

// Name of a type, 0..4, as the slot's type field labels it.
inline const char* stackTypeName(int32_t type) { return parameterChoices(stackIndex(0, kSlotType)).labels[type]; }

// A slot's type from its mirrored `type` field: the integer part (toward zero),
// so host automation between steps shows the lower type; anything outside
// 0..4 counts as empty.
inline int32_t stackTypeOf(float typeValue) {
    if (!(typeValue > -1.0f && typeValue < static_cast<float>(kStackTypes)))
        return 0;
    return static_cast<int32_t>(typeValue);
}

}  // namespace ui
}  // namespace tuvo
