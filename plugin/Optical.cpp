/*
 * Levels a stereo pair with one shared gain, so the image stays put: the louder channel drives
 * opticalStep, and the result is blended in by switch and mix.
 */
#include "Optical.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

void OpticalLeveller::reset() {
    state_ = OpticalState{};
    meter_ = 0.0f;
}

void OpticalLeveller::process(float y[2], const OpticalControls& c, const OpticalRates& rates) {
    meter_ = 0.0f;
    const float a = c.on * 0.01f * c.mix;
    // Returning here skips opticalStep, so state_ stays frozen while the stage is off.
    if (a <= 0.0f)
        return;
    const float det = std::max(std::fabs(y[0]), std::fabs(y[1]));
    const float modeFactor = c.mode <= 0.5f ? kOpticalCompress : kOpticalLimit;
    const float reduction = opticalStep(state_, det, c.peak, modeFactor, rates);
    const float g = reductionPow_(-0.05f * reduction) * gain_(c.gain);
    meter_ = reduction * a;
    for (int i = 0; i < 2; ++i)
        y[i] = y[i] + a * (g * y[i] - y[i]);
}

}  // namespace tuvo
