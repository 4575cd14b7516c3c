// Array kernels sixteen float or eight double lanes at a time, for processors
// with AVX-512: the same operations as the four-lane forms of FastMath.cpp and
// the lane form of tanh, so the same bits. Everything in this file is built for
// AVX-512 and runs only after the processor was checked (arrayLanes() is 16).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#pragma GCC target("avx512f,avx512vl,avx512bw,avx512dq,fma")
#endif

#include "Butterflies.hpp"
#include "FastMath.hpp"
#include "FastMathKernels.hpp"

#include <cmath>
#include <cstring>

// Every fused multiply-add below is written out; the compiler must not form
// others (clang would by default).
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace tuvo {
namespace fastmath {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

// Works through whole groups of sixteen and returns how many values it did: count = 35 gives 32
// and leaves v[32] to v[34] untouched, and a count below 16 gives 0.
uint32_t tanhArray16(float* v, uint32_t count) {
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16) {
        F16 x;
        __builtin_memcpy(&x, v + i, sizeof(x));
        // The lambda answers whether any lane of a mask is set: testing the mask against itself
        // yields one bit for each non-zero lane.
        x = tanhLanesChecked<F16, I16, U16>(x, [](I16 mask) { return _mm512_test_epi32_mask((__m512i)mask, (__m512i)mask) != 0; });
        __builtin_memcpy(v + i, &x, sizeof(x));
    }
    return i;
}

void butterflyStage16(float* bins, const float* re, const float* im, int32_t half) {
    butterflyStage<F16, I16>(bins, re, im, half);
}

namespace {

inline __m512d broadcast(double v) { return _mm512_set1_pd(v); }
inline __m256i broadcast32(int32_t v) { return _mm256_set1_epi32(v); }

// sin or cos of eight floats below 100 in magnitude, as the four-lane kernel.
inline __m256 sinCos8(__m256 xf, __m256i cosine) {
    const __m512d x = _mm512_cvtps_pd(xf);
    // Quarter turns in fixed point with 24 fraction bits. Below 100 in magnitude the product stays
    // under about 1.07e9 and fits an int32; sinCosArray8 keeps larger arguments out.
    __m256i n = _mm512_cvttpd_epi32(_mm512_mul_pd(x, broadcast(kQuarterTurnsScaled)));
    // Adding a half and shifting arithmetically rounds to the nearest quarter turn for both signs:
    // x = 2 is 1.273 quarter turns and gives n = 1, x = -2 gives n = -1.
    n = _mm256_srai_epi32(_mm256_add_epi32(n, broadcast32(0x800000)), 24);
    // Fused, so n * pi/2 is subtracted with a single rounding. r ends within about pi/4 of zero;
    // for x = 2 it is 0.4292.
    const __m512d r = _mm512_fnmadd_pd(_mm512_cvtepi32_pd(n), broadcast(kHalfPi), x);
    const __m512d r2 = _mm512_mul_pd(r, r);
    const __m512d r3 = _mm512_mul_pd(r, r2);
    // The grouping of the terms decides how each step rounds, so regrouping either polynomial
    // would change bits against the four-lane form.
    const __m512d sinHigh = _mm512_fmadd_pd(r2, broadcast(kS3), broadcast(kS2));
    const __m512d r5 = _mm512_mul_pd(r3, r2);
    const __m512d sinLow = _mm512_fmadd_pd(r3, broadcast(kS1), r);
    const __m512d sine = _mm512_fmadd_pd(sinHigh, r5, sinLow);
    const __m512d r4 = _mm512_mul_pd(r2, r2);
    const __m512d cosLow = _mm512_fmadd_pd(r2, broadcast(kC1), broadcast(kC0));
    const __m512d cosHigh = _mm512_fmadd_pd(r2, broadcast(kC4), broadcast(kC3));
    const __m512d r6 = _mm512_mul_pd(r2, r4);
    const __m512d cosMid = _mm512_fmadd_pd(r4, broadcast(kC2), cosLow);
    const __m512d cosine8 = _mm512_fmadd_pd(cosHigh, r6, cosMid);

    // cos x = sin(x + pi/2), so a cosine flag of 1 just moves one quarter turn on. For x = 2, flag
    // 0 gives quadrant 1 and +cos(0.4292) = 0.909; flag 1 gives quadrant 2 and -sin(0.4292) =
    // -0.416.
    const __m256i quadrant = _mm256_add_epi32(n, cosine);
    const __mmask8 odd = _mm256_test_epi32_mask(quadrant, broadcast32(1));
    // Bit 1 of the quadrant marks the negative half turn; it is moved to bit 63, the sign of the
    // double, for the XOR. Two's complement makes this hold for negative quadrants too.
    const __m512d negate = _mm512_castsi512_pd(
        _mm512_slli_epi64(_mm512_cvtepi32_epi64(_mm256_srli_epi32(_mm256_and_si256(quadrant, broadcast32(2)), 1)), 63));
    const __m512d value = _mm512_xor_pd(_mm512_mask_blend_pd(odd, sine, cosine8), negate);
    // sin(-0) is -0 (the polynomial would give +0)
    const __m256 zeroSine = _mm256_and_ps(_mm256_cmp_ps(xf, _mm256_setzero_ps(), _CMP_EQ_OQ),
                                          _mm256_castsi256_ps(_mm256_cmpeq_epi32(cosine, _mm256_setzero_si256())));
    return _mm256_or_ps(_mm512_cvtpd_ps(value), _mm256_and_ps(zeroSine, _mm256_and_ps(xf, _mm256_set1_ps(-0.0f))));
}

// log10 of eight positive normal floats, as the four-lane kernel.
inline __m256 log10Eight(__m256 xf) {
    const __m256i bits = _mm256_castps_si256(xf);
    const __m256i e = _mm256_sub_epi32(_mm256_srli_epi32(bits, 23), broadcast32(127));
    const __m256i negative = _mm256_srli_epi32(e, 31);
    // Splits x into 2^ef * m, with m in [1, 2) for x >= 1 and in [0.5, 1) below. Just under 1 this
    // keeps ef at 0, so no large terms cancel: 0.99 gives ef = 0, m = 0.99, and 0.25 gives ef =
    // -1, m = 0.5.
    const __m256i mantissa = _mm256_or_si256(_mm256_and_si256(bits, broadcast32(0x007fffff)),
                                             _mm256_slli_epi32(_mm256_sub_epi32(broadcast32(0x7f), negative), 23));
    const __m256 ef = _mm256_cvtepi32_ps(_mm256_add_epi32(e, negative));
    // Splits m again into 2^k * z, with z in the table's range and i its subinterval. For m = 1.5:
    // k = 1, z = 0.75, i = 1.
    const __m256i offset = _mm256_sub_epi32(mantissa, broadcast32(0x3f330000));
    const __m256i i = _mm256_and_si256(_mm256_srli_epi32(offset, 23 - 4), broadcast32(15));
    const __m256i k = _mm256_srai_epi32(offset, 23);
    const __m256i zBits =
        _mm256_sub_epi32(mantissa, _mm256_and_si256(offset, broadcast32(static_cast<int32_t>(0xff800000u))));
    const __m512d z = _mm512_cvtps_pd(_mm256_castsi256_ps(zBits));
    const double* table = &kReciprocals[0].invc;
    // A table row is two doubles, so invc sits at 2i and logc at 2i + 1.
    const __m256i i2 = _mm256_slli_epi32(i, 1);
    const __m512d invc = _mm512_i32gather_pd(i2, table, 8);
    const __m512d logc = _mm512_i32gather_pd(i2, table + 1, 8);
    // ln m = k ln2 + logc + log1p(r). For m = 1.5, r = 0.0052 and the sum is 0.6931 - 0.2929 +
    // 0.0052, about 0.4055.
    const __m512d r = _mm512_fmadd_pd(z, invc, broadcast(-1.0));
    const __m512d y0 = _mm512_fmadd_pd(_mm512_cvtepi32_pd(k), broadcast(kLn2), logc);
    const __m512d r2 = _mm512_mul_pd(r, r);
    __m512d y = _mm512_fmadd_pd(broadcast(kA1), r, broadcast(kA2));
    y = _mm512_fmadd_pd(broadcast(kA0), r2, y);
    y = _mm512_fmadd_pd(y, r2, _mm512_add_pd(y0, r));
    const __m256 logm = _mm512_cvtpd_ps(y);
    // log10(2) is split into a large and a small part. The small product joins the scaled
    // logarithm first and the large one comes last; another order would round differently.
    const __m256 zf = _mm256_add_ps(_mm256_mul_ps(ef, _mm256_set1_ps(7.9034151668e-07f)),
                                    _mm256_mul_ps(_mm256_set1_ps(4.3429449201e-01f), logm));
    return _mm256_add_ps(zf, _mm256_mul_ps(ef, _mm256_set1_ps(3.0102920532e-01f)));
}

// 2^(k/32) 2^r for eight doubles, from the 32-step table and the cubic.
inline __m512d scaledSteps(__m512d kdShifted) {
    // After the rounding shift the low mantissa bits hold k. Its low five bits pick the step, and
    // k << 47 carries the rest into the exponent: k = 33 takes entry 1 and gives 2^(33/32). Bits
    // above the low 17 fall off the top.
    return _mm512_castsi512_pd(_mm512_add_epi64(
        _mm512_i64gather_epi64(_mm512_and_si512(_mm512_castpd_si512(kdShifted), _mm512_set1_epi64(31)),
                               reinterpret_cast<const long long*>(kExp2Steps), 8),
        _mm512_slli_epi64(_mm512_castpd_si512(kdShifted), 52 - 5)));
}

}  // namespace

uint32_t sinCosArray8(float* v, uint32_t count, const uint8_t* cosine) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 x = _mm256_loadu_ps(v + i);
        const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(x), broadcast32(0x7fffffff));
        // With the sign bit cleared, float bits order like integers, so one signed compare against
        // the bits of 100.0f also catches infinities and NaN.
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(broadcast32(0x42c80000), magnitude)) != -1)
            break;  // 100 or more, or not finite
        // Reads exactly eight flag bytes, one for each float, and widens them so that they can be
        // added to the quadrants.
        const __m256i pattern = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cosine + i)));
        _mm256_storeu_ps(v + i, sinCos8(x, pattern));
    }
    return i;
}

uint32_t log10Array8(float* v, uint32_t count) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 x = _mm256_loadu_ps(v + i);
        // positive normal: bits - 0x00800000 below 0x7f800000 - 0x00800000, unsigned
        const __m256i biased =
            _mm256_sub_epi32(_mm256_castps_si256(x), broadcast32(static_cast<int32_t>(0x80800000u)));
        // Subtracting 0x80800000 also flips the top bit, which turns the signed compare into an
        // unsigned one. Zero, subnormals, negatives, infinities and NaN all fail it.
        const __m256i inRange = _mm256_cmpgt_epi32(broadcast32(static_cast<int32_t>(0xff000000u)), biased);
        if (_mm256_movemask_epi8(inRange) != -1) {
            // One lane out of range sends its whole group through the scalar function; i still
            // advances, so the returned count covers these values too.
            for (uint32_t j = i; j < i + 8; ++j) v[j] = log10Float(v[j]);
            continue;
        }
        _mm256_storeu_ps(v + i, log10Eight(x));
    }
    return i;
}

uint32_t expArray8(float* v, uint32_t count) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 xf = _mm256_loadu_ps(v + i);
        // |x| >= 88, inf or NaN: the library
        const __m256i top = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(xf), 20), broadcast32(0x7ff));
        // The shift and mask drop the sign, so both ends are tested at once: 88.0f has top bits
        // 0x42b, just over the limit.
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(top, broadcast32(0x42a))) != 0) {
            for (uint32_t j = i; j < i + 8; ++j) v[j] = std::exp(v[j]);
            continue;
        }
        const __m512d x = _mm512_cvtps_pd(xf);
        // Adding the shift rounds 32 x / ln2 to the integer k and leaves k in the low bits, which
        // scaledSteps must read before the shift is taken off. For x = 1, 46.17 gives k = 46 and r
        // = 0.17.
        __m512d kd = _mm512_fmadd_pd(broadcast(kInvLn2Times32), x, broadcast(kExpShift));
        const __m512d s = scaledSteps(kd);
        kd = _mm512_sub_pd(kd, broadcast(kExpShift));
        // Fused, so the product is not rounded before kd is subtracted and r keeps its low bits.
        const __m512d r = _mm512_fmsub_pd(broadcast(kInvLn2Times32), x, kd);
        const __m512d z = _mm512_fmadd_pd(r, broadcast(kExpC0), broadcast(kExpC1));
        const __m512d r2 = _mm512_mul_pd(r, r);
        __m512d y = _mm512_fmadd_pd(r, broadcast(kExpC2), broadcast(1.0));
        y = _mm512_fmadd_pd(z, r2, y);
        _mm256_storeu_ps(v + i, _mm512_cvtpd_ps(_mm512_mul_pd(y, s)));
    }
    return i;
}

uint32_t pow10Array8(float* v, uint32_t count, double log2Ten) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 yf = _mm256_loadu_ps(v + i);
        // 10^y = 2^(y log2 10), formed in double; the kernel relies on the caller for that
        // constant.
        const __m512d ylogx = _mm512_mul_pd(_mm512_cvtps_pd(yf), broadcast(log2Ten));
        // inf, NaN, or |y log2 10| >= 126: one at a time. Zeros stay (exactly 1).
        const __m256i exponent = _mm256_and_si256(_mm256_castps_si256(yf), broadcast32(0x7f800000));
        const __m256i infOrNaN = _mm256_cmpeq_epi32(exponent, broadcast32(0x7f800000));
        // The andnot clears the sign. The ordered compare is false for NaN, which is why infOrNaN
        // is tested separately.
        const __mmask8 large =
            _mm512_cmp_pd_mask(_mm512_andnot_pd(broadcast(-0.0), ylogx), broadcast(126.0), _CMP_GE_OQ);
        if (_mm256_movemask_epi8(infOrNaN) != 0 || large != 0) {
            for (uint32_t j = i; j < i + 8; ++j) v[j] = pow10Float(v[j]);
            continue;
        }
        // This shift rounds to a multiple of 1/32. For y = 0.5, 1.66096 becomes 53/32 with r =
        // 0.0047, and 2^(53/32) * 2^r = 3.1623.
        __m512d kd = _mm512_add_pd(ylogx, broadcast(kExp2Shift));
        const __m512d s = scaledSteps(kd);
        kd = _mm512_sub_pd(kd, broadcast(kExp2Shift));
        const __m512d r = _mm512_sub_pd(ylogx, kd);
        const __m512d z = _mm512_fmadd_pd(broadcast(kExp2C0), r, broadcast(kExp2C1));
        const __m512d r2 = _mm512_mul_pd(r, r);
        __m512d e = _mm512_fmadd_pd(broadcast(kExp2C2), r, broadcast(1.0));
        e = _mm512_fmadd_pd(z, r2, e);
        _mm256_storeu_ps(v + i, _mm512_cvtpd_ps(_mm512_mul_pd(e, s)));
    }
    return i;
}

#else

// Returning 0 tells the caller that nothing was done, so the narrower forms take the whole array.
uint32_t tanhArray16(float*, uint32_t) { return 0; }
// With no count to return, this one cannot report that it left bins unchanged; callers must keep
// to the arrayLanes() condition.
void butterflyStage16(float*, const float*, const float*, int32_t) {}
uint32_t log10Array8(float*, uint32_t) { return 0; }
uint32_t expArray8(float*, uint32_t) { return 0; }
uint32_t pow10Array8(float*, uint32_t, double) { return 0; }
uint32_t sinCosArray8(float*, uint32_t, const uint8_t*) { return 0; }

#endif

}  // namespace fastmath
}  // namespace tuvo
