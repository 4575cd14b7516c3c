#include "ValueVector.hpp"

#include "Parameters.hpp"

#include <cmath>

namespace tuvo {

float vectorEditValue(uint32_t index, float value, VectorSource source) {
    if (index >= kInputOn && index <= kPlateOn)
        return value >= 0.5f ? 1.0f : 0.0f;
    if (index == kEnhanceVoice) {
        if (source == VectorSource::FactoryPreset)
            return std::trunc(value);
        // Voices 0..3; the comparison form sends a NaN to voice 0.
        const float clamped = value > 3.0f ? 3.0f : (value >= 0.0f ? value : 0.0f);
        return roundHalfAway(clamped);
    }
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
