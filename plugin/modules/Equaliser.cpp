#include "Equaliser.hpp"

#include "FastMath.hpp"

#include <algorithm>
#include <cmath>

namespace tuvo {

namespace {

// Coefficients of two bands, each in a left and a right lane.
BiquadLanes bandPairLanes(const BiquadCoeffs& a, const BiquadCoeffs& b) {
    return {Lanes4{a.b0, a.b0, b.b0, b.b0}, Lanes4{a.b1, a.b1, b.b1, b.b1}, Lanes4{a.b2, a.b2, b.b2, b.b2},
            Lanes4{a.a1, a.a1, b.a1, b.a1}, Lanes4{a.a2, a.a2, b.a2, b.a2}};
}

}  // namespace

void Equaliser::reset() {
    for (BiquadPair& m : detectorMem_)
        m = BiquadPair{};
    for (uint32_t b = 0; b < kEqBands; ++b) {
        envelope_[b] = 0.0f;
        offset_[b] = 0.0f;
    }
    for (int p = 0; p < 2; ++p)
        detectorLanes_[p] = bandPairLanes(detector_[2 * p], detector_[2 * p + 1]);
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
            target = (3.0f - 2.0f * t) * (t * t) * dyn.range[b];
            detector_[b] = air ? airDetectorDesign_(c.freq[b], fs) : detectorDesign_[b](c.freq[b], c.q[b], fs);
        }
        onePoleStep(offset_[b], target, 0.08f);
        flushTiny(offset_[b], 0.0001f);
        const float gainDb = c.gain[b] + offset_[b];
        band_[b] = air ? shelfDesign_(c.freq[b], gainDb, fs) : peakDesign_[b](c.freq[b], c.q[b], gainDb, fs);
    }
    for (int p = 0; p < 2; ++p)
        detectorLanes_[p] = bandPairLanes(detector_[2 * p], detector_[2 * p + 1]);
}

void Equaliser::detect(const float x[2], const EqDynamics& dyn, const BlockConstants& k) {
    const Lanes4 input = {x[0], x[1], x[0], x[1]};
    Lanes4 y[2] = {};  // bands 0 and 1, then 2 and 3, each left, right
    for (int p = 0; p < 2; ++p) {
        if (dyn.range[2 * p] == 0.0f && dyn.range[2 * p + 1] == 0.0f) {  // both bands off: memories stay 0
            detectorMem_[p] = BiquadPair{};
            continue;
        }
        y[p] = detectorMem_[p].process(detectorLanes_[p], input);
        // A band with range 0 keeps its memories at 0.
        const int32_t keepFirst = dyn.range[2 * p] == 0.0f ? 0 : -1, keepSecond = dyn.range[2 * p + 1] == 0.0f ? 0 : -1;
        const Mask4 keep = {keepFirst, keepFirst, keepSecond, keepSecond};
        detectorMem_[p].z1 = (Lanes4)(keep & (Mask4)detectorMem_[p].z1);
        detectorMem_[p].z2 = (Lanes4)(keep & (Mask4)detectorMem_[p].z2);
    }
    const Mask4 active = loadLanes(dyn.range) != 0.0f;
    if (!anyLane(active)) {  // every band off
        storeLanes(envelope_, Lanes4{});
        return;
    }
    // The four envelopes in lanes: v = max(|left|, |right|) as std::max gives it,
    // attack or release, the flush; a band with range 0 holds 0.
    const Lanes4 a0 = magnitude(y[0]), a1 = magnitude(y[1]);
    const Lanes4 left = {a0[0], a0[2], a1[0], a1[2]}, right = {a0[1], a0[3], a1[1], a1[3]};
    const Lanes4 v = left < right ? right : left;
    Lanes4 e = loadLanes(envelope_);
    const Lanes4 w = e < v ? lanesOf(k.dynamicAttack) : lanesOf(k.dynamicRelease);
    onePoleStep(e, v, 1.0f - w);
    flushTiny(e, kEnvelopeFloor);
    storeLanes(envelope_, active ? e : Lanes4{});
}

float Equaliser::process(BiquadState (&mem)[kEqFilters], float x) const {
    float y = mem[kEqLowCut].process(lowCut_, x);
    for (uint32_t b = 0; b < kEqBands; ++b)
        y = mem[kEqBody + b].process(band_[b], y);
    return y;
}

}  // namespace tuvo
