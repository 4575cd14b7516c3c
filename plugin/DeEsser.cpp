/*
 * Derives a gain reduction for the sibilance band from its own envelope and from its ratio to the
 * broadband envelope. For each sample follow must update envelope_ before gainExponent reads it
 * and moves reduction_ one step, so both run once per sample and in frame order.
 */
#include "DeEsser.hpp"

#include "FastMath.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

void DeEsser::reset() {
    envelope_ = 0.0f;
    reduction_ = 0.0f;
}

void DeEsser::refresh(float essHz, float fs) { coeffs_ = design_(essHz, kBandQ, fs); }

void DeEsser::follow(float ds, const BlockConstants& k) {
    envelope_ = envelope_ + (ds - envelope_) * (envelope_ < ds ? k.sibAttack : k.sibRelease);
}

__attribute__((always_inline)) inline float DeEsser::gainExponent(float em, float amount, const BlockConstants& k) {
    // The floor avoids a division by zero and keeps near-silence from inflating the ratio: a band
    // envelope of 0.003 with em at 0 gives 0.333.
    const float m = std::max(em, 0.009f);
    // Nothing below 0.0025 (about -52 dBFS) or below a tenth of the broadband
    // envelope; full from 0.0233 and from a band/broadband ratio of 0.477.
    const float levelTerm = (envelope_ - 0.0025f) * 48.0f;
    const float ratioTerm = (envelope_ / m - 0.1f) * 2.65f;
    const float levelWeight = levelTerm >= 0.0f ? std::min(1.0f, levelTerm) : 0.0f;
    const float ratioWeight = ratioTerm >= 0.0f ? 16.0f * std::min(1.0f, ratioTerm) : 0.0f;
    // With both weights full, an amount of 50 % aims at 8 dB, which settles to an exponent of
    // -0.4.
    const float target = levelWeight * ratioWeight * 0.01f * amount;  // at most 16 dB
    reduction_ = reduction_ + (target - reduction_) * (reduction_ < target ? k.sibAttack : k.sibRelease);
    return -reduction_ / 20.0f;
}

float DeEsser::gain(float em, float amount, const BlockConstants& k) { return gainPow_(gainExponent(em, amount, k)); }

void DeEsser::process(const float* ds, const float* em, const float* amount, uint32_t count,
                      const BlockConstants& k, float* gains) {
    if (count == 1) {  // the per-frame form
        follow(ds[0], k);
        gains[0] = gain(em[0], amount[0], k);
        return;
    }
    for (uint32_t n = 0; n < count; ++n) {
        follow(ds[n], k);
        // gains holds exponents until the whole array is converted below.
        gains[n] = gainExponent(em[n], amount[n], k);
    }
    pow10FloatArray(gains, count);
}

}  // namespace tuvo
