/*
 * Turns a parameter vector into a list of edits, passing each preset parameter's entry through
 * vectorEditValue.
 */
#include "ValueVector.hpp"

#include "Parameters.hpp"

#include <cmath>

namespace tuvo {

float vectorEditValue(uint32_t index, float value, VectorSource source) {
    // A factory entry of 2.7 goes out as 2, while the same entry from a preset file goes through
    // conformValue.
    if (index == kEnhanceVoice && source == VectorSource::FactoryPreset)
        return std::trunc(value);
    return conformValue(index, value);
}

uint32_t vectorEdits(const float* vector, VectorSource source, ParameterEdit* edits) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (isPresetParameter(i))
            edits[count++] = {i, vectorEditValue(i, vector[i], source)};
    }
    return count;
}

}  // namespace tuvo
