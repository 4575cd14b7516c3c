#include "DynamicsLaws.hpp"
#include "Engine.hpp"
#include "Saturation.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tuvo;
using namespace tuvo::test;

namespace {

constexpr double kFs = 48000.0;

void saturationOnly(Engine& e, Settings extra) {
    bypassAll(e);
    set(e, {{kSatOn, 1}, {kSatMix, 100}, {kSatTone, 0}, {kSatOutput, 0}, {kSatDrive, 12}});
    set(e, extra);
    e.activate();
}

}  // namespace

// "Tube" is asymmetric and adds even harmonics; "Tape" and "Soft Clip" are
// odd-symmetric, so a sine gains only odd harmonics.
TEST(Saturation, TubeAddsEvenHarmonicsTapeAndSoftClipOnlyOdd) {
    const double f0 = 1000.0;
    const size_t frames = 9600, from = 4800;  // analyse 100 whole periods after the start
    for (int mode : {kSatTube, kSatTape, kSatSoftClip}) {
        Engine e(kFs);
        saturationOnly(e, {{kSatMode, float(mode)}});
        const Buffer out = render(e, sine(kFs, f0, 0.5, frames));
        const double h1 = amplitudeAt(out.ch[0], from, frames, f0, kFs);
        const double h2 = amplitudeAt(out.ch[0], from, frames, 2 * f0, kFs) / h1;
        const double h3 = amplitudeAt(out.ch[0], from, frames, 3 * f0, kFs) / h1;
        EXPECT_GT(toDb(h3), -40.0) << "mode " << mode;
        if (mode == kSatTube)
            EXPECT_GT(toDb(h2), -40.0);
        else
            EXPECT_LT(toDb(h2), -110.0) << "mode " << mode;
    }
}

// With drive 0 dB, tone 0 and output 0 dB, "Tape" is transparent for small signals.
TEST(Saturation, SmallSignalsPassAtUnityGain) {
    Engine e(kFs);
    saturationOnly(e, {{kSatMode, kSatTape}, {kSatDrive, 0}});
    const Buffer in = sine(kFs, 500, 0.001, 4800);
    const Buffer out = render(e, in);
    for (size_t n = 100; n < in.frames(); ++n)
        ASSERT_NEAR(out.ch[0][n], in.ch[0][n], 2e-6f) << n;
}

// The half-sample point of the first sample after activation is taken against a
// previous value of 0: h = u / 2.
TEST(Saturation, FirstSampleAfterActivateStartsFromZero) {
    Engine e(kFs);
    saturationOnly(e, {{kSatMode, kSatTape}, {kSatDrive, 0}});
    render(e, square(0.9f, 1000));
    e.activate();
    Buffer in(1);
    in.ch[0][0] = in.ch[1][0] = 0.8f;
    const float first = render(e, in).ch[0][0];
    // The 2.1 kHz low-pass has taken one step from 0, but the tone is 0, so u = 0.8.
    const double expected = 0.8 + 0.55 * (std::tanh(0.8) - 0.8) + 0.45 * (std::tanh(0.4) - 0.4);
    EXPECT_NEAR(first, expected, 1e-6);
}

TEST(Saturation, OffOrZeroMixPassesUnchanged) {
    const Buffer in = noise(0.9f, 4800, 8);
    for (const auto& [on, mix] : {std::pair{0.0f, 70.0f}, std::pair{1.0f, 0.0f}}) {
        Engine e(kFs);
        saturationOnly(e, {{kSatOn, on}, {kSatMix, mix}, {kSatDrive, 30}});
        EXPECT_EQ(render(e, in).ch[1], in.ch[1]);
    }
}

// Blocks of any length (the shapers' tanh taken for the whole block) must give
// the samples of one frame at a time bit for bit, with controls moving from
// frame to frame and a blend that reaches zero (memories left alone) in the
// middle of a block.
TEST(Saturation, BlocksEqualFrameByFrame) {
    const float toneLowpass = 0.24f, dcPole = 0.9997f;
    const Buffer in = noise(0.8f, 4000, 5);
    for (int32_t mode : {kSatTube, kSatTape, kSatSoftClip}) {
        Saturation frame, block;
        Buffer a = in, b = in;
        SaturationControls controls[kChunkFrames];
        size_t pos = 0;
        for (uint32_t count = 1; pos < in.frames(); count = (count + 10) % kChunkFrames + 1) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(count, in.frames() - pos));
            for (uint32_t i = 0; i < n; ++i) {
                const float t = static_cast<float>(pos + i) / static_cast<float>(in.frames());
                SaturationControls& c = controls[i];
                c.drive = 24.0f * t;
                c.tone = 100.0f - 200.0f * t;
                c.output = -6.0f * t;
                c.mix = (pos + i) % 700 < 100 ? 0.0f : 100.0f * t;
                c.on = 1.0f - t;
                c.mode = mode;
                frame.process(a.ch[0].data() + pos + i, a.ch[1].data() + pos + i, &c, 1, toneLowpass, dcPole);
            }
            block.process(b.ch[0].data() + pos, b.ch[1].data() + pos, controls, n, toneLowpass, dcPole);
            pos += n;
        }
        EXPECT_EQ(a.ch[0], b.ch[0]) << "mode " << mode;
        EXPECT_EQ(a.ch[1], b.ch[1]) << "mode " << mode;
    }
}

// The asymmetric "Tube" curve leaves no DC, in the main saturation, in a stack
// slot and in the factory chains that use it: a 1 kHz sine at -6 dBFS comes out
// with a mean below -80 dBFS (-33 dBFS without the blocker), 20 Hz keeps its
// level, and silence after signal ends in exact zeros once the chains' tails
// have decayed.
TEST(Saturation, TubeLeavesNoDcAndSilenceGivesZeros) {
    const Configuration cases[] = {
        {"main Tube", [](Engine& e) { saturationOnly(e, {}); }},
        {"stack Tube",
         [](Engine& e) {
             bypassAll(e);
             set(e, {{stackIndex(0, kSlotType), 4}, {stackIndex(0, kSlotDrive), 12}});
         }},
        {"factory 0", [](Engine& e) { applyFactoryPreset(e, 0); }},
        {"factory 2", [](Engine& e) { applyFactoryPreset(e, 2); }},
        {"factory 11", [](Engine& e) { applyFactoryPreset(e, 11); }},
    };
    const size_t second = size_t(kFs);
    for (const Configuration& c : cases) {
        Engine e(kFs);
        c.apply(e);
        e.activate();
        Buffer in = sine(kFs, 1000.0, 0.5, 20 * second);
        for (int ch = 0; ch < 2; ++ch)
            std::fill(in.ch[ch].begin() + 2 * second, in.ch[ch].end(), 0.0f);
        const Buffer out = render(e, in);
        for (int ch = 0; ch < 2; ++ch) {
            double mean = 0.0;  // one second of whole periods, after the first
            for (size_t n = second; n < 2 * second; ++n)
                mean += out.ch[ch][n];
            mean /= double(second);
            EXPECT_LT(std::fabs(mean), 1e-4) << c.name << " channel " << ch << ": mean " << mean;
            EXPECT_EQ(maxAbs(out.ch[ch], 19 * second), 0.0f) << c.name << " channel " << ch;
        }
    }
    // 20 Hz through the main "Tube" at low drive keeps its level within 0.1 dB.
    Engine e(kFs);
    saturationOnly(e, {{kSatDrive, 0}});
    const Buffer in = sine(kFs, 20.0, 0.01, 2 * second);
    const Buffer out = render(e, in);
    EXPECT_NEAR(toDb(amplitudeAt(out.ch[0], second, 2 * second, 20.0, kFs) / 0.01), 0.0, 0.1);
}
