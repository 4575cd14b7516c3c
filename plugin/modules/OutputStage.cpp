#include "OutputStage.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

// One channel's sum: wet = y + echo weight x echo + space (0.71 own + 0.13 other
// reflections), then (dry + mix (makeup wet - dry)) trim.
inline float channelSum(float y, float echo, float own, float other, float dry, float echoWeight, float spaceAmount,
                        float mixAmount, float makeup, float trim) {
    const float wet = y + echoWeight * echo + spaceAmount * (0.71f * own + 0.13f * other);
    return (dry + mixAmount * (makeup * wet - dry)) * trim;
}

}  // namespace

void OutputStage::sum(const float y[2], const float echo[2], const float room[2], const float dry[2],
                      const OutputMix& m, float out[2]) {
    for (int c = 0; c < 2; ++c)
        out[c] = channelSum(y[c], echo[c], room[c], room[1 - c], dry[c], m.echoWeight, m.spaceAmount, m.mixAmount,
                            m.makeup, m.trim);
}

void OutputStage::process(const float* const y[2], const float* const echo[2], const float* const room[2],
                          const float* const dry[2], const OutputFrames& f, float* const out[2], uint32_t count,
                          const BlockConstants& k) {
    for (int c = 0; c < 2; ++c) {  // as sum, frame by frame, each channel in one run
        const float *yc = y[c], *ec = echo[c], *own = room[c], *other = room[1 - c], *dc = dry[c];
        float* oc = out[c];
        for (uint32_t n = 0; n < count; ++n)
            oc[n] = channelSum(yc[n], ec[n], own[n], other[n], dc[n], f.echoWeight[n], f.spaceAmount[n], f.mixAmount[n],
                               f.makeup[n], f.trim[n]);
    }
    for (uint32_t n = 0; n < count; ++n) {
        float pair[2] = {out[0][n], out[1][n]};
        limit(pair, f.ceilingDb[n], f.limiterPercent[n], f.on[n], k);
        out[0][n] = pair[0];
        out[1][n] = pair[1];
    }
}

void OutputStage::limit(float out[2], float ceilingDb, float limiterPercent, float on, const BlockConstants& k) {
    const float ceil = ceilingGain_(ceilingDb);  // not affected by the output switch
    const float pk = std::max(std::max(std::fabs(out[0]), std::fabs(out[1])), ceil);
    const float pull = ceil / pk;
    // While the gain rests and the ceiling does not pull it below itself, the
    // step min(pull, gain + (1 - gain) release) gives the gain again: a predicted
    // branch then keeps the step out of the frame-to-frame chain.
    if (__builtin_expect(!(restingRelease_ == k.limiterRelease && pull >= limiterGain_), 0)) {
        limiterGain_ = std::min(pull, limiterGain_ + (1.0f - limiterGain_) * k.limiterRelease);
        const bool rests = limiterGain_ + (1.0f - limiterGain_) * k.limiterRelease == limiterGain_;
        restingRelease_ = rests ? k.limiterRelease : std::numeric_limits<float>::quiet_NaN();
    }
    const float lg = 1.0f + (limiterGain_ - 1.0f) * limiterPercent * 0.01f * on;
    out[0] = out[0] * lg;
    out[1] = out[1] * lg;
}

}  // namespace tuvo
