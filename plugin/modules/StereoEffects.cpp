#include "StereoEffects.hpp"

#include "DspMath.hpp"
#include "FastMath.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tuvo {

namespace {

constexpr float kDoublerStep = 2.7017698f;  // 2 pi * 0.43 Hz: the doubler's fixed wobble

}  // namespace

void StereoEffects::prepare(float fs) {
    // Modulation lines hold 90 ms: the longest read is the doubler's cross copy
    // at 13 + 42 + 3 + 1.6 ms.
    for (DelayLine& line : modLine_)
        line.resize(static_cast<uint32_t>(std::floor(0.09f * fs)) + 4);
    plate_.prepare(fs);
    reset();
}

void StereoEffects::reset() {
    plate_.reset();
    for (DelayLine& line : modLine_)
        line.clear();
    write_ = 0;
    chorusPhase_ = doublerPhase_ = 0.0f;
    for (int ch = 0; ch < 2; ++ch) {
        doublerLow_[ch] = chorusLow_[ch] = 0.0f;
    }
}

// Which of a frame's eight modulation values are cosines, for a whole chunk.
constexpr std::array<uint8_t, 8 * kChunkFrames> kLfoCosine = [] {
    std::array<uint8_t, 8 * kChunkFrames> c{};
    for (uint32_t i = 0; i < c.size(); ++i)
        c[i] = i % 8 == 1 || i % 8 == 3 ? 1 : 0;
    return c;
}();

void StereoEffects::modulate(const StereoEffectsParams* p, ModulatedTaps* taps, uint32_t count) {
    // Per frame, in the order of ModulatedTaps: the doubler's main sine and cross
    // cosine for the left, the same for the right, then the chorus's two sines
    // for the left and for the right.
    // Arguments: doubler phase + (0, 0, 2.1, 2.5), chorus phase + (0, 2.8, 0, 2.8)
    // + (0, 0, 2.2, 2.2); the phases (doubler, chorus in lanes 0, 1) advance by
    // (step, 2 pi rate) / fs and wrap once.
    float* a = lfo_;
    Lanes4 phase = {doublerPhase_, chorusPhase_, 0.0f, 0.0f};
    for (uint32_t n = 0; n < count; ++n, a += 8) {
        const Lanes4 doubler = {phase[0], phase[0], phase[0], phase[0]};
        const Lanes4 chorus = {phase[1], phase[1], phase[1], phase[1]};
        storeLanes(a, doubler + Lanes4{0.0f, 0.0f, 2.1f, 2.5f});
        storeLanes(a + 4, chorus + Lanes4{0.0f, 2.8f, 0.0f, 2.8f} + Lanes4{0.0f, 0.0f, 2.2f, 2.2f});
        phase = phase + Lanes4{kDoublerStep, kTwoPi * p[n].chorusRate, 0.0f, 0.0f} / p[n].fs;
        // A phase wraps once in tens of thousands of frames: a predicted branch
        // keeps the wrap out of the frame-to-frame chain.
        const Mask4 wraps = phase >= kTwoPi;
        if (__builtin_expect(anyLane(wraps), 0))
            phase = phase - (Lanes4)(wraps & (Mask4)(Lanes4{} + kTwoPi));
    }
    doublerPhase_ = phase[0];
    chorusPhase_ = phase[1];
    sinCosFloatArray(lfo_, 8 * count, kLfoCosine.data());
    a = lfo_;
    for (uint32_t n = 0; n < count; ++n, a += 8) {
        const StereoEffectsParams& q = p[n];
        const float ms = 0.001f * q.fs;
        // Doubler: a main copy offset +-6 ms per side and a quieter cross copy,
        // both wobbling slowly so the double never locks to the voice:
        // (offset + 6 s + 2.6 sine) ms and (13 + offset - 3 s + 1.6 cosine) ms, s = +-1.
        const float offset = q.doublerOffset;
        const float crossOffset = 13.0f + offset;
        const Lanes4 doubler = Lanes4{offset, crossOffset, offset, crossOffset} + Lanes4{6.0f, -3.0f, -6.0f, 3.0f} +
                               Lanes4{2.6f, 1.6f, 2.6f, 1.6f} * loadLanes(a);
        storeLanes(&taps[n].doubler[0][0], doubler * ms);
        // Chorus: two modulated taps around 18 ms and 24 ms.
        const float depth = q.chorusDepth;
        const float depth2 = 0.65f * depth;
        const Lanes4 chorus =
            Lanes4{18.0f, 24.0f, 18.0f, 24.0f} + Lanes4{depth, depth2, depth, depth2} * loadLanes(a + 4);
        storeLanes(&taps[n].chorus[0][0], chorus * ms);
    }
}

// Width: scale the side; above 100 % add a decorrelated side from two short
// taps of the input history (w: the frame's write index, its pair not yet
// stored). The mono sum is untouched at every width.
inline void StereoEffects::widen(float* pair, uint32_t w, const StereoEffectsParams& p) const {
    if (p.width == 1.0f)
        return;
    const float mid = (pair[0] + pair[1]) / 2.0f;
    const float side = (pair[0] - pair[1]) / 2.0f * p.width;
    const float a = modLine_[0].read(w, 0.0073f * p.fs);
    const float b = modLine_[1].read(w, 0.0131f * p.fs);
    const float extra = std::max(p.width - 1.0f, 0.0f) * (a - b) * 0.42f;
    pair[0] = mid + side + extra;
    pair[1] = mid - side - extra;
}

namespace {

// Four linear-interpolated reads (as DelayLine::read) at the positions in
// `delay` behind write index w: lanes 0 and 3 from line a, lanes 1 and 2 from
// line b. Each lane's two samples lie side by side: one 64-bit load apiece.
inline Lanes4 readFour(const DelayLine& a, const DelayLine& b, uint32_t w, Lanes4 delay) {
    const Mask4 i = truncateLanes(delay);  // floor: positive and far below 2^31
    const Lanes4 frac = delay - floatLanes(i);
    const int32_t size = static_cast<int32_t>(a.size());
    Mask4 r0 = static_cast<int32_t>(w) + size - i;
    r0 = r0 - ((r0 > size - 1) & size);
    int32_t at[4];
    std::memcpy(at, &r0, sizeof(at));
    const float* pa = a.samples() - 1;
    const float* pb = b.samples() - 1;
    // [sample r0 - 1, sample r0] of lanes 0 and 1, then of lanes 2 and 3
    const Lanes4 low = pairsAt(pa + at[0], pb + at[1]);
    const Lanes4 high = pairsAt(pb + at[2], pa + at[3]);
    const Lanes4 v0 = __builtin_shufflevector(low, high, 1, 3, 5, 7);
    const Lanes4 v1 = __builtin_shufflevector(low, high, 0, 2, 4, 6);
    return v0 + (v1 - v0) * frac;
}

}  // namespace

void StereoEffects::process(float* left, float* right, const StereoEffectsParams* p, const ModulatedTaps* taps,
                            uint32_t count) {
    const uint32_t size = modLine_[0].size();
    uint32_t w = write_;
    // Lanes: doubler left, doubler right, chorus left, chorus right.
    Lanes4 low = {doublerLow_[0], doublerLow_[1], chorusLow_[0], chorusLow_[1]};
    // The filter steps of the rate, formed again only when the rate changes.
    float lastFs = std::numeric_limits<float>::quiet_NaN();
    Lanes4 lowK = {};
    // Width, doubler and chorus frame by frame; then the plate, fed with their result.
    for (uint32_t n = 0; n < count; ++n) {
        const StereoEffectsParams& q = p[n];
        if (!sameBits(q.fs, lastFs)) {
            lastFs = q.fs;
            const float doublerLowK = 1100.0f / q.fs;  // linear coefficients, not exponential
            const float chorusLowK = 1380.0f / q.fs;
            lowK = Lanes4{doublerLowK, doublerLowK, chorusLowK, chorusLowK};
        }
        float out[2] = {left[n], right[n]};
        widen(out, w, q);
        // The lines store the pair before width, whether or not any effect is
        // on: after the width's reads, before the doubler's and the chorus's.
        modLine_[0].write(w, left[n]);
        modLine_[1].write(w, right[n]);

        // [left own, left other, right own, right other] for each effect
        const Lanes4 dbl = readFour(modLine_[0], modLine_[1], w, loadLanes(&taps[n].doubler[0][0]));
        const Lanes4 cho = readFour(modLine_[0], modLine_[1], w, loadLanes(&taps[n].chorus[0][0]));
        const Lanes4 own = {dbl[0], dbl[2], cho[0], cho[2]};
        const Lanes4 other = {dbl[1], dbl[3], cho[1], cho[3]};
        const Lanes4 mix = Lanes4{0.8f, 0.8f, 0.74f, 0.74f} * own + Lanes4{0.2f, 0.2f, 0.26f, 0.26f} * other;
        low = low + (mix - low) * lowK;
        flushTinyRarely(low);
        const Lanes4 thin = mix - Lanes4{0.76f, 0.76f, 0.85f, 0.85f} * low;
        const Lanes4 part = thin * Lanes4{q.doublerAmount, q.doublerAmount, q.chorusAmount, q.chorusAmount} *
                            Lanes4{1.1f, 1.1f, 0.99f, 0.99f};
        left[n] = out[0] + part[0] + part[2];
        right[n] = out[1] + part[1] + part[3];
        if (++w == size)
            w = 0;
    }
    write_ = w;
    doublerLow_[0] = low[0];
    doublerLow_[1] = low[1];
    chorusLow_[0] = low[2];
    chorusLow_[1] = low[3];
    plate_.process(left, right, p, count);
}

}  // namespace tuvo
