/*
 * Runs a signal through a low cut and a series of bands whose gains can follow the input level.
 * detect() tracks one envelope per band from the louder channel, refresh() turns those envelopes
 * into gain offsets and redesigns the filters, and process() applies the result. The envelopes and
 * detector coefficients are shared between detect() and refresh(), so a level change reaches the
 * sound only at the next refresh().
 */
#include "Equaliser.hpp"

#include "FastMath.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

// Coefficients of two bands, each in a left and a right lane.
BiquadLanes bandPairLanes(const BiquadCoeffs& a, const BiquadCoeffs& b) {
    // Lane order is a left, a right, b left, b right, matching the input that detect() builds.
    return {_mm_setr_ps(a.b0, a.b0, b.b0, b.b0), _mm_setr_ps(a.b1, a.b1, b.b1, b.b1),
            _mm_setr_ps(a.b2, a.b2, b.b2, b.b2), _mm_setr_ps(a.a1, a.a1, b.a1, b.a1),
            _mm_setr_ps(a.a2, a.a2, b.a2, b.a2)};
}

}  // namespace

// Keeps the detector designs and only repacks them, so the lanes agree with detector_ before the
// next refresh().
void Equaliser::reset() {
    for (BiquadPair& m : detectorMem_) m.z1 = m.z2 = _mm_setzero_ps();
    for (uint32_t b = 0; b < kEqBands; ++b) {
        envelope_[b] = 0.0f;
        offset_[b] = 0.0f;
    }
    for (int p = 0; p < 2; ++p) detectorLanes_[p] = bandPairLanes(detector_[2 * p], detector_[2 * p + 1]);
}

void Equaliser::refresh(const EqControls& c, const EqDynamics& dyn, float fs) {
    lowCut_ = lowCutDesign_(c.cleanup, fs);
    for (uint32_t b = 0; b < kEqBands; ++b) {
        const bool air = b == kEqBands - 1;
        float target = 0.0f;
        if (dyn.range[b] != 0.0f) {
            // Smoothstep over the 12 dB above the threshold.
            const float level = 20.0f * log10Float(std::max(envelope_[b], 1e-8f));
            const float t = std::clamp((level - dyn.threshold[b]) / 12.0f, 0.0f, 1.0f);
            // For example, 6 dB above the threshold gives t = 0.5 and half the range; a range of
            // -6 dB then targets -3 dB.
            target = (3.0f - 2.0f * t) * (t * t) * dyn.range[b];
            detector_[b] = air ? airDetectorDesign_(c.freq[b], fs) : detectorDesign_[b](c.freq[b], c.q[b], fs);
        }
        // Moves 8% of the remaining distance per call, so the glide time depends on how often
        // refresh() runs. A band whose range becomes 0 glides back to its static gain instead of
        // jumping.
        offset_[b] = offset_[b] + (target - offset_[b]) * 0.08f;
        flushTiny(offset_[b], 0.0001f);
        const float gainDb = c.gain[b] + offset_[b];
        band_[b] = air ? shelfDesign_(c.freq[b], gainDb, fs) : peakDesign_[b](c.freq[b], c.q[b], gainDb, fs);
    }
    // Must follow the loop: detect() reads only these packed copies, not detector_.
    for (int p = 0; p < 2; ++p) detectorLanes_[p] = bandPairLanes(detector_[2 * p], detector_[2 * p + 1]);
}

void Equaliser::detect(const float x[2], const EqDynamics& dyn, const BlockConstants& k) {
    const __m128 input = _mm_setr_ps(x[0], x[1], x[0], x[1]);
    __m128 y[2] = {_mm_setzero_ps(), _mm_setzero_ps()};  // bands 0 and 1, then 2 and 3, each left, right
    for (int p = 0; p < 2; ++p) {
        if (dyn.range[2 * p] == 0.0f && dyn.range[2 * p + 1] == 0.0f) {  // both bands off: memories stay 0
            detectorMem_[p].z1 = detectorMem_[p].z2 = _mm_setzero_ps();
            continue;
        }
        y[p] = detectorMem_[p].process(detectorLanes_[p], input);
        // A band with range 0 keeps its memories at 0.
        const int32_t keepFirst = dyn.range[2 * p] == 0.0f ? 0 : -1, keepSecond = dyn.range[2 * p + 1] == 0.0f ? 0 : -1;
        const __m128 keep = _mm_castsi128_ps(_mm_setr_epi32(keepFirst, keepFirst, keepSecond, keepSecond));
        detectorMem_[p].z1 = _mm_and_ps(keep, detectorMem_[p].z1);
        detectorMem_[p].z2 = _mm_and_ps(keep, detectorMem_[p].z2);
    }
    const __m128 active = _mm_cmpneq_ps(_mm_loadu_ps(dyn.range), _mm_setzero_ps());
    if (_mm_movemask_ps(active) == 0) {  // every band off
        _mm_store_ps(envelope_, _mm_setzero_ps());
        return;
    }
    // The four envelopes in lanes: v = max(|left|, |right|) as std::max gives it
    // (maxps with the operands swapped), attack or release, the flush; a band
    // with range 0 holds 0.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 a0 = _mm_and_ps(y[0], absMask), a1 = _mm_and_ps(y[1], absMask);
    // Regroups the channel pairs by side: left holds bands 0 to 3 of the left channel, right the
    // same bands of the right.
    const __m128 left = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 right = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 v = _mm_max_ps(right, left);
    __m128 e = _mm_load_ps(envelope_);
    const __m128 rising = _mm_cmplt_ps(e, v);
    const __m128 w = _mm_or_ps(_mm_and_ps(rising, _mm_set1_ps(k.dynamicAttack)),
                               _mm_andnot_ps(rising, _mm_set1_ps(k.dynamicRelease)));
    // w is the share of the old envelope that is kept: with w = 0.9, e = 0 and v = 1, the envelope
    // becomes 0.1.
    e = _mm_add_ps(e, _mm_mul_ps(_mm_sub_ps(v, e), _mm_sub_ps(_mm_set1_ps(1.0f), w)));
    e = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(e, absMask), _mm_set1_ps(kEnvelopeFloor)), e);
    _mm_store_ps(envelope_, _mm_and_ps(e, active));
}

// The filter memories belong to the caller, so each channel needs its own mem, while the
// coefficients are common to both.
float Equaliser::process(BiquadState (&mem)[kEqFilters], float x) const {
    float y = mem[kEqLowCut].process(lowCut_, x);
    for (uint32_t b = 0; b < kEqBands; ++b)
        y = mem[kEqBody + b].process(band_[b], y);
    return y;
}

}  // namespace tuvo
