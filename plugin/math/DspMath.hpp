// Small shared pieces of the processing code: constants, level conversions
// (Memo.hpp), one-pole coefficients, line wrapping and the denormal flush rule.
#pragma once

#include "Lanes.hpp"
#include "Memo.hpp"

#include <cmath>
#include <cstdint>

namespace tuvo {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;  // 6.2831855

// Filter memories are set to exactly 0 below this magnitude (no FTZ mode is used).
constexpr float kMemoryFloor = 1e-20f;
// Envelope followers that flush use this threshold.
constexpr float kEnvelopeFloor = 1e-19f;

// The flush rule, for a float or Lanes4: a memory below the floor in
// magnitude becomes exactly +0.
template <class T>
inline void flushTiny(T& v, float floor = kMemoryFloor) {
    v = clearWhere(magnitude(v) < floor, v);
}

// The same rule as a predicted branch, for a memory in a long chain of
// dependent steps that comes near the floor only once in a while (a level that
// decays in silence, then stays 0): the chain then skips the test. Of Lanes4,
// only the lanes in kUsed (bit i for lane i) are tested; any others hold 0 and
// stay 0.
template <int kUsed = 0xf, class T>
inline void flushTinyRarely(T& v, float floor = kMemoryFloor) {
    const auto tiny = magnitude(v) < floor;
    if (__builtin_expect(anyLane<kUsed>(tiny), 0)) {
        // An empty statement the compiler may not remove: without it, GCC makes
        // the flush of many scalar memories a selection inside the chain.
        asm volatile("");
        v = clearWhere(tiny, v);
    }
}

// e^(-1/(T fs)): per-sample decay of a time constant of T seconds.
inline float timeDecay(float seconds, float fs) { return expFloat(-1.0f / (seconds * fs)); }
// 1 - e^(-1/(T fs)): one-pole step for a time constant of T seconds.
inline float timeCoeff(float seconds, float fs) { return 1.0f - timeDecay(seconds, fs); }

// e^(-2 pi f / fs): pole radius of a one-pole at corner frequency f.
inline float poleDecay(float hz, float fs) { return expFloat(-2.0f * kPi * hz / fs); }
// 1 - e^(-2 pi f / fs): one-pole low-pass step at corner frequency f.
inline float poleCoeff(float hz, float fs) { return 1.0f - poleDecay(hz, fs); }

// v mod n for 0 <= v < 2n: line read positions one wrap away, without a division.
inline uint32_t wrapOnce(uint32_t v, uint32_t n) { return v >= n ? v - n : v; }

// One-pole low-pass step y <- y + (x - y) k, for a float or Lanes4 (the
// caller flushes the memory).
template <class T, class K>
inline T onePoleStep(T& y, T x, K k) {
    y = y + (x - y) * k;
    return y;
}

// Envelope follower step: the one-pole toward x, at the rising rate while y is
// below x and at the falling rate otherwise.
template <class T, class K>
inline T followStep(T& y, T x, const K& rising, const K& falling) {
    return onePoleStep(y, x, y < x ? rising : falling);
}

// One-pole low-pass, memory flushed below 1e-20.
struct OnePole {
    float y = 0.0f;

    float process(float x, float k) {
        onePoleStep(y, x, k);
        flushTiny(y);
        return y;
    }
    // The same with the flush as a predicted branch, for loops bound by this chain.
    float processWithRareFlush(float x, float k) {
        onePoleStep(y, x, k);
        flushTinyRarely(y);
        return y;
    }
    void reset() { y = 0.0f; }
};

}  // namespace tuvo
