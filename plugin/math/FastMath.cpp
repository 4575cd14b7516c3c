#include "FastMath.hpp"
#include "FastMathKernels.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>

// Every fused multiply-add below is written out; the compiler must not form
// others (clang would by default, inside the functions built for FMA).
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

namespace tuvo {

#if TUVO_X86_KERNELS

namespace {

using namespace fastmath;

// The one-value forms: the lane forms at one lane (FastMathWide.cpp), after the
// arguments they do not take went to the library.

float log10WithFma(float x) {
    const uint32_t bits = bitsOf(x);
    if (bits - 0x00800000u >= 0x7f800000u - 0x00800000u)  // zero, subnormal, negative, inf, NaN
        return std::log10(x);
    return log10One(x);
}

float log2WithFma(float x) {
    const uint32_t bits = bitsOf(x);
    if (bits - 0x00800000u >= 0x7f800000u - 0x00800000u)  // zero, subnormal, negative, inf, NaN
        return std::log2(x);
    return log2One(x);
}

float expWithFma(float x) {
    if (((bitsOf(x) >> 20) & 0x7ffu) > 0x42au)  // |x| >= 88, inf or NaN: the library
        return std::exp(x);
    return expOne(x);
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
float powWithFma(float base, float y, double log2Base) {
    const uint32_t bits = bitsOf(y);
    if (2 * bits - 1 >= 2u * 0x7f800000u - 1)  // zero, inf, NaN
        return std::pow(base, y);
    const double ylogx = static_cast<double>(y) * log2Base;
    uint64_t ylogxBits;
    std::memcpy(&ylogxBits, &ylogx, sizeof(ylogxBits));
    if (((ylogxBits >> 47) & 0xffff) >= (0x405f800000000000ull >> 47))  // |y log2 base| >= 126
        return std::pow(base, y);
    return exp2One(ylogx);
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
    if (kHasFma && std::fabs(x) < 100.0f)  // below 100 and finite: the one-lane form
        return sinCosOne(x, cosine);
    return cosine != 0 ? std::cos(x) : std::sin(x);
}

}  // namespace

float sinFloat(float x) { return sinCosFloat(x, 0); }
float cosFloat(float x) { return sinCosFloat(x, 1); }

// The widest lane forms first, then four lanes, then one value at a time (the
// library calls themselves where the processor has no FMA).
template <class Eight, class Four, class One>
inline void overArray(float* v, uint32_t count, Eight eight, Four four, One one) {
    uint32_t i = 0;
    if (kHasFma) {
        i = arrayLanes() >= 16 ? eight(v, count) : 0;
        i += four(v + i, count - i);
    }
    for (; i < count; ++i)
        v[i] = one(v[i]);
}

void log10FloatArray(float* v, uint32_t count) { overArray(v, count, log10Array8, log10Array4, log10Float); }
void expFloatArray(float* v, uint32_t count) { overArray(v, count, expArray8, expArray4, expFloat); }
void pow10FloatArray(float* v, uint32_t count) {
    overArray(
        v, count, [](float* a, uint32_t n) { return pow10Array8(a, n, kLog2Ten); },
        [](float* a, uint32_t n) { return pow10Array4(a, n, kLog2Ten); }, pow10Float);
}

void sinCosFloatArray(float* v, uint32_t count, const uint8_t* cosine) {
    uint32_t i = 0;
    if (kHasFma) {
        i = arrayLanes() >= 16 ? sinCosArray8(v, count, cosine) : 0;
        i += sinCosArray4(v + i, count - i, cosine + i);
    }
    for (; i < count; ++i)
        v[i] = cosine[i] != 0 ? std::cos(v[i]) : std::sin(v[i]);
}

#else

void log10FloatArray(float* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        v[i] = std::log10(v[i]);
}

void pow10FloatArray(float* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        v[i] = std::pow(10.0f, v[i]);
}

void expFloatArray(float* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        v[i] = std::exp(v[i]);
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
