// Replacements for library transcendentals on the per-sample path. Each one
// agrees with the float library function to within about one unit in the last
// place (tests/FastMathTest.cpp sweeps them against the plain forms) and is
// cheaper because it is inlined and avoids the library's general-purpose paths.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace tuvo {

// tanh of a float, evaluated in double and rounded once: tanh|x| = m / (m + 2)
// with m = e^(2|x|) - 1. The exponential is split as 2^k e^r with |r| <= ln2/2;
// e^r - 1 comes from its Taylor series to r^11 (relative error below 1e-14), and
// m = 2^k (e^r - 1) + (2^k - 1) keeps full precision for small x, where k = 0.
// Inlined, this costs fewer instructions than the library's tanhf and rounds
// correctly over the tested range. Above 9.1 the float result is exactly +-1.
inline float fastTanh(float x) {
    const float ax = std::fabs(x);
    if (!(ax <= 9.1f))
        return ax > 9.1f ? std::copysign(1.0f, x) : x;  // +-1 beyond 9.1, NaN passes through
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2 = 0.6931471805599453;
    const double y = 2.0 * static_cast<double>(ax);
    const int32_t k = static_cast<int32_t>(y * kLog2e + 0.5);  // nearest integer, 0 .. 26
    const double r = y - static_cast<double>(k) * kLn2;
    // e^r - 1 = r (1 + r/2 (1 + r/3 (1 + ... (1 + r/11))))
    double p = 1.0 + r * (1.0 / 11.0);
    p = 1.0 + r * (1.0 / 10.0) * p;
    p = 1.0 + r * (1.0 / 9.0) * p;
    p = 1.0 + r * (1.0 / 8.0) * p;
    p = 1.0 + r * (1.0 / 7.0) * p;
    p = 1.0 + r * (1.0 / 6.0) * p;
    p = 1.0 + r * (1.0 / 5.0) * p;
    p = 1.0 + r * (1.0 / 4.0) * p;
    p = 1.0 + r * (1.0 / 3.0) * p;
    p = 1.0 + r * 0.5 * p;
    const double em1 = r * p;
    const uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
    double scale;  // 2^k, exact
    std::memcpy(&scale, &bits, sizeof(scale));
    const double m = scale * em1 + (scale - 1.0);
    return std::copysign(static_cast<float>(m / (m + 2.0)), x);
}

}  // namespace tuvo
