#include "BlockConstants.hpp"
#include "Engine.hpp"
#include "OutputStage.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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
    EXPECT_NEAR(e.getParameterValue(kLimiterReduction), -20.0 * std::log10(std::pow(10.0, -6.0 / 20.0) / 0.9f), 1e-4);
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

// The chunk form (every frame's sum, then the limiter) must give the
// frame-by-frame sum and limiter's bits, with every value moving from frame
// to frame and a signal that drives the limiter hard and lets it recover.
TEST(OutputStage, ChunkMatchesFrameByFrame) {
    const BlockConstants k = BlockConstants::make(float(kFs), 16, 16);
    const Buffer y = noise(1.5f, 64, 1), echo = noise(0.5f, 64, 2), room = noise(0.5f, 64, 3), dry = noise(1.0f, 64, 4);
    OutputFrames f;
    for (uint32_t n = 0; n < 64; ++n) {
        f.makeup[n] = 1.0f + 0.05f * float(n % 7);
        f.mixAmount[n] = 0.01f * float(n % 101);
        f.trim[n] = 1.0f + 0.1f * float(n % 11);
        f.echoWeight[n] = 0.01f * float(n % 13);
        f.spaceAmount[n] = 0.02f * float(n % 17);
        f.ceilingDb[n] = -0.1f * float(n % 19);
        f.limiterPercent[n] = float(n % 3) * 50.0f;
        f.on[n] = n % 23 == 0 ? 0.0f : 1.0f;
    }
    OutputStage chunked, plain;
    float lowestGain = 1.0f;
    for (int pass = 0; pass < 3; ++pass) {  // the limiter's state carries over
        float out[2][64];
        const auto at = [](const Buffer& b, int c) { return b.ch[c].data(); };
        const float* const ys[2] = {at(y, 0), at(y, 1)};
        const float* const es[2] = {at(echo, 0), at(echo, 1)};
        const float* const rs[2] = {at(room, 0), at(room, 1)};
        const float* const ds[2] = {at(dry, 0), at(dry, 1)};
        float* const os[2] = {out[0], out[1]};
        chunked.process(ys, es, rs, ds, f, os, 64, k);
        for (uint32_t n = 0; n < 64; ++n) {
            OutputMix m;
            m.makeup = f.makeup[n];
            m.mixAmount = f.mixAmount[n];
            m.trim = f.trim[n];
            m.echoWeight = f.echoWeight[n];
            m.spaceAmount = f.spaceAmount[n];
            const float yn[2] = {ys[0][n], ys[1][n]}, en[2] = {es[0][n], es[1][n]};
            const float rn[2] = {rs[0][n], rs[1][n]}, dn[2] = {ds[0][n], ds[1][n]};
            float o[2];
            OutputStage::sum(yn, en, rn, dn, m, o);
            plain.limit(o, f.ceilingDb[n], f.limiterPercent[n], f.on[n], k);
            lowestGain = std::min(lowestGain, plain.limiterGain());
            ASSERT_EQ(o[0], out[0][n]) << pass << " " << n;
            ASSERT_EQ(o[1], out[1][n]) << pass << " " << n;
        }
        EXPECT_EQ(chunked.limiterGain(), plain.limiterGain());
    }
    EXPECT_LT(lowestGain, 0.8f);  // the limiter did work
}

// The limiter's gain is min(ceiling / peak, g + (1 - g) release) sample by
// sample, also while it rests (at 1, or on the plateau just below 1 where the
// release step no longer moves it), when a peak pulls it from rest, and when
// the rate changes while it rests.
TEST(OutputStage, LimiterGainFollowsItsStepThroughRest) {
    const BlockConstants rates[2] = {BlockConstants::make(192000.0f, 16, 16), BlockConstants::make(float(kFs), 16, 16)};
    const float ceilingDb = -1.0f;
    const float ceiling = dbToGain(ceilingDb);
    // quiet, a loud burst, a long quiet release, a peak just over the ceiling,
    // quiet again, and the same at the second rate
    std::vector<float> level;
    for (const auto& [value, frames] : std::vector<std::pair<float, int>>{
             {0.1f, 2000}, {1.5f, 50}, {0.2f, 120000}, {ceiling * 1.001f, 1}, {0.3f, 60000}})
        level.insert(level.end(), frames, value);
    OutputStage stage;
    stage.reset();
    float g = 1.0f;
    uint32_t restingBelowOne = 0, restingAtOne = 0;
    for (const BlockConstants& k : rates)
        for (size_t n = 0; n < level.size(); ++n) {
            const float sign = n % 2 == 0 ? 1.0f : -1.0f;
            float out[2] = {level[n] * sign, -0.5f * level[n]};
            const float peak = std::max(std::max(std::fabs(out[0]), std::fabs(out[1])), ceiling);
            const float step = g + (1.0f - g) * k.limiterRelease;
            restingAtOne += step == g && g == 1.0f;
            restingBelowOne += step == g && g < 1.0f;
            g = std::min(ceiling / peak, step);
            const float lg = 1.0f + (g - 1.0f) * 100.0f * 0.01f * 1.0f;
            const float expected[2] = {out[0] * lg, out[1] * lg};
            stage.limit(out, ceilingDb, 100.0f, 1.0f, k);
            ASSERT_EQ(stage.limiterGain(), g) << n;
            ASSERT_EQ(out[0], expected[0]) << n;
            ASSERT_EQ(out[1], expected[1]) << n;
        }
    EXPECT_GT(restingAtOne, 1000u);
    EXPECT_GT(restingBelowOne, 1000u);
}
