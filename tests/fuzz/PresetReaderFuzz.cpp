// libFuzzer target for the preset reader: arbitrary bytes go through the same
// parser the file reader uses. Whatever the input, the reader must not crash
// or read out of bounds, and a rejected input must leave the vector as it was.
#include "Parameters.hpp"
#include "PresetFile.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr float kSentinel = 12345.0f;
    float vector[tuvo::kParameterCount];
    for (float& v : vector)
        v = kSentinel;
    const bool accepted = tuvo::readPresetText(reinterpret_cast<const char*>(data), size, vector);
    for (uint32_t i = 0; i < tuvo::kParameterCount; ++i) {
        if (!accepted) {
            if (std::memcmp(&vector[i], &kSentinel, sizeof(float)) != 0)
                std::abort();  // a rejected input touched the vector
        } else if (!std::isfinite(vector[i]) || (!tuvo::isPresetParameter(i) && vector[i] != 0.0f)) {
            std::abort();  // accepted values are finite; outputs stay 0
        }
    }
    return 0;
}
