#include "DeEsser.hpp"

#include "DspMath.hpp"
#include "FastMath.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

void DeEsser::reset() {
    envelope_ = 0.0f;
    reduction_ = 0.0f;
}

void DeEsser::refresh(float essHz, float fs) { coeffs_ = design_(essHz, kBandQ, fs); }

namespace {

// The sibilance envelope after one follow toward ds.
inline float followed(float envelope, float ds, const BlockConstants& k) {
    float next = envelope;
    followStep(next, ds, k.sibAttack, k.sibRelease);
    flushTinyRarely(next, kEnvelopeFloor);
    return next;
}

}  // namespace

__attribute__((always_inline)) inline float DeEsser::gainExponent(float& reduction, float envelope, float em,
                                                                  float amount, const BlockConstants& k) {
    const float m = std::max(em, 0.009f);
    // Nothing below 0.0025 (about -52 dBFS) or below a tenth of the broadband
    // envelope; full from 0.0233 and from a band/broadband ratio of 0.477.
    const float levelTerm = (envelope - 0.0025f) * 48.0f;
    const float ratioTerm = (envelope / m - 0.1f) * 2.65f;
    const float levelWeight = levelTerm >= 0.0f ? std::min(1.0f, levelTerm) : 0.0f;
    const float ratioWeight = ratioTerm >= 0.0f ? 16.0f * std::min(1.0f, ratioTerm) : 0.0f;
    const float target = levelWeight * ratioWeight * 0.01f * amount;  // at most 16 dB
    followStep(reduction, target, k.sibAttack, k.sibRelease);
    const float exponent = -reduction / 20.0f;
    flushTinyRarely(reduction);  // tiny dB values give gain 1 either way
    return exponent;
}

void DeEsser::process(const float* ds, const float* em, const float* amount, uint32_t count, const BlockConstants& k,
                      float* gains) {
    // The envelope and the reduction in locals, which the stores to gains cannot be taken to change.
    float envelope = envelope_, reduction = reduction_;
    for (uint32_t n = 0; n < count; ++n) {
        envelope = followed(envelope, ds[n], k);
        gains[n] = gainExponent(reduction, envelope, em[n], amount[n], k);
    }
    envelope_ = envelope;
    reduction_ = reduction;
    pow10FloatArray(gains, count);
}

}  // namespace tuvo
