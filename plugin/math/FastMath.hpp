// Replacements for library transcendentals on the per-sample path.
//
// tanhFloat evaluates the classic single-precision tanh (through e^u - 1 with a
// two-part ln2 argument reduction and a rational correction) one float operation
// at a time, inlined and restricted to the arguments tanh produces. It returns
// the same bits as glibc's tanhf for every float (tests/FastMathTest.cpp sweeps
// it), so the chain's output does not move when it replaces the library call,
// and it gives the same bits on every platform, whatever the platform's own C
// library does. No fused multiply-add may be formed here: the project builds
// without -ffast-math and with -ffp-contract=off, so the compiler fuses nothing
// even where FMA is enabled.
//
// log10Float and pow10Float follow the library's double-precision table
// methods, whose variant for processors with fused multiply-add is the one the
// library runs there; they use those fused operations explicitly, in functions
// compiled for that instruction set and chosen once when the library loads.
//
// The x86-64 forms (SSE for four float lanes, AVX2, FMA and AVX-512 chosen at
// run time) are built with GCC or clang on x86-64 unless TUVO_PORTABLE_MATH is
// defined; elsewhere the lanes are plain vector-extension arithmetic and the
// table methods give way to the library calls.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(TUVO_PORTABLE_MATH)
#define TUVO_X86_KERNELS 1
#include <immintrin.h>
#else
#define TUVO_X86_KERNELS 0
#endif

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

// Base-10 logarithm of a float, bit for bit the library's log10f where the
// library runs its fused multiply-add variant (processors with FMA): the
// exponent is split off in float and the logarithm of the mantissa comes from a
// 16-entry table of reciprocals and a cubic in double (FastMath.cpp). Elsewhere,
// and outside the positive normal floats, it is the library call itself.
float log10Float(float x);

// 10^y, bit for bit the library's powf(10, y) under the same condition: log2(10)
// formed once as the library forms it, then 2^(y log2 10) from a 32-step table
// of 2^(i/32) and a cubic (FastMath.cpp).
float pow10Float(float y);

// The other single-precision functions the coefficient designs and the
// enhancer's band targets use, under the same condition bit for bit the
// library's where it runs its fused multiply-add variants (elsewhere the library
// calls themselves): e^x as expf; 2^y as powf(2, y) (log2 2 is exactly 1 in the
// library's form, so this is pow10Float's path with log2 2 for log2 10); log2 as
// log2f (the logarithm table of log10Float in base 2 and its own cubic); sin and
// cos as sinf and cosf (the array kernel's form, below 100 in magnitude). With
// them the chain gives the same output whatever the platform's C library does.
float expFloat(float x);
float pow2Float(float y);
float log2Float(float x);
float sinFloat(float x);
float cosFloat(float x);

// Whether the processor (and the system) runs AVX2 and FMA: the kernels below
// take their fused forms there.
bool processorHasAvx2AndFma();

// The widest float lanes the array kernels use: 16 where the processor has
// AVX-512, 8 with AVX2, else 4 (the double kernels use half as many). Tests
// lower it with limitArrayLanes to check every form on one machine; it is not
// to be changed while audio runs.
uint32_t arrayLanes();
void limitArrayLanes(uint32_t lanes);

// log10Float and pow10Float of v[0 .. count) in place, the same bits, four at
// a time in double where the processor has FMA (eight with AVX-512).
void log10FloatArray(float* v, uint32_t count);
void pow10FloatArray(float* v, uint32_t count);
// e^v[i] in place, bit for bit the library's expf, four (eight) at a time in
// double under the same conditions (the library's own variant there).
void expFloatArray(float* v, uint32_t count);

// v[i] <- sin(v[i]), or cos(v[i]) where cosine[i] is not 0, bit for bit the
// single-precision library functions under the same condition: arguments below
// 100 in magnitude four (eight) at a time in double as above (FastMath.cpp),
// others by the library itself.
void sinCosFloatArray(float* v, uint32_t count, const uint8_t* cosine);

namespace fastmath {

// Lane vectors (the compiler's vector extension), four lanes here; eight where
// AVX2 is enabled (FastMathWide.cpp).
typedef float F4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef uint32_t U4 __attribute__((vector_size(16)));
#if TUVO_X86_KERNELS
inline I4 truncate(F4 x) { return (I4)_mm_cvttps_epi32((__m128)x); }
inline F4 toFloat(I4 k) { return (F4)_mm_cvtepi32_ps((__m128i)k); }
// Whether any lane of a mask is set.
inline bool anyLane(I4 mask) { return _mm_movemask_ps((__m128)mask) != 0; }
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef uint32_t U8 __attribute__((vector_size(32)));
__attribute__((target("avx2"))) inline I8 truncate(F8 x) { return (I8)_mm256_cvttps_epi32((__m256)x); }
__attribute__((target("avx2"))) inline F8 toFloat(I8 k) { return (F8)_mm256_cvtepi32_ps((__m256i)k); }
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t I16 __attribute__((vector_size(64)));
typedef uint32_t U16 __attribute__((vector_size(64)));
__attribute__((target("avx512f"))) inline I16 truncate(F16 x) { return (I16)_mm512_cvttps_epi32((__m512)x); }
__attribute__((target("avx512f"))) inline F16 toFloat(I16 k) { return (F16)_mm512_cvtepi32_ps((__m512i)k); }
#else
inline I4 truncate(F4 x) { return __builtin_convertvector(x, I4); }
inline F4 toFloat(I4 k) { return __builtin_convertvector(k, F4); }
inline bool anyLane(I4 mask) { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }
#endif

template <class F, class I>
inline F select(I mask, F a, F b) {
    return (F)(((I)a & mask) | ((I)b & ~mask));
}

// The correction term e of e^r - 1 on the reduced argument r, and r^2 / 2.
template <class F>
inline F expMinusOneCorrection(F r, F& halfR2) {
    const F one = F{} + 1.0f;
    const F halfR = 0.5f * r;
    halfR2 = r * halfR;
    F p = 4.0082177293e-06f + halfR2 * -2.0109921195e-07f;
    p = -7.9365076090e-05f + halfR2 * p;
    p = 1.5873016091e-03f + halfR2 * p;
    p = -3.3333335072e-02f + halfR2 * p;
    const F r1 = one + halfR2 * p;
    const F t = 3.0f - r1 * halfR;
    return halfR2 * ((r1 - t) / (6.0f - r * t));
}

// tanhFloat in every lane, with exactly its operations: the branches become
// selections, and the two tanh forms share one division (1 - 2/(m+2) and
// -m/(m+2) have the same denominator). Integer arithmetic on bit patterns is
// unsigned (it wraps); comparisons are signed. With kLarge false every lane
// must be below 1 in magnitude (no NaN): the forms of the larger arguments
// are then left out.
template <class F, class I, class U, bool kLarge = true>
inline F tanhLanes(F x) {
    const F zero = {};
    const F one = zero + 1.0f;
    const I bits = (I)x;
    const I magnitude = bits & 0x7fffffff;
    const F ax = (F)magnitude;
    const I sign = bits & ~0x7fffffff;
    // Magnitudes compare as signed integers: all are below 2^31.
    const I atLeastOne = kLarge ? I(magnitude > 0x3f800000 - 1) : I{};

    // u = 2|x| for |x| >= 1, else -2|x|
    const F u = (F)((I)(2.0f * ax) | (~atLeastOne & INT32_MIN));
    const I uMagnitude = (I)u & 0x7fffffff;

    // k: 0 for |u| <= ln2/2, -1 below 1.5 ln2 (u is negative there), else u/ln2 rounded
    // half away from zero; the reduction with k = 0 or -1 gives the same bits as the
    // special forms of those ranges.
    const F half = select(atLeastOne, zero + 0.5f, zero - 0.5f);
    I k = truncate(1.4426950216e+00f * u + half);
    const I beyondHalfLn2 = uMagnitude > 0x3eb17218;
    const I belowOneAndHalfLn2 = uMagnitude < 0x3f851592;
    k = select(beyondHalfLn2 & belowOneAndHalfLn2, I{} - 1, k);
    k = beyondHalfLn2 & k;
    const F kf = toFloat(k);
    const F hi = u - kf * 6.9313812256e-01f;
    const F lo = kf * 9.0580006145e-06f;
    const F r = hi - lo;
    const F c = (hi - r) - lo;

    F halfR2;
    const F e = expMinusOneCorrection(r, halfR2);

    // The candidates for each range of k.
    const F m0 = r - (r * e - halfR2);  // k = 0
    const F e2 = (r * (e - c) - c) - halfR2;
    const U kShift = (U)k << 23;
    const F mMinus1 = 0.5f * (r - e2) - 0.5f;
    const F yFar = one - (e2 - r);  // k <= -2 or k > 56
    const F mFar = (F)((U)yFar + kShift) - one;
    F m = mFar;
    if (kLarge) {
        // 2 <= k < 23: 1 - 2^-k from 0x1000000 >> k, formed as the integer 2^(24-k)
        const U pow24MinusK = (U)truncate((F)((151u - (U)k) << 23));
        const F oneMinus = (F)(0x3f800000u - pow24MinusK);
        const F mMid = (F)((U)(oneMinus - (e2 - r)) + kShift);
        // 23 <= k <= 56
        const F powMinusK = (F)((0x7fu - (U)k) << 23);
        const F yHigh = (r - (e2 + powMinusK)) + one;
        const F mHigh = (F)((U)yHigh + kShift);
        m = select(k < 23, mMid, mHigh);
        m = select((k < -1) | (k > 56), mFar, m);
    }
    m = select(k == -1, mMinus1, m);
    m = select(k == 0, m0, m);
    m = select(uMagnitude < 0x33000000, u, m);  // e^u - 1 = u

    // tanh|x| = 1 - 2/(m+2) for |x| >= 1, else -m/(m+2)
    if (!kLarge) {
        F z = (F)((I)m ^ INT32_MIN) / (m + 2.0f);
        z = (F)((I)z | sign);
        return select(magnitude < 0x24000000, x * (one + x), z);
    }
    const F numerator = select(atLeastOne, zero + 2.0f, (F)((I)m ^ INT32_MIN));
    const F q = numerator / (m + 2.0f);
    F z = select(atLeastOne, one - q, q);
    z = select(magnitude > 0x41b00000 - 1, one, z);  // |x| >= 22, inf
    z = (F)((I)z | sign);
    z = select(magnitude < 0x24000000, x * (one + x), z);
    return select(magnitude > 0x7f800000, x + x, z);  // NaN
}

// tanhLanes where every lane is at most ln2/4 (0.1733) in magnitude: the
// reduction's k is 0 in every lane, so the reduced argument is u = -2|x| itself
// (u - 0 x ln2hi - 0 x ln2lo) and e^u - 1 is the k = 0 form, or u for the tiniest.
template <class F, class I>
inline F tanhLanesNearZero(F x) {
    const F one = F{} + 1.0f;
    const I bits = (I)x;
    const I magnitude = bits & 0x7fffffff;
    const I sign = bits & ~0x7fffffff;
    const F r = (F)((I)(2.0f * (F)magnitude) | INT32_MIN);
    F halfR2;
    const F e = expMinusOneCorrection(r, halfR2);
    const F m = select(((I)r & 0x7fffffff) < 0x33000000, r, r - (r * e - halfR2));
    F z = (F)((I)m ^ INT32_MIN) / (m + 2.0f);
    z = (F)((I)z | sign);
    return select(magnitude < 0x24000000, x * (one + x), z);
}

// tanhLanes, leaving out the larger arguments' forms where no lane needs them
// (any reports whether any lane of a mask is set).
template <class F, class I, class U, class Any>
inline F tanhLanesChecked(F x, Any any) {
    const I magnitude = (I)x & 0x7fffffff;
    if (!any(magnitude > 0x3e317218))
        return tanhLanesNearZero<F, I>(x);
    return any(magnitude > 0x3f800000 - 1) ? tanhLanes<F, I, U, true>(x) : tanhLanes<F, I, U, false>(x);
}

}  // namespace fastmath

// Sixteen or eight at a time where the processor has AVX-512 or AVX2
// (FastMathWide.cpp): how many of v[0 .. count) it did, a multiple of eight, 0
// elsewhere.
uint32_t tanhFloatArrayWide(float* v, uint32_t count);

// tanhFloat of v[0 .. count) in place, many at a time: the values do not depend
// on each other, so the work is throughput, not a chain of waits.
inline void tanhFloatArray(float* v, uint32_t count) {
    using namespace fastmath;
    uint32_t i = count >= 8 ? tanhFloatArrayWide(v, count) : 0;
    for (; i + 4 <= count; i += 4) {
        F4 x;
        std::memcpy(&x, v + i, sizeof(x));
        x = tanhLanesChecked<F4, I4, U4>(x, [](I4 mask) { return anyLane(mask); });
        std::memcpy(v + i, &x, sizeof(x));
    }
    for (; i < count; ++i)
        v[i] = tanhFloat(v[i]);
}

}  // namespace tuvo
