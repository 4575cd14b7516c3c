/*
 * Blends voice, echo and room with the dry signal in sum, while limit scales both channels by one
 * gain that it carries from call to call.
 */
#include "OutputStage.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

void OutputStage::sum(const float y[2], const float echo[2], const float room[2], const float dry[2],
                      const OutputMix& m, float out[2]) {
    for (int c = 0; c < 2; ++c) {
        const float wet = y[c] + m.echoWeight * echo[c] + m.spaceAmount * (0.71f * room[c] + 0.13f * room[1 - c]);
        out[c] = (dry[c] + m.mixAmount * (m.makeup * wet - dry[c])) * m.trim;
    }
}

void OutputStage::limit(float out[2], float ceilingDb, float limiterPercent, float on, const BlockConstants& k) {
    const float ceil = ceilingGain_(ceilingDb);  // not affected by the output switch
    // Flooring the peak at the ceiling keeps the ratio at most 1, even in silence.
    const float pk = std::max(std::max(std::fabs(out[0]), std::fabs(out[1])), ceil);
    // The min drops at once but recovers gradually: ceiling 0.5 and peak 1 give 0.5 immediately.
    limiterGain_ = std::min(ceil / pk, limiterGain_ + (1.0f - limiterGain_) * k.limiterRelease);
    const float lg = 1.0f + (limiterGain_ - 1.0f) * limiterPercent * 0.01f * on;
    out[0] = out[0] * lg;
    out[1] = out[1] * lg;
}

}  // namespace tuvo
