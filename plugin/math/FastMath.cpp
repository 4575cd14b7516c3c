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
    -0x1.efec65b963019p-2, -0x1.b0b6832d4fca4p-2, -0x1.7418b0a1fb77bp-2, -0x1.39de91a6dcf7bp-2, -0x1.01d9bf3f2b631p-2,
    -0x1.97c1d1b3b7afp-3,  -0x1.2f9e393af3c9fp-3, -0x1.960cbbf788d5cp-4, -0x1.a6f9db6475fcep-5, 0x0p+0,
    0x1.338ca9f24f53dp-4,  0x1.476a9543891bap-3,  0x1.e840b4ac4e4d2p-3,  0x1.40645f0c6651cp-2,  0x1.88e9c2c1b9ff8p-2,
    0x1.ce0a44eb17bccp-2,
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
    if (kHasFma && std::fabs(x) < 100.0f)  // below 100 and finite: one lane of the four-lane form
        return sinCosOne(x, cosine);
    return cosine != 0 ? std::cos(x) : std::sin(x);
}

}  // namespace

float sinFloat(float x) { return sinCosFloat(x, 0); }
float cosFloat(float x) { return sinCosFloat(x, 1); }

// The widest lane forms first, then four lanes, then one value at a time (the
// library calls themselves where the processor has no FMA).
void log10FloatArray(float* v, uint32_t count) {
    uint32_t i = 0;
    if (kHasFma) {
        i = arrayLanes() >= 16 ? log10Array8(v, count) : 0;
        i += log10Array4(v + i, count - i);
    }
    for (; i < count; ++i)
        v[i] = log10Float(v[i]);
}

void expFloatArray(float* v, uint32_t count) {
    uint32_t i = 0;
    if (kHasFma) {
        i = arrayLanes() >= 16 ? expArray8(v, count) : 0;
        i += expArray4(v + i, count - i);
    }
    for (; i < count; ++i)
        v[i] = expFloat(v[i]);
}

void pow10FloatArray(float* v, uint32_t count) {
    uint32_t i = 0;
    if (kHasFma) {
        i = arrayLanes() >= 16 ? pow10Array8(v, count, kLog2Ten) : 0;
        i += pow10Array4(v + i, count - i, kLog2Ten);
    }
    for (; i < count; ++i)
        v[i] = pow10Float(v[i]);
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
