#include "Biquad.hpp"
#include "BiquadPair.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tuvo;

// Each cookbook design against the values its shape must take.
TEST(Biquad, DesignsHaveTheirCharacteristicGains) {
    const float fs = 48000.0f;
    const double nyquist = fs / 2.0;
    auto db = [](double v) { return 20.0 * std::log10(v); };

    const BiquadCoeffs hp = designHighPass(1000, fs);
    EXPECT_NEAR(db(magnitudeAt(hp, 1000, fs)), -3.0103, 0.002);  // Butterworth corner
    EXPECT_NEAR(magnitudeAt(hp, nyquist, fs), 1.0, 1e-6);
    EXPECT_LT(magnitudeAt(hp, 10, fs), 1e-3);

    const BiquadCoeffs bp = designBandPass(2000, 0.92f, fs);
    EXPECT_NEAR(magnitudeAt(bp, 2000, fs), 1.0, 1e-5);  // 0 dB peak
    EXPECT_NEAR(magnitudeAt(bp, 200, fs), 1.0 / std::sqrt(1.0 + 0.92 * 0.92 * 9.9 * 9.9), 0.002);

    for (float gain : {-12.0f, -3.0f, 4.5f, 12.0f}) {
        EXPECT_NEAR(db(magnitudeAt(designPeaking(700, 1.1f, gain, fs), 700, fs)), gain, 1e-3);
        EXPECT_NEAR(db(magnitudeAt(designPeaking(700, 1.1f, gain, fs), 10, fs)), 0.0, 0.01);
        const BiquadCoeffs shelf = designHighShelf(6000, gain, fs);
        EXPECT_NEAR(db(magnitudeAt(shelf, nyquist, fs)), gain, 1e-3);
        EXPECT_NEAR(db(magnitudeAt(shelf, 6000, fs)), gain / 2, 1e-3);  // half gain at the corner
        EXPECT_NEAR(db(magnitudeAt(shelf, 20, fs)), 0.0, 1e-3);
    }
    const BiquadCoeffs flat = designPeaking(700, 1.1f, 0.0f, fs);
    EXPECT_NEAR(magnitudeAt(flat, 3000, fs), 1.0, 1e-6);
}

TEST(Biquad, DesignFrequencyLimitedToPointFourFourFs) {
    const float fs = 16000.0f;
    const BiquadCoeffs limited = designPeaking(10000, 1.0f, 6, fs), at = designPeaking(7040, 1.0f, 6, fs);
    EXPECT_EQ(limited.b0, at.b0);
    EXPECT_EQ(limited.a1, at.a1);
    EXPECT_EQ(limited.a2, at.a2);
}

// The filter passes a sine at the magnitude its coefficients promise, and its
// memories end at exactly zero after the input stops (no denormal tail).
// Bands at 0 dB are designed to pass their input through, and a step of such a
// design from rest gives x + 0 and stays at rest, for any input in range: the
// chain skips these steps.
TEST(Biquad, ZeroDecibelBandsPassThroughFromRest) {
    const float inputs[] = {0.3f, -0.7f, 0.0f, -0.0f, 1e-30f, -1e-42f, 12.0f, -1e37f, 9e37f, 1.5e-5f};
    for (float fs : {44100.0f, 96000.0f}) {
        for (const BiquadCoeffs& c : {designPeaking(250.0f, 0.82f, 0.0f, fs), designPeaking(3500.0f, 4.0f, 0.0f, fs),
                                      designHighShelf(9000.0f, 0.0f, fs)}) {
            ASSERT_TRUE(passesThrough(c));
            BiquadPair pair{};
            const BiquadLanes lanes = BiquadLanes::of(c);
            for (float l : inputs)
                for (float r : {0.25f, -0.0f, l}) {
                    const Lanes4 x = pairOf(l, r);
                    ASSERT_TRUE(withinRange(x));
                    float yl, yr, el, er;
                    splitPair(pair.process(lanes, x), yl, yr);
                    splitPair(x + 0.0f, el, er);
                    EXPECT_EQ(std::memcmp(&yl, &el, sizeof(float)), 0) << l;
                    EXPECT_EQ(std::memcmp(&yr, &er, sizeof(float)), 0) << r;
                    ASSERT_TRUE(pair.atRest()) << l << " " << r;
                }
        }
        EXPECT_FALSE(passesThrough(designPeaking(1000.0f, 1.0f, 0.01f, fs)));
        EXPECT_FALSE(passesThrough(designHighPass(75.0f, fs)));
    }
    EXPECT_FALSE(withinRange(pairOf(2e38f, 0.0f)));
    EXPECT_FALSE(withinRange(pairOf(0.0f, -std::numeric_limits<float>::infinity())));
    // At rest means +0 to the bit: a tiny or a negative zero memory is not.
    for (float z : {1e-30f, -0.0f, 1e-45f})
        for (int lane = 0; lane < 2; ++lane) {
            const Lanes4 m = lane == 0 ? pairOf(z, 0.0f) : pairOf(0.0f, z);
            EXPECT_FALSE((BiquadPair{m, Lanes4{}}.atRest())) << z;
            EXPECT_FALSE((BiquadPair{Lanes4{}, m}.atRest())) << z;
        }
}

// The flush as a branch leaves and zeroes the same values as the flush as a
// mask, of a float and of lanes.
TEST(Biquad, FlushFormsAgree) {
    for (float v : {0.0f, -0.0f, 1e-21f, -1e-21f, 9.99e-21f, 1e-20f, -1e-20f, 1.1e-20f, 1e-42f, 0.25f, -3.0f}) {
        float mask = v, branch = v;
        flushTiny(mask);
        flushTinyRarely(branch);
        EXPECT_EQ(std::memcmp(&mask, &branch, sizeof(float)), 0) << v;
        Lanes4 lanes = {v, 0.5f, -v, v * 1e10f}, masked = lanes;
        flushTinyRarely(lanes);
        flushTiny(masked);
        float out[4], outMasked[4];
        storeLanes(out, lanes);
        storeLanes(outMasked, masked);
        const float plain[4] = {v, 0.5f, -v, v * 1e10f};
        for (int i = 0; i < 4; ++i) {
            float expected = plain[i];
            flushTiny(expected);
            EXPECT_EQ(std::memcmp(&out[i], &expected, sizeof(float)), 0) << v << " lane " << i;
            EXPECT_EQ(std::memcmp(&outMasked[i], &expected, sizeof(float)), 0) << v << " lane " << i;
        }
    }
}

TEST(Biquad, RunsAtDesignedMagnitudeAndFlushesMemories) {
    const float fs = 44100.0f;
    const BiquadCoeffs c = designPeaking(1000, 2.0f, 9, fs);
    BiquadState s;
    double re = 0, im = 0;
    const int n0 = 4410, n1 = 4410 * 3;
    for (int n = 0; n < n1; ++n) {
        const float y = s.process(c, static_cast<float>(std::sin(2 * M_PI * 1000 * n / fs)));
        if (n >= n0) {
            re += y * std::cos(2 * M_PI * 1000 * n / fs);
            im += y * std::sin(2 * M_PI * 1000 * n / fs);
        }
    }
    EXPECT_NEAR(2 * std::hypot(re, im) / (n1 - n0), magnitudeAt(c, 1000, fs), 1e-4);
    for (int n = 0; n < 200000 && (s.z1 != 0.0f || s.z2 != 0.0f); ++n)
        s.process(c, 0.0f);
    EXPECT_EQ(s.z1, 0.0f);
    EXPECT_EQ(s.z2, 0.0f);
}

// The two-channel forms (the flush as a mask and as a branch) must give
// BiquadState's bits in each lane: a 20 Hz low cut (large memories, little
// headroom for rounding) and a peaking filter, on noise that decays into the
// flush region and a NaN-free burst after it.
TEST(Biquad, ChannelPairMatchesSingleChannelBitForBit) {
    const float fs = 96000.0f;
    for (const BiquadCoeffs& c : {designHighPass(20.0f, fs), designPeaking(3000.0f, 2.0f, 9.0f, fs)}) {
        BiquadState left, right;
        BiquadPair pair, branching;
        pair.load(left, right);
        branching.load(left, right);
        const BiquadLanes lanes = BiquadLanes::of(c);
        uint32_t seed = 1;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        };
        for (int n = 0; n < 20000; ++n) {
            const float scale = n < 8000 ? 1.0f : n < 16000 ? 1e-25f : 0.3f;
            const float xl = next() * scale, xr = next() * scale;
            float yl, yr;
            splitPair(pair.process(lanes, pairOf(xl, xr)), yl, yr);
            float bl, br;
            splitPair(branching.processWithRareFlush(lanes, pairOf(xl, xr)), bl, br);
            ASSERT_EQ(yl, left.process(c, xl)) << "frame " << n;
            ASSERT_EQ(yr, right.process(c, xr)) << "frame " << n;
            ASSERT_EQ(bl, yl) << "frame " << n;
            ASSERT_EQ(br, yr) << "frame " << n;
        }
        BiquadState storedLeft, storedRight;
        pair.store(storedLeft, storedRight);
        EXPECT_EQ(storedLeft.z1, left.z1);
        EXPECT_EQ(storedRight.z2, right.z2);
    }
}
