#include "DspMath.hpp"
#include "FastMath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

using namespace tuvo;

namespace {

// Position of a float on the ordered line of floats: adjacent floats differ by 1.
int64_t floatOrder(float f) {
    int32_t i;
    std::memcpy(&i, &f, sizeof(i));
    return i < 0 ? -static_cast<int64_t>(i & 0x7fffffff) : i;
}

int64_t ulpDistance(float a, float b) { return std::llabs(floatOrder(a) - floatOrder(b)); }

}  // namespace

// Dense sweep of every magnitude up to 11 (beyond the +-1 cutoff), both signs:
// at most 2 ulp from the library tanhf and at most 1 ulp from tanh in double rounded
// to float.
TEST(FastMath, TanhAgreesWithLibraryOverDenseSweep) {
    int64_t worstLibrary = 0, worstExact = 0;
    float atLibrary = 0.0f, atExact = 0.0f;
    for (uint32_t bits = 0; bits < 0x41300000u; bits += 211) {
        float magnitude;
        std::memcpy(&magnitude, &bits, sizeof(magnitude));
        for (const float x : {magnitude, -magnitude}) {
            const float fast = fastTanh(x);
            const int64_t library = ulpDistance(fast, std::tanh(x));
            const int64_t exact = ulpDistance(fast, static_cast<float>(std::tanh(static_cast<double>(x))));
            if (library > worstLibrary) {
                worstLibrary = library;
                atLibrary = x;
            }
            if (exact > worstExact) {
                worstExact = exact;
                atExact = x;
            }
        }
    }
    EXPECT_LE(worstLibrary, 2) << "at " << atLibrary;
    EXPECT_LE(worstExact, 1) << "at " << atExact;
}

TEST(FastMath, TanhSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(fastTanh(inf), 1.0f);
    EXPECT_EQ(fastTanh(-inf), -1.0f);
    EXPECT_EQ(fastTanh(1e30f), 1.0f);
    EXPECT_EQ(fastTanh(-20.0f), -1.0f);
    EXPECT_TRUE(std::isnan(fastTanh(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::signbit(fastTanh(-0.0f)));
    EXPECT_EQ(fastTanh(0.0f), 0.0f);
    const float tiny = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(fastTanh(tiny), tiny);  // tanh x = x below half an ulp of x^3/3
    EXPECT_EQ(fastTanh(-1e-30f), -1e-30f);
}

namespace {
float reciprocal(float x) { return 1.0f / x; }
}  // namespace

// The memo must give exactly the plain result whatever the order of arguments,
// including 0 and -0, whose reciprocals differ.
TEST(FastMath, CachedConversionAlwaysEqualsPlainForm) {
    Cached<reciprocal> memo;
    for (const float x : {0.0f, 0.0f, -0.0f, -0.0f, 2.0f, 2.0f, 0.0f, 3.0f, -0.0f})
        EXPECT_EQ(memo(x), reciprocal(x)) << x;

    CachedGain gain;
    for (const float db : {0.0f, -6.0f, -6.0f, 12.5f, 12.5f, 0.0f, -120.0f})
        EXPECT_EQ(gain(db), dbToGain(db)) << db;
}
