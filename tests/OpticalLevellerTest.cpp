#include "Engine.hpp"
#include "OpticalLeveller.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace tuvo;
using namespace tuvo::test;

namespace {

constexpr double kFs = 44100.0;

void opticalOnly(Engine& e, Settings extra) {
    bypassAll(e);
    set(e, {{kOptoOn, 1}, {kOptoMix, 100}, {kOptoGain, 0}, {kOptoPeak, 100}});
    set(e, extra);
    e.activate();
}

}  // namespace

// A steady -10 dBFS peak at 100 % Peak Reduction is 24 dB over the -34 dBFS
// threshold: "Compress" settles at 0.68 x 24, "Limit" at 0.93 x 24.
TEST(Optical, SettlesAtModeShareOfExcess) {
    const float a = std::pow(10.0f, -10.0f / 20.0f);
    for (const auto& [mode, expected] : {std::pair{0.0f, 0.68 * 24}, std::pair{1.0f, 0.93 * 24}}) {
        Engine e(kFs);
        opticalOnly(e, {{kOptoMode, mode}});
        const Buffer out = render(e, square(a, size_t(3 * kFs)));
        EXPECT_NEAR(e.getParameterValue(kOptoReduction), expected, 0.01) << "mode " << mode;
        EXPECT_NEAR(toDb(std::fabs(out.ch[0].back()) / a), -expected, 0.01) << "mode " << mode;
    }
}

TEST(Optical, GainMixAndLimits) {
    const float a = 0.3f;
    // No Peak Reduction: only the gain, blended by the mix (here 50 %).
    Engine gainOnly(kFs);
    opticalOnly(gainOnly, {{kOptoPeak, 0}, {kOptoGain, 6}, {kOptoMix, 50}});
    Buffer out = render(gainOnly, square(a, 4410));
    EXPECT_NEAR(out.ch[0].back() / a, 0.5 * (1.0 + std::pow(10.0, 6.0 / 20.0)), 1e-5);
    EXPECT_EQ(gainOnly.getParameterValue(kOptoReduction), 0.0f);

    // The reduction never exceeds 32 dB, whatever the level.
    Engine hot(kFs);
    opticalOnly(hot, {{kOptoMode, 1}});
    render(hot, square(8.0f, size_t(3 * kFs)));
    EXPECT_NEAR(hot.getParameterValue(kOptoReduction), 32.0f, 0.01f);

    // Switched off (the default) or at zero mix: untouched, meter 0.
    for (const auto& [on, mix] : {std::pair{0.0f, 100.0f}, std::pair{1.0f, 0.0f}}) {
        Engine off(kFs);
        opticalOnly(off, {{kOptoOn, on}, {kOptoMix, mix}});
        const Buffer in = noise(0.8f, 8000, 6);
        EXPECT_EQ(render(off, in).ch[0], in.ch[0]);
        EXPECT_EQ(off.getParameterValue(kOptoReduction), 0.0f);
    }
}

// The slow stage's release is divided by 1 + 0.08 x slow: after a long stretch of
// heavy reduction the leveller recovers more slowly than after a 5 ms burst, which
// fills the fast stage but barely moves the slow one (26 ms attack).
TEST(Optical, LongReductionReleasesMoreSlowly) {
    auto recovery = [](size_t burst) {
        Engine e(kFs);
        opticalOnly(e, {{kOptoMode, 1}});
        render(e, square(0.9f, burst));
        const Buffer quiet = square(1e-4f, 64);
        for (size_t n = 1; n < 2000; ++n) {
            render(e, quiet);
            if (e.getParameterValue(kOptoReduction) < 3.0f)
                return n;
        }
        return size_t(0);
    };
    const size_t shortBurst = recovery(size_t(0.005 * kFs)), longBurst = recovery(size_t(4 * kFs));
    ASSERT_GT(shortBurst, 0u);
    EXPECT_GT(double(longBurst), 1.5 * double(shortBurst));
}

// Blocks of any length give the bits of one frame at a time: pair, states and
// meter, with the blend dropping to 0 for stretches (states left alone) and the
// mode switching.
TEST(Optical, BlocksMatchFrameByFrame) {
    const OpticalRates rates = opticalRates(48000.0f);
    OpticalLeveller frame, block;
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    float l[kChunkFrames], r[kChunkFrames];
    OpticalControls c[kChunkFrames];
    for (int chunk = 0; chunk < 300; ++chunk) {
        const uint32_t count = 1 + rng() % kChunkFrames;
        const float loud = chunk % 9 == 4 ? 0.0f : 0.5f + 0.5f * u(rng);
        for (uint32_t n = 0; n < count; ++n) {
            l[n] = loud * u(rng);
            r[n] = loud * u(rng);
            c[n].peak = 50.0f + 50.0f * u(rng);
            c[n].gain = 6.0f * u(rng);
            c[n].mix = chunk % 4 == 1 && n % 3 == 0 ? 0.0f : 50.0f + 50.0f * u(rng);
            c[n].on = 1.0f;
            c[n].mode = chunk % 6 < 3 ? 0.0f : 1.0f;
        }
        float bl[kChunkFrames], br[kChunkFrames];
        std::copy(l, l + count, bl);
        std::copy(r, r + count, br);
        block.process(bl, br, c, count, rates);
        for (uint32_t n = 0; n < count; ++n) {
            frame.process(l + n, r + n, c + n, 1, rates);
            ASSERT_EQ(l[n], bl[n]) << "chunk " << chunk << " frame " << n;
            ASSERT_EQ(r[n], br[n]) << "chunk " << chunk << " frame " << n;
        }
        ASSERT_EQ(frame.meter(), block.meter());
        ASSERT_EQ(frame.state().fast, block.state().fast);
        ASSERT_EQ(frame.state().slow, block.state().slow);
        ASSERT_EQ(frame.state().envelope, block.state().envelope);
    }
}
