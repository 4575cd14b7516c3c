// Level conversions and the memo that spares the per-sample path from
// recomputing them while their argument stands still.
#pragma once

#include "FastMath.hpp"

#include <cmath>
#include <cstring>

namespace tuvo {

// Linear gain of a level in dB (10^(dB/20), the library's bits).
inline float dbToGain(float db) { return pow10Float(db / 20.0f); }

inline float expOf(float x) { return expFloat(x); }
inline float pow10Of(float x) { return pow10Float(x); }

// Bitwise equality: tells apart 0 and -0, so a memo never changes a result.
inline bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Whether v[0 .. count) all hold the bits of v[0].
inline bool allSame(const float* v, uint32_t count) {
    for (uint32_t i = 1; i < count; ++i)
        if (!sameBits(v[i], v[0]))
            return false;
    return true;
}

// Memo of a pure one-argument conversion evaluated every sample: a settled
// smoothed control gives the same argument sample after sample, so the last
// argument and result are kept and the function runs only when the argument's
// bits change. The result is always exactly F(x).
template <float (*F)(float)>
class Cached {
public:
    __attribute__((always_inline)) float operator()(float x) {
        if (__builtin_expect(!sameBits(x, in_), 0))
            update(x);
        return out_;
    }

private:
    __attribute__((noinline)) void update(float x) {
        in_ = x;
        out_ = F(x);
    }

    float in_ = 0.0f;
    float out_ = F(0.0f);
};

// The same for a pure function of several floats evaluated on control ticks
// (a filter design, a coefficient): F runs only when an argument's bits change.
template <auto F>
class Remembered;
template <class R, class... A, R (*F)(A...)>
class Remembered<F> {
public:
    const R& operator()(A... args) {
        const float in[] = {args...};
        if (!valid_ || std::memcmp(in, in_, sizeof(in)) != 0) {
            std::memcpy(in_, in, sizeof(in));
            out_ = F(args...);
            valid_ = true;
        }
        return out_;
    }

private:
    float in_[sizeof...(A)] = {};
    R out_{};
    bool valid_ = false;
};

using CachedGain = Cached<dbToGain>;  // dB -> linear gain
using CachedExp = Cached<expOf>;      // e^x, for decay coefficients of smoothed times
using CachedPow10 = Cached<pow10Of>;  // 10^x, for gains of reductions that come to rest

}  // namespace tuvo
