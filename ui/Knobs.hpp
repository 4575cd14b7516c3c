// Knob cards as values: display position of a parameter value, the knob's
// label, unit and value text, and the inverse mapping used by knob drags.
// Framework-free so the mappings can be tested without a window.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {
namespace ui {

// Sweep of a knob: 4.9 rad clockwise from 2.26 rad (lower left, over the top, to lower right).
constexpr float kKnobStartAngle = 2.26f;
constexpr float kKnobSweep = 4.9f;
// Vertical content units of drag travel that cover a knob's whole range.
constexpr double kKnobDragTravel = 150.0;

// Display position of `value`: logarithmic between min and max for the "Hz"
// parameters except the Low Cut macro (which is linear), linear for every
// other parameter. Not clamped: values outside the range give positions
// outside 0..1.
float normalizedValue(uint32_t index, float value);
// The position clamped into 0..1; below 0 (and NaN) becomes 0.
float knobPosition(uint32_t index, float value);
// Inverse of normalizedValue for a position t in 0..1.
float valueAtPosition(uint32_t index, float t);

// Label on the card: the parameter name, or a shorter one for the enhancer
// amount, the gate and delay controls, the dynamic EQ controls and stack fields.
const char* knobLabel(uint32_t index);
// Unit text under the value ("" for none).
const char* knobUnit(uint32_t index);

// Entry (integer part of v) of a list of `count` names; values outside it take the nearest end.
const char* choiceName(const char* const* names, uint32_t count, float v);

// Value text of a knob card into `out` (truncating): the ratio and saturation
// mode names of stack slots, otherwise the number with 2 decimals for the
// chorus rate, 1 for dB and Q, none for the rest. The unit is not included.
void formatKnobValue(uint32_t index, float value, char* out, size_t size);

}  // namespace ui
}  // namespace tuvo
