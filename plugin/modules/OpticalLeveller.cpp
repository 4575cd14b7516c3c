/*
 * Levels a block in three passes, so that the logarithm and the power each run over a whole array.
 * The first follows the envelope into level_, the second turns its logarithm into a gain exponent,
 * and the third applies gain and blend.
 */
#include "OpticalLeveller.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

void OpticalLeveller::reset() {
    state_ = OpticalState{};
    meter_ = 0.0f;
}

void OpticalLeveller::process(float* left, float* right, const OpticalControls* c, uint32_t count,
                              const OpticalRates& rates) {
    // A frame with a zero blend leaves the pair and the states alone. The states
    // in a local, which the stores to the work arrays cannot be taken to change.
    OpticalState state = state_;
    bool any = false;
    for (uint32_t n = 0; n < count; ++n) {
        level_[n] = 1.0f;
        blend_[n] = c[n].on * 0.01f * c[n].mix;
        if (blend_[n] <= 0.0f)
            continue;
        any = true;
        opticalFollow(state, std::max(std::fabs(left[n]), std::fabs(right[n])), rates);
        // The floor keeps the logarithm finite in silence, at -8.
        level_[n] = std::max(state.envelope, 1e-8f);
    }
    if (!any) {
        meter_ = 0.0f;
        return;
    }
    log10FloatArray(level_, count);
    float meter = 0.0f;
    for (uint32_t n = 0; n < count; ++n) {
        const float a = blend_[n];
        // Cleared per frame, so the meter ends at the last frame's value, 0 if that frame is
        // skipped.
        meter = 0.0f;
        if (a <= 0.0f) {
            level_[n] = 0.0f;
            continue;
        }
        const float modeFactor = c[n].mode <= 0.5f ? kOpticalCompress : kOpticalLimit;
        const float reduction = opticalReduction(state, level_[n], c[n].peak, modeFactor, rates);
        meter = reduction * a;
        // Decibels to a power of ten: 6 dB of reduction gives -0.3, a gain near 0.5.
        level_[n] = -0.05f * reduction;
    }
    state_ = state;
    meter_ = meter;
    pow10FloatArray(level_, count);
    for (uint32_t n = 0; n < count; ++n) {
        const float a = blend_[n];
        if (a <= 0.0f)
            continue;
        const float g = level_[n] * gain_(c[n].gain);
        left[n] = left[n] + a * (g * left[n] - left[n]);
        right[n] = right[n] + a * (g * right[n] - right[n]);
    }
}

}  // namespace tuvo
