// Replacements for library transcendentals on the per-sample path.
//
// tanhFloat evaluates the classic single-precision tanh (through e^u - 1 with a
// two-part ln2 argument reduction and a rational correction) one float operation
// at a time, inlined and restricted to the arguments tanh produces. It returns
// the same bits as glibc's tanhf for every float (tests/FastMathTest.cpp sweeps
// it), so the chain's output does not move when it replaces the library call,
// and it gives the same bits on every platform, whatever the platform's own C
// library does. No fused multiply-add may be formed here: the project builds
// without -ffast-math and without FMA code generation.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tuvo {

namespace fastmath {

inline uint32_t bitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

inline float floatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

// Adds k to the binary exponent of y (y normal and the result in range).
inline float scaleByPow2(float y, int32_t k) { return floatOf(bitsOf(y) + (static_cast<uint32_t>(k) << 23)); }

// e^u - 1 for the arguments tanh gives it: -2 <= u < 0 or 2 <= u < 44 (and
// tiny negative u). Larger magnitudes are not handled.
inline float expMinusOne(float u) {
    constexpr float kLn2Hi = 6.9313812256e-01f;  // ln2 upper bits; k * kLn2Hi is exact
    constexpr float kLn2Lo = 9.0580006145e-06f;  // ln2 - kLn2Hi
    constexpr float kInvLn2 = 1.4426950216e+00f;
    // Rational-correction coefficients of e^r - 1 on |r| <= ln2 / 2.
    constexpr float kQ1 = -3.3333335072e-02f, kQ2 = 1.5873016091e-03f, kQ3 = -7.9365076090e-05f,
                    kQ4 = 4.0082177293e-06f, kQ5 = -2.0109921195e-07f;

    const uint32_t magnitude = bitsOf(u) & 0x7fffffffu;
    const bool negative = (bitsOf(u) >> 31) != 0;
    if (magnitude < 0x33000000u)  // |u| < 2^-25: e^u - 1 rounds to u
        return u;

    // u = k ln2 + r with r = hi - lo, |r| <= ln2 / 2; c carries what r lost.
    int32_t k = 0;
    float r = u, c = 0.0f;
    if (magnitude > 0x3eb17218u) {  // |u| > ln2 / 2
        float hi, lo;
        if (magnitude < 0x3f851592u) {  // |u| < 1.5 ln2: k = +-1
            k = negative ? -1 : 1;
            hi = negative ? u + kLn2Hi : u - kLn2Hi;
            lo = negative ? -kLn2Lo : kLn2Lo;
        } else {
            k = static_cast<int32_t>(kInvLn2 * u + (negative ? -0.5f : 0.5f));
            const float kf = static_cast<float>(k);
            hi = u - kf * kLn2Hi;
            lo = kf * kLn2Lo;
        }
        r = hi - lo;
        c = (hi - r) - lo;
    }

    const float halfR = 0.5f * r;
    const float halfR2 = r * halfR;
    const float r1 = 1.0f + halfR2 * (kQ1 + halfR2 * (kQ2 + halfR2 * (kQ3 + halfR2 * (kQ4 + halfR2 * kQ5))));
    const float t = 3.0f - r1 * halfR;
    float e = halfR2 * ((r1 - t) / (6.0f - r * t));
    if (k == 0)
        return r - (r * e - halfR2);

    e = r * (e - c) - c;
    e -= halfR2;
    if (k == -1)
        return 0.5f * (r - e) - 0.5f;
    if (k == 1)
        return r < -0.25f ? -2.0f * (e - (r + 0.5f)) : 1.0f + 2.0f * (r - e);
    if (k <= -2 || k > 56)  // 2^k (1 + r + e') - 1 directly
        return scaleByPow2(1.0f - (e - r), k) - 1.0f;
    if (k < 23)  // subtract the 1 before scaling: (1 - 2^-k) + (r + e')
        return scaleByPow2(floatOf(0x3f800000u - (0x1000000u >> k)) - (e - r), k);
    const float y = (r - (e + floatOf(static_cast<uint32_t>(0x7f - k) << 23))) + 1.0f;  // 23 <= k <= 56
    return scaleByPow2(y, k);
}

}  // namespace fastmath

// tanh of a float, bit for bit the single-precision library tanh (see above).
inline float tanhFloat(float x) {
    const uint32_t bits = fastmath::bitsOf(x);
    const uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x7f800000u)  // +-inf -> +-1, NaN stays NaN
        return magnitude == 0x7f800000u ? std::copysign(1.0f, x) : x + x;
    if (magnitude >= 0x41b00000u)  // |x| >= 22
        return std::copysign(1.0f, x);
    if (magnitude < 0x24000000u)  // |x| < 2^-55, zeros included
        return x * (1.0f + x);
    const float ax = std::fabs(x);
    float z;
    if (magnitude >= 0x3f800000u) {  // |x| >= 1: 1 - 2 / (e^2|x| + 1)
        const float t = fastmath::expMinusOne(2.0f * ax);
        z = 1.0f - 2.0f / (t + 2.0f);
    } else {  // -m / (m + 2) with m = e^-2|x| - 1
        const float t = fastmath::expMinusOne(-2.0f * ax);
        z = -t / (t + 2.0f);
    }
    return (bits >> 31) != 0 ? -z : z;
}

// tanhFloat of v[0 .. count) in place. The calls do not depend on each other,
// so the processor overlaps them instead of waiting for each in turn.
inline void tanhFloatArray(float* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        v[i] = tanhFloat(v[i]);
}

}  // namespace tuvo
