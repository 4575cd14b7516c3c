// Inside the array kernels: their tables and polynomial constants, shared by
// the forms four double lanes wide (FastMath.cpp) and eight wide
// (FastMathWide512.cpp), and the wide forms' entry points.
#pragma once

#include <cstdint>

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

// The same stage eight floats at a time (half at least 4), for processors with
// AVX2 (FastMathWide.cpp), to be called only where arrayLanes() is at least 8.
void butterflyStage8(float* bins, const float* re, const float* im, int32_t half);

// Forms for processors with AVX-512 (FastMathWide512.cpp), to be called only
// where arrayLanes() is 16. Each does v[0 .. n) for the largest n it can, a
// multiple of its lanes (sixteen floats or eight doubles), and returns n; the
// caller does the rest with the narrower forms.
uint32_t tanhArray16(float* v, uint32_t count);
uint32_t log10Array8(float* v, uint32_t count);
uint32_t expArray8(float* v, uint32_t count);
uint32_t pow10Array8(float* v, uint32_t count, double log2Ten);
// One stage of the spectrum's FFT, butterflyStage sixteen floats at a time
// (half at least 8).
void butterflyStage16(float* bins, const float* re, const float* im, int32_t half);
// Stops at the first group with an argument of 100 or more in
// magnitude or not finite.
uint32_t sinCosArray8(float* v, uint32_t count, const uint8_t* cosine);

}  // namespace fastmath
}  // namespace tuvo
