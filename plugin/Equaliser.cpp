#include "Equaliser.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

void Equaliser::reset() {
    for (uint32_t b = 0; b < kEqBands; ++b) {
        detectorMem_[b][0].reset();
        detectorMem_[b][1].reset();
        envelope_[b] = 0.0f;
        offset_[b] = 0.0f;
    }
}

void Equaliser::refresh(const EqControls& c, const EqDynamics& dyn, float fs) {
    lowCut_ = designHighPass(c.cleanup, fs);
    for (uint32_t b = 0; b < kEqBands; ++b) {
        const bool air = b == kEqBands - 1;
        float target = 0.0f;
        if (dyn.range[b] != 0.0f) {
            // Smoothstep over the 12 dB above the threshold.
            const float level = 20.0f * std::log10(std::max(envelope_[b], 1e-8f));
            const float t = std::clamp((level - dyn.threshold[b]) / 12.0f, 0.0f, 1.0f);
            target = (3.0f - 2.0f * t) * (t * t) * dyn.range[b];
            detector_[b] = air ? designHighPass(c.freq[b], fs) : designBandPass(c.freq[b], c.q[b], fs);
        }
        offset_[b] = offset_[b] + (target - offset_[b]) * 0.08f;
        flushTiny(offset_[b], 0.0001f);
        const float gainDb = c.gain[b] + offset_[b];
        band_[b] = air ? designHighShelf(c.freq[b], gainDb, fs) : designPeaking(c.freq[b], c.q[b], gainDb, fs);
    }
}

void Equaliser::detect(const float x[2], const EqDynamics& dyn, const BlockConstants& k) {
    for (uint32_t b = 0; b < kEqBands; ++b) {
        if (dyn.range[b] == 0.0f) {
            envelope_[b] = 0.0f;
            detectorMem_[b][0].reset();
            detectorMem_[b][1].reset();
            continue;
        }
        const float yL = detectorMem_[b][0].process(detector_[b], x[0]);
        const float yR = detectorMem_[b][1].process(detector_[b], x[1]);
        const float v = std::max(std::fabs(yL), std::fabs(yR));
        const float w = envelope_[b] < v ? k.dynamicAttack : k.dynamicRelease;
        envelope_[b] = envelope_[b] + (v - envelope_[b]) * (1.0f - w);
        flushTiny(envelope_[b], kEnvelopeFloor);
    }
}

float Equaliser::process(BiquadState (&mem)[kEqFilters], float x) const {
    float y = mem[kEqLowCut].process(lowCut_, x);
    for (uint32_t b = 0; b < kEqBands; ++b)
        y = mem[kEqBody + b].process(band_[b], y);
    return y;
}

}  // namespace tuvo
