#include "Engine.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tuvo;
using namespace tuvo::test;

namespace {

constexpr double kFs = 44100.0;

}  // namespace

// Instant attack: at 100 % no sample leaves above the ceiling (within float rounding
// of the gain product); a 0 dBFS sample at a -1 dB ceiling leaves at 10^(-1/20),
// and that is what the peak meter shows.
TEST(OutputStage, LimiterHoldsTheCeiling) {
    Engine e(kFs);
    bypassAll(e);
    set(e, {{kOutputOn, 1}, {kLimiter, 100}, {kCeiling, -1}, {kMakeup, 6}});
    e.activate();
    const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
    const Buffer out = render(e, noise(1.5f, 44100, 12));
    for (int c = 0; c < 2; ++c)
        EXPECT_LE(maxAbs(out.ch[c]), ceiling * (1.0f + 1e-6f));
    EXPECT_GT(e.getParameterValue(kLimiterReduction), 0.0f);

    Engine step(kFs);
    bypassAll(step);
    set(step, {{kOutputOn, 1}, {kLimiter, 100}, {kCeiling, -1}});
    step.activate();
    Buffer in(1);
    in.ch[0][0] = 1.0f;
    EXPECT_NEAR(render(step, in).ch[0][0], 0.891251, 1e-6);
    EXPECT_NEAR(step.getParameterValue(kLimiterReduction), 1.0f, 1e-5f);
    // The peak meter reads the limited output, not the sample entering the limiter.
    EXPECT_NEAR(step.getParameterValue(kLeftPeak), -1.0f, 1e-4f);
}

// At 0 % the signal is not limited, but the meter still shows what the limiter would do.
TEST(OutputStage, LimiterAmountZeroOnlyMeters) {
    Engine e(kFs);
    bypassAll(e);
    set(e, {{kOutputOn, 1}, {kLimiter, 0}, {kCeiling, -6}});
    e.activate();
    const Buffer in = square(0.9f, 4410);
    EXPECT_EQ(render(e, in).ch[0], in.ch[0]);
    EXPECT_NEAR(e.getParameterValue(kLimiterReduction), -20.0 * std::log10(std::pow(10.0, -6.0 / 20.0) / 0.9f),
                1e-4);
}

// The output switch removes makeup, output trim and limiting together.
TEST(OutputStage, SwitchOffRemovesMakeupTrimAndLimiter) {
    Engine e(kFs);
    bypassAll(e);
    set(e, {{kOutputOn, 0}, {kMakeup, 12}, {kOutput, -12}, {kLimiter, 100}, {kCeiling, -9}});
    e.activate();
    const Buffer in = noise(1.0f, 8820, 4);
    EXPECT_EQ(render(e, in).ch[0], in.ch[0]);
}

// Mix 0 %: the raw input (before the input trim) times the output trim, the whole
// chain inaudible even with every module on.
TEST(OutputStage, MixZeroGivesTrimmedDryInput) {
    Engine e(kFs);
    for (uint32_t i = kInputOn; i <= kPlateOn; ++i)
        e.setParameterValue(i, 1.0f);
    set(e, {{kMix, 0}, {kOutput, -6}, {kInput, 12}, {kDelayMix, 60}, {kSpace, 100}, {kSatOn, 1}, {kOptoOn, 1}});
    e.activate();
    const Buffer in = noise(0.5f, 8820, 5);
    const Buffer out = render(e, in);
    const float trim = 1.0f + (std::pow(10.0f, -6.0f / 20.0f) - 1.0f);
    for (size_t n = 0; n < in.frames(); ++n)
        ASSERT_EQ(out.ch[1][n], in.ch[1][n] * trim) << n;
}

// Mix 100 %, makeup and output 0 dB, no echoes or reflections: output equals y,
// here the input raised by makeup.
TEST(OutputStage, MakeupAndTrimScaleTheWetSignal) {
    Engine e(kFs);
    bypassAll(e);
    set(e, {{kOutputOn, 1}, {kMakeup, 6}, {kOutput, -3}});
    e.activate();
    const Buffer out = render(e, square(0.1f, 100));
    EXPECT_NEAR(out.ch[0][10], 0.1 * std::pow(10.0, 3.0 / 20.0), 1e-6);
}

// Peak meters: silence reads -60 dBFS (the 0.001 floor), a peak of 4.0 reads the
// 6 dBFS maximum, and the meter falls with a 230 ms time constant.
TEST(OutputStage, PeakMeters) {
    Engine e(kFs);
    bypassAll(e);
    e.activate();
    render(e, Buffer(100));
    EXPECT_EQ(e.getParameterValue(kLeftPeak), -60.0f);
    Buffer in(1);
    in.ch[0][0] = 4.0f;
    in.ch[1][0] = 0.5f;
    render(e, in);
    EXPECT_EQ(e.getParameterValue(kLeftPeak), 6.0f);
    EXPECT_NEAR(e.getParameterValue(kRightPeak), -6.0206f, 1e-4f);
    render(e, Buffer(size_t(0.23 * kFs)));
    EXPECT_NEAR(e.getParameterValue(kRightPeak), -6.0206 - 20.0 * std::log10(std::exp(1.0)), 0.01);
}
