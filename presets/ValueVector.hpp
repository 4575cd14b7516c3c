// How a parameter value vector (kParameterCount floats in index order) turns
// into parameter edits. The editor and the command-line tool both apply
// factory chains and preset files through this list, so they send the same
// values in the same order.
#pragma once

#include "Parameters.hpp"

#include <cstdint>

namespace tuvo {

enum class VectorSource {
    FactoryPreset,
    PresetFile,
};

struct ParameterEdit {
    uint32_t index;
    float value;  // the value to send; already in the form the parameter stores
};

// The value sent for entry `value` of a vector at preset parameter `index`:
// its stored form (conformValue: switches thresholded, enhance_voice clamped
// and rounded, sat_on, opto_on and the stack selectors rounded, not
// thresholded), except that a factory chain's enhance_voice is the entry's
// integer part (toward zero).
float vectorEditValue(uint32_t index, float value, VectorSource source);

// Fills `edits` (room for kPresetParameterCount) with one edit per preset
// parameter in ascending index; outputs and analyze_vocal are skipped.
// Returns the number of edits, always kPresetParameterCount.
uint32_t vectorEdits(const float* vector, VectorSource source, ParameterEdit* edits);

}  // namespace tuvo
