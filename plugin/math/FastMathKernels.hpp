// Inside the array kernels: their tables and polynomial constants, each
// function written once over the lane types, and the wide forms' entry points.
// The four-double-lane and the one-value forms are built for AVX2 and FMA
// (FastMathWide.cpp), the eight-lane forms for AVX-512 (FastMathWide512.cpp);
// FastMath.cpp sends each value or array to the widest form the processor has.
//
// The lanes are the compiler's vector extension, as in tanh and the FFT: the
// arithmetic is written once and the compiler picks the instructions of the
// file's target. Only what the extension has no operator for goes through the
// small set of per-width helpers below (fused multiply-add, table gathers,
// mask tests and widening); a fused multiply-add written as a * b + c would not be fused
// (-ffp-contract=off), and the library's results depend on it being fused.
#pragma once

#include "FastMath.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tuvo {
namespace fastmath {

// Mantissa table: for the 16 subintervals of [0x3f330000, 2 x 0x3f330000) as
// float bits, a reciprocal near the subinterval's centre and its logarithm.
struct Reciprocal {
    double invc, logc;
};
constexpr Reciprocal kReciprocals[16] = {
    {0x1.661ec79f8f3bep+0, -0x1.57bf7808caadep-2}, {0x1.571ed4aaf883dp+0, -0x1.2bef0a7c06ddbp-2},
    {0x1.49539f0f010bp+0, -0x1.01eae7f513a67p-2},  {0x1.3c995b0b80385p+0, -0x1.b31d8a68224e9p-3},
    {0x1.30d190c8864a5p+0, -0x1.6574f0ac07758p-3}, {0x1.25e227b0b8eap+0, -0x1.1aa2bc79c81p-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.a4e76ce8c0e5ep-4}, {0x1.12358f08ae5bap+0, -0x1.1973c5a611cccp-4},
    {0x1.0953f419900a7p+0, -0x1.252f438e10c1ep-5}, {0x1p+0, 0x0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.aa5aa5df25984p-5},  {0x1.ca4b31f026aap-1, 0x1.c5e53aa362eb4p-4},
    {0x1.b2036576afce6p-1, 0x1.526e57720db08p-3},  {0x1.9c2d163a1aa2dp-1, 0x1.bc2860d22477p-3},
    {0x1.886e6037841edp-1, 0x1.1058bc8a07ee1p-2},  {0x1.767dcf5534862p-1, 0x1.4043057b6ee09p-2},
};
constexpr double kLn2 = 0x1.62e42fefa39efp-1;
// log1p(r) ~ r + A0 r^2 + A1 r^3 + A2 r^4 on the table's subintervals, in the
// pipelined order y = (A0 r^2 + (A1 r + A2)) r^2 + r.
constexpr double kA0 = -0x1.00ea348b88334p-2, kA1 = 0x1.5575b0be00b6ap-2, kA2 = -0x1.ffffef20a4123p-2;

// log2 of the reciprocals' inverses (log2 c), and the cubic of log1p(r)/ln 2.
constexpr double kLog2OfC[16] = {
    -0x1.efec65b963019p-2, -0x1.b0b6832d4fca4p-2, -0x1.7418b0a1fb77bp-2, -0x1.39de91a6dcf7bp-2, -0x1.01d9bf3f2b631p-2,
    -0x1.97c1d1b3b7afp-3,  -0x1.2f9e393af3c9fp-3, -0x1.960cbbf788d5cp-4, -0x1.a6f9db6475fcep-5, 0x0p+0,
    0x1.338ca9f24f53dp-4,  0x1.476a9543891bap-3,  0x1.e840b4ac4e4d2p-3,  0x1.40645f0c6651cp-2,  0x1.88e9c2c1b9ff8p-2,
    0x1.ce0a44eb17bccp-2,
};
constexpr double kLog2A0 = -0x1.712b6f70a7e4dp-2, kLog2A1 = 0x1.ecabf496832ep-2, kLog2A2 = -0x1.715479ffae3dep-1,
                 kLog2A3 = 0x1.715475f35c8b8p0;

// 2^x on the 32 steps of an octave: the bits of 2^(i/32) less i << 47, so that
// adding k << 47 gives 2^(k/32) for the integer k.
constexpr uint64_t kExp2Steps[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
// 2^r - 1 ~ C0 r^3 + C1 r^2 + C2 r for |r| <= 1/64.
constexpr double kExp2C0 = 0x1.c6af84b912394p-5, kExp2C1 = 0x1.ebfce50fac4f3p-3, kExp2C2 = 0x1.62e42ff0c52d6p-1;
constexpr double kExp2Shift = 0x1.8p+52 / 32;  // rounds to a multiple of 1/32 when added

// sin and cos: the nearest quarter turn, pi/2, and the cosine and sine polynomials.
constexpr double kQuarterTurnsScaled = 0x1.45f306dc9c883p+23;  // 2/pi x 2^24
constexpr double kHalfPi = 0x1.921fb54442d18p+0;
constexpr double kC0 = 1.0, kC1 = -0x1.ffffffd0c621cp-2, kC2 = 0x1.55553e1068f19p-5, kC3 = -0x1.6c087e89a359dp-10,
                 kC4 = 0x1.99343027bf8c3p-16;
constexpr double kS1 = -0x1.555545995a603p-3, kS2 = 0x1.1107605230bc4p-7, kS3 = -0x1.994eb3774cf24p-13;

// e^x: x log2(e) 32, the cubic of 2^(r/32) - 1 and the rounding shift.
constexpr double kInvLn2Times32 = 0x1.71547652b82fep+5;
constexpr double kExpC0 = 0x1.c6af84b912394p-20, kExpC1 = 0x1.ebfce50fac4f3p-13, kExpC2 = 0x1.62e42ff0c52d6p-6;
constexpr double kExpShift = 0x1.8p+52;

// The stage of the spectrum's FFT eight floats at a time (half at least 4),
// for processors with AVX2 (FastMathWide.cpp), to be called only where
// arrayLanes() is at least 8.
void butterflyStage8(float* bins, const float* re, const float* im, int32_t half);

// Sixteen floats at a time where the processor has AVX-512: tanh (as
// tanhFloatArrayWide) and the stage of the spectrum's FFT (half at least 8).
uint32_t tanhArray16(float* v, uint32_t count);
void butterflyStage16(float* bins, const float* re, const float* im, int32_t half);

#if TUVO_X86_KERNELS

// Double lanes, and the 64-bit integers of their bit patterns.
typedef double D4 __attribute__((vector_size(32)));
typedef uint64_t L4 __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));
typedef uint64_t L8 __attribute__((vector_size(64)));

// The unsigned lanes of I, for logical shifts.
template <class I>
struct UnsignedLanes;
template <>
struct UnsignedLanes<I4> {
    typedef U4 type;
};
template <>
struct UnsignedLanes<I8> {
    typedef U8 type;
};
template <class I>
using UnsignedOf = typename UnsignedLanes<I>::type;

// The per-width helpers: a b + c rounded once; table[index] in every lane
// (double table by 32-bit index, 64-bit table by 64-bit index); whether any
// lane of a mask is set. Each is built for its width's instruction set
// wherever it is included, so no copy of one is ever baseline code.
__attribute__((target("avx2,fma"))) inline D4 fma(D4 a, D4 b, D4 c) {
    return (D4)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
}
// (The masked gathers with every lane on: the unmasked ones start from an
// undefined register, which GCC warns about.)
__attribute__((target("avx2"))) inline D4 gather(const double* table, I4 index) {
    return (D4)_mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, (__m128i)index,
                                        _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
}
__attribute__((target("avx2"))) inline L4 gather(const uint64_t* table, L4 index) {
    return (L4)_mm256_mask_i64gather_epi64(_mm256_setzero_si256(), reinterpret_cast<const long long*>(table),
                                           (__m256i)index, _mm256_set1_epi64x(-1), 8);
}
__attribute__((target("avx2"))) inline bool anyLane(L4 mask) { return _mm256_movemask_pd((__m256d)mask) != 0; }

__attribute__((target("avx512f"))) inline D8 fma(D8 a, D8 b, D8 c) {
    return (D8)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
}
__attribute__((target("avx512f"))) inline D8 gather(const double* table, I8 index) {
    return (D8)_mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xff, (__m256i)index, table, 8);
}
__attribute__((target("avx512f"))) inline L8 gather(const uint64_t* table, L8 index) {
    return (L8)_mm512_mask_i64gather_epi64(_mm512_setzero_si512(), 0xff, (__m512i)index,
                                           reinterpret_cast<const long long*>(table), 8);
}
__attribute__((target("avx512f"))) inline bool anyLane(I8 mask) { return _mm256_movemask_ps((__m256)mask) != 0; }
__attribute__((target("avx512f"))) inline bool anyLane(L8 mask) {
    return _mm512_test_epi64_mask((__m512i)mask, (__m512i)mask) != 0;
}

// Lanes widened to double or to 64-bit integers (sign-extended), each one
// instruction: GCC 12 splits __builtin_convertvector's widening into halves
// (four instructions) at both widths.
__attribute__((target("avx2"))) inline D4 toDouble(F4 x) { return (D4)_mm256_cvtps_pd((__m128)x); }
__attribute__((target("avx2"))) inline D4 toDouble(I4 x) { return (D4)_mm256_cvtepi32_pd((__m128i)x); }
__attribute__((target("avx2"))) inline L4 toWide(I4 x) { return (L4)_mm256_cvtepi32_epi64((__m128i)x); }
__attribute__((target("avx512f"))) inline D8 toDouble(F8 x) { return (D8)_mm512_cvtps_pd((__m256)x); }
__attribute__((target("avx512f"))) inline D8 toDouble(I8 x) { return (D8)_mm512_cvtepi32_pd((__m256i)x); }
__attribute__((target("avx512f"))) inline L8 toWide(I8 x) { return (L8)_mm512_cvtepi32_epi64((__m256i)x); }

// One lane: the same forms for a single value, which the compiler builds as
// scalar instructions (the one-value forms in FastMathWide.cpp).
typedef float F1 __attribute__((vector_size(4)));
typedef int32_t I1 __attribute__((vector_size(4)));
typedef uint32_t U1 __attribute__((vector_size(4)));
typedef double D1 __attribute__((vector_size(8)));
typedef uint64_t L1 __attribute__((vector_size(8)));
template <>
struct UnsignedLanes<I1> {
    typedef U1 type;
};
inline D1 fma(D1 a, D1 b, D1 c) { return D1{__builtin_fma(a[0], b[0], c[0])}; }
inline D1 gather(const double* table, I1 index) { return D1{table[index[0]]}; }
inline L1 gather(const uint64_t* table, L1 index) { return L1{table[index[0]]}; }
inline D1 toDouble(F1 x) { return D1{x[0]}; }
inline D1 toDouble(I1 x) { return D1{static_cast<double>(x[0])}; }
inline L1 toWide(I1 x) { return L1{static_cast<uint64_t>(static_cast<int64_t>(x[0]))}; }

// Each function below is one lane type's worth of values at once: F holds n
// floats, I n 32-bit integers, D n doubles, L n 64-bit integers. Every lane
// does the same operations, so the same bits at every width, one lane
// included.

template <class D>
inline D splat(double v) {
    return D{} + v;
}

// log10 of positive normal floats. The C library's method (glibc's log10f, on
// the single-precision logf of Arm's optimized-routines): x = 2^e m, log10 x =
// e log10(2) (in two parts) + ln(m) / ln 10, ln(m) from a 16-entry table of
// reciprocals c near m, ln c, and a cubic in r = m c - 1, in double. Error:
// logf's 0.818 ulp before the float steps; these are the library's results bit
// for bit (tests/FastMathTest.cpp).
template <class F, class I, class D>
inline F log10Lanes(F xf) {
    const I bits = (I)xf;
    // x = 2^e m with m in [1, 2), or in [0.5, 1) with e + 1 when e < 0
    const I e = (I)((UnsignedOf<I>)bits >> 23) - 127;
    const I negative = (I)((UnsignedOf<I>)e >> 31);
    const I mantissa = (bits & 0x007fffff) | ((0x7f - negative) << 23);
    const F ef = __builtin_convertvector(e + negative, F);
    // the mantissa's natural logarithm
    const I offset = mantissa - 0x3f330000;
    const I i = (I)((UnsignedOf<I>)offset >> (23 - 4)) & 15;
    const I k = offset >> 23;
    const I zBits = mantissa - (offset & static_cast<int32_t>(0xff800000u));
    const D z = toDouble((F)zBits);
    const double* table = &kReciprocals[0].invc;
    const D invc = gather(table, i * 2);
    const D logc = gather(table + 1, i * 2);
    const D r = fma(z, invc, splat<D>(-1.0));
    const D y0 = fma(toDouble(k), splat<D>(kLn2), logc);
    const D r2 = r * r;
    D y = fma(splat<D>(kA1), r, splat<D>(kA2));
    y = fma(splat<D>(kA0), r2, y);
    y = fma(y, r2, y0 + r);
    const F logm = __builtin_convertvector(y, F);
    // ef lo + ln(m) / ln 10, then + ef hi, in float
    const F zf = ef * 7.9034151668e-07f + 4.3429449201e-01f * logm;
    return zf + ef * 3.0102920532e-01f;
}

// log2 of positive normal floats. The C library's method (glibc's log2f, from
// Arm's optimized-routines): x = 2^k z with z near 1 (the same reduction and
// reciprocal table as log10), log2 x = k + log2 c + a cubic of r = z c - 1 in
// the library's pipelined order, in double. Error: 0.752 ulp.
template <class F, class I, class D>
inline F log2Lanes(F xf) {
    const I bits = (I)xf;
    const I offset = bits - 0x3f330000;
    const I i = (I)((UnsignedOf<I>)offset >> (23 - 4)) & 15;
    const I k = offset >> 23;
    const I zBits = bits - (offset & static_cast<int32_t>(0xff800000u));
    const D z = toDouble((F)zBits);
    const D invc = gather(&kReciprocals[0].invc, i * 2);
    const D r = fma(z, invc, splat<D>(-1.0));
    const D y0 = gather(kLog2OfC, i) + toDouble(k);
    const D r2 = r * r;
    D y = fma(splat<D>(kLog2A1), r, splat<D>(kLog2A2));
    y = fma(splat<D>(kLog2A0), r2, y);
    const D p = fma(splat<D>(kLog2A3), r, y0);
    return __builtin_convertvector(fma(y, r2, p), F);
}

// 2^(k/32) (1 + c2 r + c1 r^2 + c0 r^3), the common end of e^x and 2^y: ki
// holds k in the low bits of a rounding shift's result, r is the remainder.
template <class F, class D, class L>
inline F scaledStepsLanes(L ki, D r, double c0, double c1, double c2) {
    const D s = (D)(gather(kExp2Steps, ki & 31) + (ki << (52 - 5)));
    const D z = fma(r, splat<D>(c0), splat<D>(c1));
    const D r2 = r * r;
    D y = fma(r, splat<D>(c2), splat<D>(1.0));
    y = fma(z, r2, y);
    return __builtin_convertvector(y * s, F);
}

// e^x for |x| < 88. The C library's method (Arm's optimized-routines expf, as
// glibc): k = round(x 32 / ln 2) through a shift, r = x 32 / ln 2 - k fused,
// then 2^(k/32) from the 32-step table times a cubic in r, in double. Error:
// 0.502 ulp.
template <class F, class D, class L>
inline F expLanes(F xf) {
    const D x = toDouble(xf);
    D kd = fma(splat<D>(kInvLn2Times32), x, splat<D>(kExpShift));
    const L ki = (L)kd;
    kd -= kExpShift;
    const D r = fma(splat<D>(kInvLn2Times32), x, -kd);
    return scaledStepsLanes<F>(ki, r, kExpC0, kExpC1, kExpC2);
}

// 2^(y log2 base) for |y log2 base| < 126, given that product in double (for
// the base 10 with log2 10 as the library forms it, see FastMath.cpp). The C
// library's powf (Arm's optimized-routines, as glibc) from there: 2^(k/32)
// from the table times a cubic in the remainder. Error: 0.82 ulp.
template <class F, class D, class L>
inline F exp2Lanes(D ylogx) {
    D kd = ylogx + kExp2Shift;
    const L ki = (L)kd;
    kd -= kExp2Shift;
    return scaledStepsLanes<F>(ki, ylogx - kd, kExp2C0, kExp2C1, kExp2C2);
}

// sin, or cos where cosine is 1, of floats below 100 in magnitude. The C
// library's method (Arm's optimized-routines sinf and cosf, as glibc) for
// that range: n the nearest quarter turn (rounded through a 2^24-scaled
// product), r = x - n pi/2 fused, in double; the sine polynomial of r for even
// n (of n + 1 for the cosine) or the cosine polynomial for odd n, negated when
// bit 1 of n is set. Error: 0.561 ulp.
template <class F, class I, class D, class L>
inline F sinCosLanes(F xf, I cosine) {
    const D x = toDouble(xf);
    I n = __builtin_convertvector(x * kQuarterTurnsScaled, I);
    n = (n + 0x800000) >> 24;
    const D r = fma(-toDouble(n), splat<D>(kHalfPi), x);
    const D r2 = r * r;
    // sine: r + r^3 (S1 + ...) in the library's grouping
    const D r3 = r * r2;
    const D sinHigh = fma(r2, splat<D>(kS3), splat<D>(kS2));
    const D r5 = r3 * r2;
    const D sinLow = fma(r3, splat<D>(kS1), r);
    const D sine = fma(sinHigh, r5, sinLow);
    // cosine: C0 + C1 r^2 + C2 r^4 + (C3 + C4 r^2) r^6
    const D r4 = r2 * r2;
    const D cosLow = fma(r2, splat<D>(kC1), splat<D>(kC0));
    const D cosHigh = fma(r2, splat<D>(kC4), splat<D>(kC3));
    const D r6 = r2 * r4;
    const D cosMid = fma(r4, splat<D>(kC2), cosLow);
    const D cosine4 = fma(cosHigh, r6, cosMid);

    const I quadrant = n + cosine;
    const L odd = (L)toWide((quadrant & 1) == 1);  // all ones or 0
    const L negate = (L)toWide((quadrant & 2) >> 1) << 63;
    const D value = (D)((((L)cosine4 & odd) | ((L)sine & ~odd)) ^ negate);
    // sin(-0) is -0 (the polynomial would give +0)
    const I zeroSine = (xf == 0.0f) & (cosine == 0);
    return (F)((I) __builtin_convertvector(value, F) | (zeroSine & (I)xf & INT32_MIN));
}

// The array loops over the lane forms. Each does v[0 .. n) for the largest n
// it can, a multiple of its lanes, and returns n; the caller does the rest.

// v[i] = k.one(v[i]), a group of lanes at a time through k.lanes(x) unless
// k.special(x) says a lane needs the one-value form. (The forms are members,
// not lambdas: a lambda's body is not built for the file's instruction set.)
template <class F, class Kernel>
inline uint32_t overLanes(float* v, uint32_t count, const Kernel& k) {
    constexpr uint32_t kLanes = sizeof(F) / sizeof(float);
    uint32_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        F x;
        std::memcpy(&x, v + i, sizeof(x));
        if (k.special(x)) {
            for (uint32_t j = i; j < i + kLanes; ++j)
                v[j] = k.one(v[j]);
            continue;
        }
        x = k.lanes(x);
        std::memcpy(v + i, &x, sizeof(x));
    }
    return i;
}

// Outside the positive normals: one value at a time.
template <class F, class I, class D>
struct Log10Kernel {
    F lanes(F x) const { return log10Lanes<F, I, D>(x); }
    // positive normal: bits - 0x00800000 below 0x7f800000 - 0x00800000, unsigned
    bool special(F x) const {
        return anyLane((I)((UnsignedOf<I>)x - 0x80800000u) >= static_cast<int32_t>(0xff000000u));
    }
    float one(float x) const { return log10Float(x); }
};

// |x| >= 88, inf or NaN: the library (over- and underflow, special values).
template <class F, class I, class D, class L>
struct ExpKernel {
    F lanes(F x) const { return expLanes<F, D, L>(x); }
    bool special(F x) const { return anyLane((I)((UnsignedOf<I>)x >> 20 & 0x7ff) > 0x42a); }
    float one(float x) const { return std::exp(x); }
};

// inf, NaN or |y log2 10| >= 126: one value at a time. Zeros stay: the steps
// give exactly 1 for them, as the library does.
template <class F, class I, class D, class L>
struct Pow10Kernel {
    double log2Ten;
    F lanes(F y) const { return exp2Lanes<F, D, L>(toDouble(y) * log2Ten); }
    bool special(F y) const {
        const D magnitude = (D)((L)(toDouble(y) * log2Ten) & INT64_MAX);
        return anyLane(((I)y & 0x7f800000) == 0x7f800000) || anyLane((L)(magnitude >= 126.0));
    }
    float one(float y) const { return pow10Float(y); }
};

// Stops at the first group with an argument of 100 or more in magnitude or
// not finite (the library from there on).
template <class F, class I, class D, class L>
inline uint32_t sinCosArray(float* v, uint32_t count, const uint8_t* cosine) {
    constexpr uint32_t kLanes = sizeof(F) / sizeof(float);
    uint32_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        F x;
        std::memcpy(&x, v + i, sizeof(x));
        if (anyLane(((I)x & 0x7fffffff) >= 0x42c80000))
            break;
        I c;
        for (uint32_t j = 0; j < kLanes; ++j)
            c[j] = cosine[i + j];
        x = sinCosLanes<F, I, D, L>(x, c);
        std::memcpy(v + i, &x, sizeof(x));
    }
    return i;
}

// The lane forms four double lanes wide, for processors with AVX2 and FMA
// (FastMathWide.cpp), and eight wide, for processors with AVX-512
// (FastMathWide512.cpp, only where arrayLanes() is 16): the array loops above.
uint32_t log10Array4(float* v, uint32_t count);
uint32_t expArray4(float* v, uint32_t count);
uint32_t pow10Array4(float* v, uint32_t count, double log2Ten);
uint32_t sinCosArray4(float* v, uint32_t count, const uint8_t* cosine);
uint32_t log10Array8(float* v, uint32_t count);
uint32_t expArray8(float* v, uint32_t count);
uint32_t pow10Array8(float* v, uint32_t count, double log2Ten);
uint32_t sinCosArray8(float* v, uint32_t count, const uint8_t* cosine);

// One value through the one-lane forms, built for FMA (FastMathWide.cpp), for
// the arguments the lane forms take: positive normals for the logarithms,
// |x| < 88 for e^x, |x| < 126 for 2^x, |x| < 100 for sin and cos (cosine 1).
float log10One(float x);
float log2One(float x);
float expOne(float x);
float exp2One(double x);
float sinCosOne(float x, int32_t cosine);

#endif

}  // namespace fastmath
}  // namespace tuvo
