#include "Engine.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace tuvo;
using namespace tuvo::test;

// A steady level (constant magnitude, so the power is exactly the level) settles
// the rider at target - level, limited to -14 dB, and not at all below -57 dB.
TEST(InputStage, RiderSettlesTowardTarget) {
    struct Case {
        float levelDb;
        double expectedGainDb;
    } const cases[] = {{-30, 9.0}, {0, -14.0}, {-60, 0.0}, {-20, -1.0}};
    const double fs = 44100.0;
    for (const Case& c : cases) {
        Engine e(fs);
        bypassAll(e);
        set(e, {{kRiderOn, 1}, {kRiderAmount, 100}, {kRiderTarget, -21}});
        e.activate();
        const float a = std::pow(10.0f, c.levelDb / 20.0f);
        const Buffer out = render(e, square(a, size_t(3 * fs)));
        const size_t n = out.frames() - 1;
        EXPECT_NEAR(toDb(std::fabs(out.ch[0][n]) / a), c.expectedGainDb, 0.02) << c.levelDb << " dB";
    }
}

TEST(InputStage, RiderAmountScalesGainAndSilenceReturnsToUnity) {
    const double fs = 44100.0;
    Engine e(fs);
    bypassAll(e);
    set(e, {{kRiderOn, 1}, {kRiderAmount, 50}, {kRiderTarget, -21}});
    e.activate();
    const float a = std::pow(10.0f, -30.0f / 20.0f);
    Buffer out = render(e, square(a, size_t(3 * fs)));
    // g = 1 + (10^(9/20) - 1) * 0.5
    EXPECT_NEAR(std::fabs(out.ch[1].back()) / a, 1.0 + (std::pow(10.0, 9.0 / 20.0) - 1.0) * 0.5, 1e-3);

    // After a long pause a short probe far below the riding range passes at unity.
    render(e, Buffer(size_t(4 * fs)));
    const float probe = 1e-4f;
    out = render(e, square(probe, 64));
    EXPECT_NEAR(out.ch[0][63] / -probe, 1.0, 1e-4);
}

TEST(InputStage, InputTrimFollowsItsSwitch) {
    Engine e(48000.0);
    bypassAll(e);
    set(e, {{kInput, -12}, {kInputOn, 1}});
    e.activate();
    Buffer out = render(e, square(0.5f, 100));
    EXPECT_NEAR(out.ch[0][10], 0.5 * std::pow(10.0, -12.0 / 20.0), 1e-6);

    Engine off(48000.0);
    bypassAll(off);
    set(off, {{kInput, -12}});
    off.activate();
    out = render(off, square(0.5f, 100));
    EXPECT_EQ(out.ch[0][10], 0.5f);
}

// The de-plosive acts only once the low band's follower passes 0.01 (-40 dBFS).
TEST(InputStage, DeplosiveCutsOnlyLoudLowBursts) {
    const double fs = 48000.0;
    auto run = [&](float amplitude) {
        Engine e(fs);
        bypassAll(e);
        set(e, {{kPlosiveOn, 1}, {kPlosiveAmount, 100}, {kPlosiveFrequency, 118}});
        e.activate();
        const Buffer in = sine(fs, 40.0, amplitude, size_t(fs / 2));
        return std::make_pair(in, render(e, in));
    };
    // Below the detector: the low band's peaks stay under 0.01, so nothing is cut.
    const auto [quietIn, quietOut] = run(0.0095f);
    EXPECT_EQ(quietIn.ch[0], quietOut.ch[0]);

    // A loud 40 Hz burst: 98 % of the 118 Hz one-pole low band is removed, |1 - 0.98 H|.
    const auto [loudIn, loudOut] = run(0.5f);
    const size_t from = size_t(fs / 4), to = from + size_t(fs / 8);
    const double inAmp = amplitudeAt(loudIn.ch[0], from, to, 40.0, fs);
    const double outAmp = amplitudeAt(loudOut.ch[0], from, to, 40.0, fs);
    const double c = 1.0 - std::exp(-2.0 * M_PI * 118.0 / fs);
    const std::complex<double> h = c / (1.0 - (1.0 - c) * std::polar(1.0, -2.0 * M_PI * 40.0 / fs));
    EXPECT_NEAR(outAmp / inAmp, std::abs(1.0 - 0.98 * h), 0.005);
}
