// Value text as hosts show it in their generic editors and automation lanes,
// and the reading of a value typed there. The numbers are the knob cards'
// (formatKnobValue), followed by the unit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {
namespace ui {

// Into `out` (truncating): "On"/"Off" for switches and other on/off values, a
// choice's full label ("All Buttons", "Soft Clip"), otherwise the knob card's
// number, a space and the unit ("-1.0 dB", "250 µs", "0.72 Hz"; microseconds
// print as "µs"). The suggested values read as the macros they mirror.
void formatHostValue(uint32_t index, float value, char* out, size_t size);

// Reads a value typed in a host: a number in the classic format ("1e2",
// "+3", never a comma), optionally followed by the parameter's unit in any
// letter case ("us" or "µs" for microseconds); "k" after the number of a
// frequency multiplies by 1000 ("1.2k", "1.2 kHz"); a choice's label, full or
// short, in any letter case; "on"/"off" for on/off values. False for anything
// else (other words, units of other parameters, text after the unit, values
// that are not finite), with `value` untouched. Not clamped.
bool readHostValue(uint32_t index, const char* text, float& value);

}  // namespace ui
}  // namespace tuvo
