#include "InputStage.hpp"

#include "FastMath.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

void InputStage::reset() {
    low_[0] = low_[1] = 0.0f;
    envelope_ = 0.0f;
    power_ = 0.0f;
    riderGainDb_ = 0.0f;
    riderGain_ = 1.0f;
}

void InputStage::refreshLowBand(float plosiveHz, float fs) { lowCoeff_ = lowPole_(plosiveHz, fs); }

void InputStage::refreshRider(float speedMs, float fs) { riderRate_ = riderStep_(speedMs * 0.001f, fs); }

float InputStage::process(Memories& m, const float d[2], float x[2], float gin, bool tick, const InputStageControls& c,
                          const BlockConstants& k) const {
    // De-plosive: low band per channel, one stereo peak follower (0.75 ms / 55 ms).
    float low[2];
    for (int i = 0; i < 2; ++i) {
        OnePole band{m.low[i]};
        low[i] = band.processWithRareFlush(gin * d[i], lowCoeff_);
        m.low[i] = band.y;
    }
    const float v = std::max(std::fabs(low[0]), std::fabs(low[1]));
    const float w = m.envelope < v ? k.plosiveAttack : k.plosiveRelease;
    m.envelope = m.envelope + (v - m.envelope) * (1.0f - w);
    flushTinyRarely(m.envelope, kEnvelopeFloor);
    // Detector from 0.01 (-40 dBFS) to full at 0.0576; 100 % removes 98 % of the low band.
    const float cut = c.plosiveAmount * 0.0098f * c.plosiveOn * std::clamp((m.envelope - 0.01f) * 21.0f, 0.0f, 1.0f);

    const float key = std::max(std::fabs(d[0]), std::fabs(d[1])) * gin;
    m.power = m.power + (key * key - m.power) * k.riderAverage;
    flushTinyRarely(m.power, kEnvelopeFloor);  // the level is floored at 1e-9 anyway

    if (tick) {
        const float level = 10.0f * log10Float(std::max(m.power, 1e-9f));
        const float weight = std::clamp((level + 57.0f) / 7.0f, 0.0f, 1.0f);  // no riding below -57 dB
        const float error = std::clamp(c.riderTarget - level, -14.0f, 17.0f);
        const float target = weight * error;
        // Per-sample time constant scaled to the 16-sample tick; down 25/18 faster than up.
        const float rate =
            m.riderGainDb > target ? std::min(1.0f, riderRate_ * 25.0f) : std::min(1.0f, riderRate_ * 18.0f);
        m.riderGainDb = m.riderGainDb + (target - m.riderGainDb) * rate;
        m.riderGain = dbToGain(m.riderGainDb);
        flushTinyRarely(m.riderGainDb);  // tiny dB values give gain 1 either way
    }

    const float g = 1.0f + (m.riderGain - 1.0f) * c.riderAmount * 0.01f * c.riderOn;
    for (int i = 0; i < 2; ++i)
        x[i] = g * (gin * d[i] - cut * low[i]);
    return key;
}

}  // namespace tuvo
