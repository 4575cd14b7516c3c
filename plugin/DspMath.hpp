// Small shared pieces of the processing code: constants, level conversions
// (Memo.hpp), one-pole coefficients, line wrapping and the denormal flush rule.
#pragma once

#include "Memo.hpp"

#include <cmath>
#include <cstdint>
#include <immintrin.h>

namespace tuvo {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;  // 6.2831855

// Filter memories are set to exactly 0 below this magnitude (no FTZ mode is used).
constexpr float kMemoryFloor = 1e-20f;
// Envelope followers that flush use this threshold.
constexpr float kEnvelopeFloor = 1e-19f;

inline void flushTiny(float& v, float floor = kMemoryFloor) {
    if (std::fabs(v) < floor)
        v = 0.0f;
}

// The same flush as a predicted branch, for a memory in a long chain of
// dependent steps that comes near the floor only once in a while (a level that
// decays in silence, then stays 0): the chain then skips the test.
inline void flushTinyRarely(float& v, float floor = kMemoryFloor) {
    if (__builtin_expect(std::fabs(v) < floor, 0)) {
        asm volatile("");  // keeps the branch a branch
        v = 0.0f;
    }
}

// The same for the lanes of v in kUsed (bits as _mm_movemask_ps gives them;
// any others hold 0 and stay 0).
template <int kUsed = 0xf>
inline void flushTinyRarely(__m128& v, float floor = kMemoryFloor) {
    const __m128 tiny = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), v), _mm_set1_ps(floor));
    if (__builtin_expect((_mm_movemask_ps(tiny) & kUsed) != 0, 0)) {
        asm volatile("");  // keeps the branch a branch
        v = _mm_andnot_ps(tiny, v);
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

// One-pole low-pass y <- y + (x - y) k, memory flushed below 1e-20.
struct OnePole {
    float y = 0.0f;

    float process(float x, float k) {
        y = y + (x - y) * k;
        flushTiny(y);
        return y;
    }
    // The same with the flush as a predicted branch, for loops bound by this chain.
    float processWithRareFlush(float x, float k) {
        y = y + (x - y) * k;
        flushTinyRarely(y);
        return y;
    }
    void reset() { y = 0.0f; }
};

}  // namespace tuvo
