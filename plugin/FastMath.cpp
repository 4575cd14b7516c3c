#include "FastMath.hpp"
#include "FastMathKernels.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

// Every fused multiply-add below is written out; the compiler must not form
// others (clang would by default, inside the functions built for FMA).
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace tuvo {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

using namespace fastmath;

// A positive normal float (as bits) as 2^k z with z in [0x3f330000, 2 x
// 0x3f330000) as float bits, and the table subinterval i of z.
struct TableReduction {
    uint32_t i;
    int32_t k;
    double z;
};
inline TableReduction reduceForTable(uint32_t bits) {
    const uint32_t offset = bits - 0x3f330000u;
    const uint32_t zBits = bits - (offset & 0xff800000u);
    float zf;
    std::memcpy(&zf, &zBits, sizeof(zf));
    return {(offset >> (23 - 4)) % 16, static_cast<int32_t>(offset) >> 23, zf};
}

// Natural logarithm of a mantissa m in [0.5, 2) given as float bits.
__attribute__((target("fma"))) inline float logMantissa(uint32_t bits) {
    if (bits == 0x3f800000u)
        return 0.0f;
    const auto [i, k, z] = reduceForTable(bits);
    const double r = __builtin_fma(z, kReciprocals[i].invc, -1.0);
    const double y0 = __builtin_fma(static_cast<double>(k), kLn2, kReciprocals[i].logc);
    const double r2 = r * r;
    double y = __builtin_fma(kA1, r, kA2);
    y = __builtin_fma(kA0, r2, y);
    y = __builtin_fma(y, r2, y0 + r);
    return static_cast<float>(y);
}

__attribute__((target("fma"))) float log10WithFma(float x) {
    constexpr float kInvLn10 = 4.3429449201e-01f;
    constexpr float kLog10Of2Hi = 3.0102920532e-01f;  // upper bits of log10(2)
    constexpr float kLog10Of2Lo = 7.9034151668e-07f;  // log10(2) - kLog10Of2Hi
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    if (bits - 0x00800000u >= 0x7f800000u - 0x00800000u)  // zero, subnormal, negative, inf, NaN
        return std::log10(x);
    // x = 2^e m with m in [1, 2), or in [0.5, 1) with e + 1 when e < 0.
    const int32_t e = static_cast<int32_t>(bits >> 23) - 127;
    const uint32_t negative = static_cast<uint32_t>(e) >> 31;
    const uint32_t mantissa = (bits & 0x007fffffu) | ((0x7fu - negative) << 23);
    const float ef = static_cast<float>(e + static_cast<int32_t>(negative));
    const float z = ef * kLog10Of2Lo + kInvLn10 * logMantissa(mantissa);
    return z + ef * kLog10Of2Hi;
}

// log2 of the table's reciprocals' inverses (log2 c) and the cubic of
// log1p(r)/ln 2, evaluated in the library's pipelined order.
constexpr double kLog2OfC[16] = {
    -0x1.efec65b963019p-2, -0x1.b0b6832d4fca4p-2, -0x1.7418b0a1fb77bp-2, -0x1.39de91a6dcf7bp-2,
    -0x1.01d9bf3f2b631p-2, -0x1.97c1d1b3b7afp-3,  -0x1.2f9e393af3c9fp-3, -0x1.960cbbf788d5cp-4,
    -0x1.a6f9db6475fcep-5, 0x0p+0,                0x1.338ca9f24f53dp-4,  0x1.476a9543891bap-3,
    0x1.e840b4ac4e4d2p-3,  0x1.40645f0c6651cp-2,  0x1.88e9c2c1b9ff8p-2,  0x1.ce0a44eb17bccp-2,
};
constexpr double kLog2A0 = -0x1.712b6f70a7e4dp-2, kLog2A1 = 0x1.ecabf496832ep-2, kLog2A2 = -0x1.715479ffae3dep-1,
                 kLog2A3 = 0x1.715475f35c8b8p0;

__attribute__((target("fma"))) float log2WithFma(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    if (bits - 0x00800000u >= 0x7f800000u - 0x00800000u)  // zero, subnormal, negative, inf, NaN
        return std::log2(x);
    if (bits == 0x3f800000u)
        return 0.0f;
    const auto [i, k, z] = reduceForTable(bits);
    const double r = __builtin_fma(z, kReciprocals[i].invc, -1.0);
    const double y0 = kLog2OfC[i] + static_cast<double>(k);
    const double r2 = r * r;
    double y = __builtin_fma(kLog2A1, r, kLog2A2);
    y = __builtin_fma(kLog2A0, r2, y);
    const double p = __builtin_fma(kLog2A3, r, y0);
    return static_cast<float>(__builtin_fma(y, r2, p));
}

// 2^(k/32) (1 + c2 r + c1 r^2 + c0 r^3) as the library's exponentials finish:
// ki holds k in the low bits of a rounding shift's result, r is the remainder.
__attribute__((target("fma"))) inline float scaledSteps(uint64_t ki, double r, double c0, double c1, double c2) {
    const uint64_t t = kExp2Steps[ki % 32] + (ki << (52 - 5));
    double s;
    std::memcpy(&s, &t, sizeof(s));
    const double z = __builtin_fma(c0, r, c1);
    const double r2 = r * r;
    double y = __builtin_fma(c2, r, 1.0);
    y = __builtin_fma(z, r2, y);
    return static_cast<float>(y * s);
}

// e^x, one value as the array form below takes four.
__attribute__((target("fma"))) float expWithFma(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    if (((bits >> 20) & 0x7ffu) > 0x42au)  // |x| >= 88, inf or NaN: the library
        return std::exp(x);
    const double xd = x;
    double kd = __builtin_fma(kInvLn2Times32, xd, kExpShift);
    uint64_t ki;
    std::memcpy(&ki, &kd, sizeof(ki));
    kd -= kExpShift;
    return scaledSteps(ki, __builtin_fma(kInvLn2Times32, xd, -kd), kExpC0, kExpC1, kExpC2);
}

// log2(10) as the library's power function forms it for the base 10: 10 = 2^3 x 1.25,
// log2(1.25) from the reciprocal of its subinterval (table entry 13) and a degree-5
// polynomial in r = 1.25 c - 1.
__attribute__((target("fma"))) double log2OfTen() {
    const double invc = 0x1.9c2d163a1aa2dp-1, logc = 0x1.40645f0c6651cp-2;
    const double a0 = 0x1.27616c9496e0bp-2, a1 = -0x1.71969a075c67ap-2, a2 = 0x1.ec70a6ca7baddp-2,
                 a3 = -0x1.7154748bef6c8p-1, a4 = 0x1.71547652ab82bp0;
    const double r = __builtin_fma(1.25, invc, -1.0);
    const double y0 = logc + 3.0;
    const double r2 = r * r;
    const double y = __builtin_fma(a0, r, a1);
    const double p = __builtin_fma(a2, r, a3);
    const double r4 = r2 * r2;
    double q = __builtin_fma(a4, r, y0);
    q = __builtin_fma(p, r2, q);
    return __builtin_fma(y, r4, q);
}

// base^y for the bases 10 and 2 given log2 of the base as the library forms it.
__attribute__((target("fma"))) float powWithFma(float base, float y, double log2Base) {
    uint32_t bits;
    std::memcpy(&bits, &y, sizeof(bits));
    if (2 * bits - 1 >= 2u * 0x7f800000u - 1)  // zero, inf, NaN
        return std::pow(base, y);
    const double ylogx = static_cast<double>(y) * log2Base;
    uint64_t ylogxBits;
    std::memcpy(&ylogxBits, &ylogx, sizeof(ylogxBits));
    if (((ylogxBits >> 47) & 0xffff) >= (0x405f800000000000ull >> 47))  // |y log2 base| >= 126
        return std::pow(base, y);
    // 2^ylogx = 2^(k/32) 2^r
    double kd = ylogx + kExp2Shift;
    uint64_t ki;
    std::memcpy(&ki, &kd, sizeof(ki));
    kd -= kExp2Shift;
    return scaledSteps(ki, ylogx - kd, kExp2C0, kExp2C1, kExp2C2);
}

// sin and cos of floats below 100 in magnitude: the argument in double, n the
// nearest quarter turn (rounded through a 2^24-scaled product), r = x - n pi/2
// with a fused multiply-add, then the sine polynomial of r for even n (of n + 1
// for the cosine) or the cosine polynomial for odd n, negated when bit 1 of n is
// set. Four arguments at a time.

__attribute__((target("avx2,fma"))) __m128 sinCos4WithFma(__m128 xf, __m128i cosine) {
    const __m256d x = _mm256_cvtps_pd(xf);
    __m128i n = _mm256_cvttpd_epi32(_mm256_mul_pd(x, _mm256_set1_pd(kQuarterTurnsScaled)));
    n = _mm_srai_epi32(_mm_add_epi32(n, _mm_set1_epi32(0x800000)), 24);
    const __m256d r = _mm256_fnmadd_pd(_mm256_cvtepi32_pd(n), _mm256_set1_pd(kHalfPi), x);
    const __m256d r2 = _mm256_mul_pd(r, r);
    // sine: r + r^3 (S1 + ...) in the library's grouping
    const __m256d r3 = _mm256_mul_pd(r, r2);
    const __m256d sinHigh = _mm256_fmadd_pd(r2, _mm256_set1_pd(kS3), _mm256_set1_pd(kS2));
    const __m256d r5 = _mm256_mul_pd(r3, r2);
    const __m256d sinLow = _mm256_fmadd_pd(r3, _mm256_set1_pd(kS1), r);
    const __m256d sine = _mm256_fmadd_pd(sinHigh, r5, sinLow);
    // cosine: C0 + C1 r^2 + C2 r^4 + (C3 + C4 r^2) r^6
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    const __m256d cosLow = _mm256_fmadd_pd(r2, _mm256_set1_pd(kC1), _mm256_set1_pd(kC0));
    const __m256d cosHigh = _mm256_fmadd_pd(r2, _mm256_set1_pd(kC4), _mm256_set1_pd(kC3));
    const __m256d r6 = _mm256_mul_pd(r2, r4);
    const __m256d cosMid = _mm256_fmadd_pd(r4, _mm256_set1_pd(kC2), cosLow);
    const __m256d cosine4 = _mm256_fmadd_pd(cosHigh, r6, cosMid);

    const __m128i quadrant = _mm_add_epi32(n, cosine);
    const __m256d odd = _mm256_castsi256_pd(
        _mm256_cvtepi32_epi64(_mm_cmpeq_epi32(_mm_and_si128(quadrant, _mm_set1_epi32(1)), _mm_set1_epi32(1))));
    const __m256d negate = _mm256_castsi256_pd(_mm256_slli_epi64(
        _mm256_cvtepi32_epi64(_mm_srli_epi32(_mm_and_si128(quadrant, _mm_set1_epi32(2)), 1)), 63));
    const __m256d value = _mm256_xor_pd(_mm256_blendv_pd(sine, cosine4, odd), negate);
    // sin(-0) is -0 (the polynomial would give +0)
    const __m128 zeroSine = _mm_and_ps(_mm_cmpeq_ps(xf, _mm_setzero_ps()),
                                       _mm_castsi128_ps(_mm_cmpeq_epi32(cosine, _mm_setzero_si128())));
    return _mm_or_ps(_mm256_cvtpd_ps(value), _mm_and_ps(zeroSine, _mm_and_ps(xf, _mm_set1_ps(-0.0f))));
}

// sinCos4WithFma over v[0 .. count) while every argument is below 100 in
// magnitude and finite; returns how far it got (a multiple of four). Built for
// the same instruction set, so the kernel and its constants inline here.
__attribute__((target("avx2,fma"))) uint32_t sinCosArrayWithFma(float* v, uint32_t count, const uint8_t* cosine) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_loadu_ps(v + i);
        const __m128i magnitude = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7fffffff));
        if (_mm_movemask_epi8(_mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x42c80000))) != 0xffff)
            break;  // 100 or more, or not finite: the library from here on
        int32_t pattern;
        std::memcpy(&pattern, cosine + i, sizeof(pattern));
        _mm_storeu_ps(v + i, sinCos4WithFma(x, _mm_cvtepu8_epi32(_mm_cvtsi32_si128(pattern))));
    }
    return i;
}

// log10WithFma of four positive normal floats (mask of the others: lanes to
// redo one at a time).
__attribute__((target("avx2,fma"))) inline __m128 log10Four(__m128 xf) {
    const __m128i bits = _mm_castps_si128(xf);
    // x = 2^e m with m in [1, 2), or in [0.5, 1) with e + 1 when e < 0
    const __m128i e = _mm_sub_epi32(_mm_srli_epi32(bits, 23), _mm_set1_epi32(127));
    const __m128i negative = _mm_srli_epi32(e, 31);
    const __m128i mantissa = _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)),
                                          _mm_slli_epi32(_mm_sub_epi32(_mm_set1_epi32(0x7f), negative), 23));
    const __m128 ef = _mm_cvtepi32_ps(_mm_add_epi32(e, negative));
    // the mantissa's natural logarithm, as logMantissa
    const __m128i offset = _mm_sub_epi32(mantissa, _mm_set1_epi32(0x3f330000));
    const __m128i i = _mm_and_si128(_mm_srli_epi32(offset, 23 - 4), _mm_set1_epi32(15));
    const __m128i k = _mm_srai_epi32(offset, 23);
    const __m128i zBits = _mm_sub_epi32(mantissa, _mm_and_si128(offset, _mm_set1_epi32(static_cast<int32_t>(0xff800000u))));
    const __m256d z = _mm256_cvtps_pd(_mm_castsi128_ps(zBits));
    const double* table = &kReciprocals[0].invc;
    const __m128i i2 = _mm_slli_epi32(i, 1);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    const __m256d invc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, i2, all, 8);
    const __m256d logc = _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table + 1, i2, all, 8);
    const __m256d r = _mm256_fmadd_pd(z, invc, _mm256_set1_pd(-1.0));
    const __m256d y0 = _mm256_fmadd_pd(_mm256_cvtepi32_pd(k), _mm256_set1_pd(kLn2), logc);
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_fmadd_pd(_mm256_set1_pd(kA1), r, _mm256_set1_pd(kA2));
    y = _mm256_fmadd_pd(_mm256_set1_pd(kA0), r2, y);
    y = _mm256_fmadd_pd(y, r2, _mm256_add_pd(y0, r));
    const __m128 logm = _mm256_cvtpd_ps(y);
    // z = ef lo + ln(m) / ln 10, then + ef hi, in float
    const __m128 zf = _mm_add_ps(_mm_mul_ps(ef, _mm_set1_ps(7.9034151668e-07f)),
                                 _mm_mul_ps(_mm_set1_ps(4.3429449201e-01f), logm));
    return _mm_add_ps(zf, _mm_mul_ps(ef, _mm_set1_ps(3.0102920532e-01f)));
}

__attribute__((target("avx2,fma"))) void log10ArrayWithFma(float* v, uint32_t count) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_loadu_ps(v + i);
        // positive normal: bits - 0x00800000 below 0x7f800000 - 0x00800000, unsigned
        const __m128i biased = _mm_sub_epi32(_mm_castps_si128(x), _mm_set1_epi32(static_cast<int32_t>(0x80800000u)));
        const __m128i inRange = _mm_cmplt_epi32(biased, _mm_set1_epi32(static_cast<int32_t>(0xff000000u)));
        if (_mm_movemask_epi8(inRange) != 0xffff) {
            for (uint32_t j = i; j < i + 4; ++j) v[j] = log10WithFma(v[j]);
            continue;
        }
        _mm_storeu_ps(v + i, log10Four(x));
    }
    for (; i < count; ++i) v[i] = log10WithFma(v[i]);
}

// e^x as the library's variant for processors with FMA forms it: x log2(e) 32
// rounded to an integer k through a shift, r the remainder with a fused
// multiply-subtract, 2^(k/32) from the 32-step table and a cubic in r.

__attribute__((target("avx2,fma"))) void expArrayWithFma(float* v, uint32_t count) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 xf = _mm_loadu_ps(v + i);
        // |x| >= 88, inf or NaN: the library (over- and underflow, special values)
        const __m128i top = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(xf), 20), _mm_set1_epi32(0x7ff));
        if (_mm_movemask_epi8(_mm_cmpgt_epi32(top, _mm_set1_epi32(0x42a))) != 0) {
            for (uint32_t j = i; j < i + 4; ++j) v[j] = std::exp(v[j]);
            continue;
        }
        const __m256d x = _mm256_cvtps_pd(xf);
        __m256d kd = _mm256_fmadd_pd(_mm256_set1_pd(kInvLn2Times32), x, _mm256_set1_pd(kExpShift));
        const __m256i ki = _mm256_castpd_si256(kd);
        kd = _mm256_sub_pd(kd, _mm256_set1_pd(kExpShift));
        const __m256d r = _mm256_fmsub_pd(_mm256_set1_pd(kInvLn2Times32), x, kd);
        const __m256i steps =
            _mm256_mask_i64gather_epi64(_mm256_setzero_si256(), reinterpret_cast<const long long*>(kExp2Steps),
                                        _mm256_and_si256(ki, _mm256_set1_epi64x(31)), _mm256_set1_epi64x(-1), 8);
        const __m256d s = _mm256_castsi256_pd(_mm256_add_epi64(steps, _mm256_slli_epi64(ki, 52 - 5)));
        const __m256d z = _mm256_fmadd_pd(r, _mm256_set1_pd(kExpC0), _mm256_set1_pd(kExpC1));
        const __m256d r2 = _mm256_mul_pd(r, r);
        __m256d y = _mm256_fmadd_pd(r, _mm256_set1_pd(kExpC2), _mm256_set1_pd(1.0));
        y = _mm256_fmadd_pd(z, r2, y);
        _mm_storeu_ps(v + i, _mm256_cvtpd_ps(_mm256_mul_pd(y, s)));
    }
    for (; i < count; ++i) v[i] = expWithFma(v[i]);
}

__attribute__((target("avx2,fma"))) void pow10ArrayWithFma(float* v, uint32_t count, double log2Ten) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 yf = _mm_loadu_ps(v + i);
        const __m256d ylogx = _mm256_mul_pd(_mm256_cvtps_pd(yf), _mm256_set1_pd(log2Ten));
        // inf, NaN, or |y log2 10| >= 126: one at a time (the library there). Zeros
        // stay: the steps below give exactly 1 for them, as the library does.
        const __m128i exponent = _mm_and_si128(_mm_castps_si128(yf), _mm_set1_epi32(0x7f800000));
        const __m128i infOrNaN = _mm_cmpeq_epi32(exponent, _mm_set1_epi32(0x7f800000));
        const __m256d large = _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), ylogx), _mm256_set1_pd(126.0),
                                            _CMP_GE_OQ);
        if (_mm_movemask_epi8(infOrNaN) != 0 || _mm256_movemask_pd(large) != 0) {
            for (uint32_t j = i; j < i + 4; ++j) v[j] = powWithFma(10.0f, v[j], log2Ten);
            continue;
        }
        // 2^ylogx = 2^(k/32) 2^r
        __m256d kd = _mm256_add_pd(ylogx, _mm256_set1_pd(kExp2Shift));
        const __m256i ki = _mm256_castpd_si256(kd);
        kd = _mm256_sub_pd(kd, _mm256_set1_pd(kExp2Shift));
        const __m256d r = _mm256_sub_pd(ylogx, kd);
        const __m256i steps =
            _mm256_mask_i64gather_epi64(_mm256_setzero_si256(), reinterpret_cast<const long long*>(kExp2Steps),
                                        _mm256_and_si256(ki, _mm256_set1_epi64x(31)), _mm256_set1_epi64x(-1), 8);
        const __m256d s = _mm256_castsi256_pd(_mm256_add_epi64(steps, _mm256_slli_epi64(ki, 52 - 5)));
        const __m256d z = _mm256_fmadd_pd(_mm256_set1_pd(kExp2C0), r, _mm256_set1_pd(kExp2C1));
        const __m256d r2 = _mm256_mul_pd(r, r);
        __m256d e = _mm256_fmadd_pd(_mm256_set1_pd(kExp2C2), r, _mm256_set1_pd(1.0));
        e = _mm256_fmadd_pd(z, r2, e);
        _mm_storeu_ps(v + i, _mm256_cvtpd_ps(_mm256_mul_pd(e, s)));
    }
    for (; i < count; ++i) v[i] = powWithFma(10.0f, v[i], log2Ten);
}

bool detectFma() {
    // The library takes its fused multiply-add variants where both are present.
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0 && __builtin_cpu_supports("avx2") != 0;
}

// Read once when the library is loaded, never on the audio thread.
const bool kHasFma = detectFma();
const double kLog2Ten = kHasFma ? log2OfTen() : 0.0;

}  // namespace

bool processorHasAvx2AndFma() { return detectFma(); }

float log10Float(float x) { return kHasFma ? log10WithFma(x) : std::log10(x); }
float pow10Float(float y) { return kHasFma ? powWithFma(10.0f, y, kLog2Ten) : std::pow(10.0f, y); }
float expFloat(float x) { return kHasFma ? expWithFma(x) : std::exp(x); }
float pow2Float(float y) { return kHasFma ? powWithFma(2.0f, y, 1.0) : std::pow(2.0f, y); }
float log2Float(float x) { return kHasFma ? log2WithFma(x) : std::log2(x); }

namespace {

float sinCosFloat(float x, int32_t cosine) {
    if (kHasFma && std::fabs(x) < 100.0f)  // below 100 and finite: one lane of the four-lane kernel
        return _mm_cvtss_f32(sinCos4WithFma(_mm_set1_ps(x), _mm_set1_epi32(cosine)));
    return cosine != 0 ? std::cos(x) : std::sin(x);
}

}  // namespace

float sinFloat(float x) { return sinCosFloat(x, 0); }
float cosFloat(float x) { return sinCosFloat(x, 1); }

void log10FloatArray(float* v, uint32_t count) {
    if (kHasFma) {
        const uint32_t i = arrayLanes() >= 16 ? log10Array8(v, count) : 0;
        log10ArrayWithFma(v + i, count - i);
    }
    else
        for (uint32_t i = 0; i < count; ++i) v[i] = std::log10(v[i]);
}

void expFloatArray(float* v, uint32_t count) {
    if (kHasFma) {
        const uint32_t i = arrayLanes() >= 16 ? expArray8(v, count) : 0;
        expArrayWithFma(v + i, count - i);
    }
    else
        for (uint32_t i = 0; i < count; ++i) v[i] = std::exp(v[i]);
}

void pow10FloatArray(float* v, uint32_t count) {
    if (kHasFma) {
        const uint32_t i = arrayLanes() >= 16 ? pow10Array8(v, count, kLog2Ten) : 0;
        pow10ArrayWithFma(v + i, count - i, kLog2Ten);
    }
    else
        for (uint32_t i = 0; i < count; ++i) v[i] = std::pow(10.0f, v[i]);
}

void sinCosFloatArray(float* v, uint32_t count, const uint8_t* cosine) {
    uint32_t i = 0;
    if (kHasFma) {
        i = arrayLanes() >= 16 ? sinCosArray8(v, count, cosine) : 0;
        i += sinCosArrayWithFma(v + i, count - i, cosine + i);
    }
    for (; i < count; ++i)
        v[i] = cosine[i] != 0 ? std::cos(v[i]) : std::sin(v[i]);
}

#else

void log10FloatArray(float* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) v[i] = std::log10(v[i]);
}

void pow10FloatArray(float* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) v[i] = std::pow(10.0f, v[i]);
}

void expFloatArray(float* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) v[i] = std::exp(v[i]);
}

void sinCosFloatArray(float* v, uint32_t count, const uint8_t* cosine) {
    for (uint32_t i = 0; i < count; ++i)
        v[i] = cosine[i] != 0 ? std::cos(v[i]) : std::sin(v[i]);
}

bool processorHasAvx2AndFma() { return false; }

float log10Float(float x) { return std::log10(x); }
float pow10Float(float y) { return std::pow(10.0f, y); }
float expFloat(float x) { return std::exp(x); }
float pow2Float(float y) { return std::pow(2.0f, y); }
float log2Float(float x) { return std::log2(x); }
float sinFloat(float x) { return std::sin(x); }
float cosFloat(float x) { return std::cos(x); }

#endif

}  // namespace tuvo
