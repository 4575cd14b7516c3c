#include "Compressor.hpp"
#include "DeEsser.hpp"
#include "Engine.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace tuvo;
using namespace tuvo::test;

namespace {

constexpr double kFs = 48000.0;

void compressorOnly(Engine& e, Settings extra) {
    bypassAll(e);
    set(e, {{kCompressorOn, 1}});
    set(e, extra);
    e.activate();
}

}  // namespace

// A steady -9 dBFS peak at 100 %: 30 dB over the -39 dBFS threshold, the reduction
// limited to 22 dB, plus 3.5 dB of makeup.
TEST(Compressor, ClassicAtFullAmountLimitsReduction) {
    Engine e(kFs);
    compressorOnly(e, {{kCompress, 100}, {kCompModel, 0}});
    const float a = std::pow(10.0f, -9.0f / 20.0f);
    const Buffer out = render(e, square(a, size_t(kFs)));
    EXPECT_NEAR(toDb(std::fabs(out.ch[0].back()) / a), -18.5, 0.01);
    EXPECT_NEAR(e.getParameterValue(kCompressorReduction), 22.0f, 0.01f);
}

TEST(Compressor, ClassicAtZeroAmountOrSwitchedOffIsTransparent) {
    const Buffer in = noise(0.9f, 20000, 2);
    Engine zero(kFs);
    compressorOnly(zero, {{kCompress, 0}});
    EXPECT_EQ(render(zero, in).ch[0], in.ch[0]);
    Engine off(kFs);
    compressorOnly(off, {{kCompress, 100}, {kCompressorOn, 0}, {kCompModel, 1}, {kFetInput, 24}});
    EXPECT_EQ(render(off, in).ch[1], in.ch[1]);
}

// FET: fixed threshold per ratio, ratio's slope above the knee.
TEST(Compressor, FetSettlesAtRatioTarget) {
    struct Case {
        float ratio, input, peakDb;
        double reductionDb;
    } const cases[] = {
        {0, 0, -7, 9.0},                         // "4:1": 12 dB over -19 dBFS
        {4, 6, -18, 10.0 * (1.0 - 1.0 / 15.0)},  // "All Buttons": 10 dB over -22 dBFS after the input gain
        {3, 0, -30, 0.0},                        // below the knee
    };
    for (const Case& c : cases) {
        Engine e(kFs);
        compressorOnly(e, {{kCompModel, 1}, {kFetRatio, c.ratio}, {kFetInput, c.input}, {kFetOutput, 0}});
        const float a = std::pow(10.0f, c.peakDb / 20.0f);
        const Buffer out = render(e, square(a, size_t(kFs)));
        EXPECT_NEAR(e.getParameterValue(kCompressorReduction), c.reductionDb, 0.01) << "ratio " << c.ratio;
        // Output: input gain, reduction, then the tanh colour (a small loss at these levels).
        const double expectedDb = c.input - c.reductionDb;
        EXPECT_NEAR(toDb(std::fabs(out.ch[0].back()) / a), expectedDb, 0.15) << "ratio " << c.ratio;
    }
}

// Switching the model from Classic to FET cross-fades over about 16 ms. Classic at
// 0 % is unity; the FET path at a low level is its output trim, so the output gain
// reads the smoothed model weight m: gain = 1 + (go - 1) m.
TEST(Compressor, ModelCrossFadeFollowsSmoothedWeight) {
    Engine e(kFs);
    compressorOnly(e, {{kCompress, 0}, {kCompModel, 0}, {kFetOutput, -12}, {kFetInput, 0}, {kFetRatio, 0}});
    const float a = 0.001f;
    render(e, square(a, 4800));
    e.setParameterValue(kCompModel, 1.0f);
    const Buffer out = render(e, square(a, 9600, 9600));
    const double go = std::pow(10.0, -12.0 / 20.0);
    auto m = [&](size_t n) { return (out.ch[0][n] / a - 1.0) / (go - 1.0); };
    const double c16 = 1.0 - std::exp(-1.0 / (0.016 * kFs));
    EXPECT_NEAR(m(0), c16, 1e-4);
    EXPECT_NEAR(m(size_t(0.016 * kFs) - 1), 1.0 - std::exp(-1.0), 0.003);
    EXPECT_NEAR(m(9599), 1.0, 1e-4);
}

// Sustained heavy reduction raises the program level P (slowly: about 17 ms per step
// toward the target at 48 kHz, 83 ms back), and P lengthens the release by 2.8 % per
// dB: after a 1 s burst the reduction falls from its 29.5 dB target to 25 dB much
// more slowly than after a 2 ms burst that reached the same reduction.
TEST(Compressor, ProgramLevelLengthensFetRelease) {
    auto releaseSamples = [](size_t burst) {
        Engine e(kFs);
        compressorOnly(e, {{kCompModel, 1}, {kFetRatio, 3}, {kFetInput, 24}, {kFetRelease, 200}});
        render(e, square(0.5f, burst));
        EXPECT_NEAR(e.getParameterValue(kCompressorReduction), 0.95f * 31.0f, 0.1f);
        const Buffer quiet = square(1e-4f, 1);
        for (size_t n = 1; n < size_t(kFs); ++n) {
            render(e, quiet);
            if (e.getParameterValue(kCompressorReduction) < 25.0f)
                return n;
        }
        return size_t(0);
    };
    const size_t shortBurst = releaseSamples(96);
    const size_t longBurst = releaseSamples(size_t(kFs));
    ASSERT_GT(shortBurst, 0u);
    EXPECT_GT(double(longBurst), 1.3 * double(shortBurst));
}

// Blocks of any length (logarithms and powers of a whole chunk at once) give
// the bits of one frame at a time: gains, envelopes, reductions and meter, with
// the model crossing 0, ratios, controls and ticks moving.
TEST(Compressor, BlocksMatchFrameByFrame) {
    const float fs = 44100.0f;
    const BlockConstants k = BlockConstants::make(fs, 100, 100);
    Compressor frame, block;
    DeEsser frameDs, blockDs;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    CompressorFrame f[kChunkFrames];
    CompressorGains gains[kChunkFrames];
    float em[kChunkFrames], ds[kChunkFrames], amount[kChunkFrames], dsGain[kChunkFrames];
    uint32_t tick = 0;
    for (int chunk = 0; chunk < 400; ++chunk) {
        const uint32_t count = 1 + rng() % kChunkFrames;
        const float loud = chunk % 7 == 3 ? 0.0f : u(rng);  // silent chunks too
        for (uint32_t n = 0; n < count; ++n) {
            f[n].dm = loud * u(rng);
            f[n].tick = (tick++ & 15u) == 0;
            f[n].attackMs = 1.0f + 50.0f * u(rng);
            f[n].releaseMs = 20.0f + 500.0f * u(rng);
            f[n].compress = 100.0f * u(rng);
            f[n].on = chunk % 5 == 0 ? 0.0f : 1.0f;
            f[n].model = chunk % 3 == 0 ? 0.0f : u(rng);
            f[n].fet = {24.0f * u(rng) - 12.0f, 24.0f * u(rng) - 12.0f, 20.0f + 780.0f * u(rng),
                        50.0f + 1000.0f * u(rng), 100.0f * u(rng)};
            f[n].ratio = static_cast<int32_t>(rng() % 5);
            ds[n] = loud * u(rng);
            amount[n] = 100.0f * u(rng);
        }
        block.process(f, count, fs, gains, em);
        blockDs.process(ds, em, amount, count, k, dsGain);
        for (uint32_t n = 0; n < count; ++n) {
            CompressorGains r;
            float e, g;
            frame.process(f + n, 1, fs, &r, &e);
            frameDs.process(ds + n, &e, amount + n, 1, k, &g);
            ASSERT_TRUE(same(r.classic, gains[n].classic) && same(r.fet, gains[n].fet) &&
                        same(r.fetIn, gains[n].fetIn) && same(r.fetOut, gains[n].fetOut) && r.mode == gains[n].mode &&
                        same(e, em[n]) && same(g, dsGain[n]))
                << "chunk " << chunk << " frame " << n;
        }
        ASSERT_TRUE(same(frame.classicReduction(), block.classicReduction()) &&
                    same(frame.fetReduction(), block.fetReduction()) && same(frame.fetMeter(), block.fetMeter()) &&
                    same(frameDs.reduction(), blockDs.reduction()));
    }
}
