#include "DspMath.hpp"
#include "FastMath.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

using namespace tuvo;

namespace {

uint32_t bitsFromFloat(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

float floatFromBits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

// Each lane width the array kernels have (as far as this processor has them):
// 16 (AVX-512), 8 (AVX2) and 4; the widest again afterwards.
template <class Check>
void forEachLaneWidth(Check check) {
    for (const uint32_t lanes : {16u, 8u, 4u}) {
        SCOPED_TRACE(testing::Message() << "lanes " << lanes);
        limitArrayLanes(lanes);
        check();
    }
    limitArrayLanes(16);
}

}  // namespace

// The inlined tanh must give the library's bits: a strided sweep over every float
// (both signs, subnormals, the +-1 cutoff at 22, inf and NaN). The whole range of
// 2^32 floats was also compared once by hand, with no difference.
#if defined(__GLIBC__)
TEST(FastMath, TanhMatchesLibraryBitForBit) {
    uint64_t differing = 0;
    uint32_t first = 0;
    for (uint64_t bits = 0; bits <= 0xffffffffull; bits += 97) {
        const float x = floatFromBits(static_cast<uint32_t>(bits));
        const float ours = tanhFloat(x), library = std::tanh(x);
        if (std::isnan(library) ? !std::isnan(ours) : bitsFromFloat(ours) != bitsFromFloat(library)) {
            if (differing++ == 0)
                first = static_cast<uint32_t>(bits);
        }
    }
    EXPECT_EQ(differing, 0u) << "first at bits 0x" << std::hex << first;
}
#endif

// The array forms (sixteen or eight lanes where the processor has AVX-512 or
// AVX2, four, then one by one) must give tanhFloat's bits in every lane,
// including the lanes that take the rarely used ranges, and in groups whose
// lanes are all below 1 or all near 0 in magnitude (the shorter forms). Each
// lane form was compared over every float once.
TEST(FastMath, TanhArrayMatchesScalarBitForBit) {
    std::vector<float> values;
    for (uint64_t bits = 0; bits <= 0xffffffffull; bits += 1048573)
        values.push_back(floatFromBits(static_cast<uint32_t>(bits)));
    for (const float x : {0.0f, -0.0f, 1.0f, -1.0f, 0.34657359f, 1.03972077f, 22.0f, -22.0f, 1e-20f, 8.5f, -8.5f,
                          std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()})
        values.push_back(x);
    while (values.size() % 16 != 15)
        values.push_back(0.5f);  // wide, eight-wide, four-wide and one-by-one parts
    forEachLaneWidth([&] {
        std::vector<float> array = values;
        tanhFloatArray(array.data(), static_cast<uint32_t>(array.size()));
        for (size_t i = 0; i < values.size(); ++i) {
            const float scalar = tanhFloat(values[i]);
            if (std::isnan(scalar))
                EXPECT_TRUE(std::isnan(array[i])) << values[i];
            else
                EXPECT_EQ(bitsFromFloat(array[i]), bitsFromFloat(scalar)) << values[i];
        }
    });
}

// log10Float, pow10Float, log2Float, pow2Float and expFloat must give the
// library's bits (on processors without fused multiply-add they are the library
// calls). Every float was compared once by hand for each, with no difference;
// here a strided sweep of all floats.
#if defined(__GLIBC__)
// Scalar and array forms, and e^x of arrays (the arrays take groups of eight
// or four, with the values they hand to the library mixed into groups), at
// each lane width. Every float was compared once for each array form, with no
// difference.
TEST(FastMath, LogarithmsPowersAndExpMatchLibraryBitForBit) {
    uint64_t differing = 0;
    const auto differ = [](float ours, float library) {
        return std::isnan(library) ? !std::isnan(ours) : bitsFromFloat(ours) != bitsFromFloat(library);
    };
    uint64_t arrayDiffering[2] = {};
    std::vector<float> in, logs, pows, exps, libraryLogs, libraryPows, libraryExps;
    for (uint64_t bits = 0; bits <= 0xffffffffull; bits += 101) {
        const float x = floatFromBits(static_cast<uint32_t>(bits));
        differing += differ(log10Float(x), std::log10(x)) + differ(pow10Float(x), std::pow(10.0f, x)) +
                     differ(log2Float(x), std::log2(x)) + differ(pow2Float(x), std::pow(2.0f, x)) +
                     differ(expFloat(x), std::exp(x));
        in.push_back(x);
        if (in.size() == 4099 || bits + 101 > 0xffffffffull) {
            libraryLogs = libraryPows = libraryExps = in;
            for (size_t i = 0; i < in.size(); ++i) {
                libraryLogs[i] = std::log10(in[i]);
                libraryPows[i] = std::pow(10.0f, in[i]);
                libraryExps[i] = std::exp(in[i]);
            }
            for (const uint32_t lanes : {16u, 8u}) {  // eight double lanes, four
                limitArrayLanes(lanes);
                logs = pows = exps = in;
                log10FloatArray(logs.data(), static_cast<uint32_t>(logs.size()));
                pow10FloatArray(pows.data(), static_cast<uint32_t>(pows.size()));
                expFloatArray(exps.data(), static_cast<uint32_t>(exps.size()));
                for (size_t i = 0; i < in.size(); ++i)
                    arrayDiffering[lanes / 16] += differ(logs[i], libraryLogs[i]) + differ(pows[i], libraryPows[i]) +
                                                  differ(exps[i], libraryExps[i]);
            }
            limitArrayLanes(16);
            in.clear();
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_EQ(arrayDiffering[1], 0u) << "eight double lanes";
    EXPECT_EQ(arrayDiffering[0], 0u) << "four double lanes";
    EXPECT_EQ(pow10Float(1.0f), 10.0f);
    EXPECT_EQ(log10Float(1000.0f), 3.0f);
    EXPECT_EQ(pow2Float(-3.0f), 0.125f);
    EXPECT_EQ(log2Float(0.125f), -3.0f);
    EXPECT_EQ(expFloat(0.0f), 1.0f);
}
#endif

// sin and cos of arrays and of single floats must give the library's bits:
// every float below 2^7 in magnitude was compared once by hand (both functions,
// both forms, 0 differences); here a
// strided sweep of that range with sines and cosines mixed within each group of
// four, plus the values the fast path hands to the library (100 and above, inf,
// NaN) and -0.
#if defined(__GLIBC__)
TEST(FastMath, SinCosMatchLibraryBitForBit) {
    std::vector<float> values;
    for (uint32_t bits = 0; bits < 0x43000000u; bits += 211) {
        values.push_back(floatFromBits(bits));
        values.push_back(-floatFromBits(bits + 7));
    }
    const float inf = std::numeric_limits<float>::infinity();
    for (const float x : {-0.0f, 0.0f, 100.0f, -99.99999f, 1e6f, inf, std::numeric_limits<float>::quiet_NaN(), -0.0f})
        values.push_back(x);
    std::vector<uint8_t> cosine(values.size());
    for (size_t i = 0; i < cosine.size(); ++i)
        cosine[i] = (i * 7 / 3) % 2;
    forEachLaneWidth([&] {
        std::vector<float> array = values;
        sinCosFloatArray(array.data(), static_cast<uint32_t>(array.size()), cosine.data());
        uint64_t differing = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            const float library = cosine[i] != 0 ? std::cos(values[i]) : std::sin(values[i]);
            const float scalar = cosine[i] != 0 ? cosFloat(values[i]) : sinFloat(values[i]);
            for (const float ours : {array[i], scalar})
                if (std::isnan(library) ? !std::isnan(ours) : bitsFromFloat(ours) != bitsFromFloat(library))
                    ADD_FAILURE() << (cosine[i] != 0 ? "cos " : "sin ") << values[i] << " differs" << (++differing, "");
            if (differing > 5)
                break;
        }
    });
}
#endif

TEST(FastMath, TanhSpecialValues) {
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(tanhFloat(inf), 1.0f);
    EXPECT_EQ(tanhFloat(-inf), -1.0f);
    EXPECT_EQ(tanhFloat(1e30f), 1.0f);
    EXPECT_EQ(tanhFloat(-22.0f), -1.0f);
    EXPECT_TRUE(std::isnan(tanhFloat(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::signbit(tanhFloat(-0.0f)));
    EXPECT_EQ(tanhFloat(0.0f), 0.0f);
    const float tiny = std::numeric_limits<float>::denorm_min();
    EXPECT_EQ(tanhFloat(tiny), tiny);
    EXPECT_EQ(tanhFloat(-1e-30f), -1e-30f);
    // Near-odd symmetry and the known value tanh(0.5) = 0.46211716.
    EXPECT_EQ(tanhFloat(-0.5f), -tanhFloat(0.5f));
    EXPECT_NEAR(tanhFloat(0.5f), 0.46211716f, 1e-7f);
}

namespace {
float reciprocal(float x) { return 1.0f / x; }
float quotient(float a, float b) { return a / b; }
}  // namespace

// The memos must give exactly the plain result whatever the order of
// arguments, including 0 and -0, whose reciprocals differ, and a change in
// either argument of a two-argument function.
TEST(FastMath, CachedConversionAlwaysEqualsPlainForm) {
    Cached<reciprocal> memo;
    for (const float x : {0.0f, 0.0f, -0.0f, -0.0f, 2.0f, 2.0f, 0.0f, 3.0f, -0.0f})
        EXPECT_EQ(memo(x), reciprocal(x)) << x;

    CachedGain gain;
    for (const float db : {0.0f, -6.0f, -6.0f, 12.5f, 12.5f, 0.0f, -120.0f})
        EXPECT_EQ(gain(db), dbToGain(db)) << db;

    Remembered<quotient> remembered;
    const float pairs[][2] = {{1, 0}, {1, 0}, {1, -0.0f}, {2, -0.0f}, {2, 4}, {2, 4}, {3, 4}, {1, 0}};
    for (const auto& p : pairs)
        EXPECT_EQ(remembered(p[0], p[1]), quotient(p[0], p[1])) << p[0] << " / " << p[1];
}
