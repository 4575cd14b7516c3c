/*
 * Runs the complete Engine on synthetic signals and checks the rules a host depends on: exact
 * bypass, results that do not depend on how audio is cut into blocks, clean resets, finite output
 * and an honest tail. Many tests run two engines and compare their output bit for bit, so a change
 * that alters only rounding in one path still fails. Where a test calls activate, its starting
 * settings go in first, because a switch changed afterwards fades instead of jumping. everythingOn
 * and material supply the shared busy setup and input, and identical makes the exact comparisons.
 */
#include "Biquad.hpp"
#include "Engine.hpp"
#include "EngineAccess.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

using namespace tuvo;
using namespace tuvo::test;

namespace {

// Every module on with audible settings, the FET model, three filled stack slots.
void everythingOn(Engine& e) {
    // Relies on the indices from kInputOn to kPlateOn being contiguous and all being switches: a
    // parameter inserted between them would be set to 1 here as well.
    for (uint32_t i = kInputOn; i <= kPlateOn; ++i)
        e.setParameterValue(i, 1.0f);
    set(e, {{kSatOn, 1},          {kOptoOn, 1},         {kCompModel, 1},     {kFetRatio, 4},
            {kEnhanceAmount, 60}, {kEnhanceVoice, 3},   {kGateRange, 20},    {kGateThreshold, -40},
            {kDelayMix, 35},      {kDelayFeedback, 50}, {kSpace, 60},        {kLimiter, 100},
            {kMakeup, 6},         {kDrive, 40},         {kBodyDynRange, -6}, {kPresenceDynRange, 6},
            {kAirDynRange, -4},   {kLowMidDynRange, 3}, {kMix, 85},          {kSatMode, 1},
            {kOptoMode, 1}});
    set(e, {{stackIndex(0, kSlotType), 1},
            {stackIndex(0, kSlotBell), 6},
            {stackIndex(1, kSlotType), 2},
            {stackIndex(2, kSlotType), 4}});
}

// Speech-like test material: noise bursts over a low tone.
Buffer material(double fs, size_t frames) {
    // Loud and quiet stretches make the level-dependent modules both act and recover. The pattern
    // repeats every 12000 frames: 8000 at full level, then 4000 at 0.02, so the first pause covers
    // frames 8000 to 11999. The right channel is scaled by a further 0.8 so that swapped or merged
    // channels show up.
    Buffer b = sine(fs, 180.0, 0.3, frames) + noise(0.4f, frames, 7);
    for (size_t n = 0; n < frames; ++n) {
        const float env = ((n / 4000) % 3 == 2) ? 0.02f : 1.0f;  // pauses
        b.ch[0][n] *= env;
        b.ch[1][n] *= env * 0.8f;
    }
    return b;
}

// Stricter than comparing floats: 0 and -0 count as different, and NaNs with equal bits count as
// equal. The frame counts are compared first because both memcmp calls take their length from a.
bool identical(const Buffer& a, const Buffer& b) {
    return a.frames() == b.frames() && std::memcmp(a.ch[0].data(), b.ch[0].data(), a.frames() * sizeof(float)) == 0 &&
           std::memcmp(a.ch[1].data(), b.ch[1].data(), a.frames() * sizeof(float)) == 0;
}

}  // namespace

TEST(Engine, EmptyBlockTouchesNoOutputButStartsAnalysis) {
    Engine e(44100.0);
    e.setParameterValue(kAnalyzeVocal, 1.0f);
    // The outputs start at 7 so that any write shows, even a write of zeros.
    float l[4] = {7, 7, 7, 7}, r[4] = {7, 7, 7, 7};
    const float in[4] = {};
    const float* inputs[2] = {in, in};
    float* outputs[2] = {l, r};
    e.run(inputs, outputs, 0);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(l[n], 7.0f);
        EXPECT_EQ(r[n], 7.0f);
    }
    EXPECT_GT(e.getParameterValue(kAnalysisProgress), 0.0f);
}

// The input must come back exactly, so no module may leave even a rounding step behind when it is
// off. Setting the switches before activate matters: one turned off later would still be fading
// for about 6500 samples at this rate.
TEST(Engine, ModulesOffPassInputBitForBit) {
    Engine e(44100.0);
    bypassAll(e);
    // Non-default values everywhere else must not leak through the off switches.
    set(e, {{kInput, 9},
            {kMakeup, 12},
            {kLimiter, 100},
            {kCeiling, -9},
            {kCompress, 100},
            {kGateRange, 36},
            {kDrive, 100},
            {kDelayMix, 60},
            {kSpace, 100},
            {kCompModel, 1},
            {kBodyDynRange, -12},
            {kSatDrive, 30}});
    e.activate();
    const Buffer in = noise(0.9f, 20000, 3);
    EXPECT_TRUE(identical(render(e, in), in));
}

TEST(Engine, FirstSampleAfterActivateIsAControlTick) {
    // Coefficients are still pass-through from construction; the first output sample
    // must already use the designed cascade: its impulse response starts at the
    // product of the five b0 values.
    const float fs = 48000.0f;
    Engine e(fs);
    bypassAll(e);
    set(e, {{kEqOn, 1},
            {kCleanup, 220},
            {kBody, 9},
            {kBodyFrequency, 400},
            {kLowMidGain, -7},
            {kPresenceGain, 8},
            {kPresenceFreq, 5000},
            {kAir, 10},
            {kAirFrequency, 9000}});
    e.activate();
    Buffer in(4);
    in.ch[0][0] = in.ch[1][0] = 1.0f;
    const Buffer out = render(e, in);
    // With cleared filter memories, the first output of a cascade fed an impulse depends on the b0
    // values alone, since all other terms multiply past samples. The test sets no frequency for
    // the low-mid band, so the 330 here, like the fixed Q values, must be kept equal to what
    // Engine uses itself.
    const float b0 = designHighPass(220, fs).b0 * designPeaking(400, 0.82f, 9, fs).b0 *
                     designPeaking(330, 1.1f, -7, fs).b0 * designPeaking(5000, 1.1f, 8, fs).b0 *
                     designHighShelf(9000, 10, fs).b0;
    EXPECT_NEAR(out.ch[0][0], b0, 1e-6f * std::fabs(b0));
    // Guards the check above: if the designed product were 1, untouched pass-through coefficients
    // would satisfy it too.
    EXPECT_NE(out.ch[0][0], 1.0f);
}

TEST(Engine, SwitchFadesOverSixteenMillisecondsThenSnaps) {
    const double fs = 44100.0;
    Engine e(fs);
    bypassAll(e);
    set(e, {{kInputOn, 1}, {kInput, 6}});
    e.activate();
    // The input must stay at 0.5 for the whole buffer, because weight divides by that value and
    // the last loop expects it back exactly.
    const Buffer dc = square(0.5f, 20000, 20000);
    render(e, Buffer(1000));
    // Changed between two render calls, so the first step of the fade falls on sample 0 of out.
    e.setParameterValue(kInputOn, 0.0f);
    const Buffer out = render(e, dc);
    // Output gain is 10^(6 s / 20), s being the smoothed switch.
    auto weight = [&](size_t n) { return 20.0 * std::log10(out.ch[0][n] / 0.5) / 6.0; };
    EXPECT_NEAR(weight(0), 1.0 - (1.0 - std::exp(-1.0 / (0.016 * fs))), 1e-4);
    EXPECT_NEAR(weight(size_t(0.016 * fs) - 1), std::exp(-1.0), 0.003);
    // Ends as the index of the first sample whose weight is under the snap threshold.
    size_t below = 0;
    while (weight(below) >= 1e-4)
        ++below;
    EXPECT_NEAR(double(below), 0.016 * fs * std::log(1e4), 3.0);
    // The snap comes one sample after the threshold is crossed. At a weight just under 1e-4 the
    // output is still about 0.500035, which a float can tell from 0.5.
    EXPECT_NE(out.ch[0][below], 0.5f);
    for (size_t n = below + 1; n < out.frames(); ++n)
        ASSERT_EQ(out.ch[0][n], 0.5f) << n;  // snapped to 0 exactly
}

// Hosts may pass the same pointers for input and output, so the Engine must have read what it
// needs from a block before overwriting it. Both runs use blocks of 256, the last one holding 48
// frames, so aliasing is the only difference between them.
TEST(Engine, InPlaceMatchesSeparateBuffers) {
    Engine a(44100.0), b(44100.0);
    everythingOn(a);
    everythingOn(b);
    a.activate();
    b.activate();
    const Buffer in = material(44100.0, 30000);
    const Buffer separate = render(a, in, 256);
    Buffer inPlace = in;
    for (size_t pos = 0; pos < in.frames(); pos += 256) {
        float* io[2] = {inPlace.ch[0].data() + pos, inPlace.ch[1].data() + pos};
        b.run(io, io, static_cast<uint32_t>(std::min<size_t>(256, in.frames() - pos)));
    }
    EXPECT_TRUE(identical(separate, inPlace));
}

TEST(Engine, OutputIndependentOfBlockSize) {
    const Buffer in = material(48000.0, 24000);
    Buffer reference;
    // 512 has to stay first, since it fills the reference for the others. Neither 512 nor 7
    // divides 24000, so short final blocks are covered, and work tied to block starts instead of
    // to a running sample count would show as a difference.
    for (size_t block : {size_t(512), size_t(1), size_t(7)}) {
        Engine e(48000.0);
        everythingOn(e);
        e.activate();
        const Buffer out = render(e, in, block);
        if (block == 512)
            reference = out;
        else
            EXPECT_TRUE(identical(out, reference)) << "block " << block;
    }
}

// Controls used unsmoothed (the FET ratio, the saturation and optical modes),
// changed while every other control rests, act from the next block: the
// output changes, and alike for blocks of 512 and of 7 frames.
TEST(Engine, UnsmoothedControlChangedWhileRestingTakesEffect) {
    const Buffer in = material(48000.0, 28672);
    const size_t change = 14336;  // a multiple of 512 and of 7
    // Each value differs from the one everythingOn sets: ratio 4 becomes 1, saturation mode 1
    // becomes 2 and optical mode 1 becomes 0.
    for (const auto& [index, value] : {std::pair<uint32_t, float>{kFetRatio, 1}, {kSatMode, 2}, {kOptoMode, 0}}) {
        SCOPED_TRACE(index);
        Buffer outputs[3];
        for (int run = 0; run < 3; ++run) {  // unchanged, changed in 512-frame blocks, in 7-frame blocks
            Engine e(48000.0);
            everythingOn(e);
            e.activate();
            const size_t block = run == 2 ? 7 : 512;
            // Splitting at 14336, which is 28 blocks of 512 or 2048 blocks of 7, puts the change
            // on a block boundary at the same sample in both runs.
            Buffer first(change), second(in.frames() - change);
            for (int c = 0; c < 2; ++c) {
                std::copy(in.ch[c].begin(), in.ch[c].begin() + change, first.ch[c].begin());
                std::copy(in.ch[c].begin() + change, in.ch[c].end(), second.ch[c].begin());
            }
            render(e, first, block);
            if (run > 0)
                e.setParameterValue(index, value);
            outputs[run] = render(e, second, block);
        }
        // Only the second halves are kept. They must differ from the unchanged run, which proves
        // the control is audible here; without that, the equality below could hold even if the
        // change were ignored.
        EXPECT_FALSE(identical(outputs[0], outputs[1]));
        EXPECT_TRUE(identical(outputs[1], outputs[2]));
    }
}

TEST(Engine, ActivateResetsAllProcessingState) {
    const Buffer in = material(44100.0, 20000);
    Engine used(44100.0), fresh(44100.0);
    everythingOn(used);
    everythingOn(fresh);
    used.activate();
    fresh.activate();
    // Louder than the test material, to leave delay lines, envelopes and filters far from rest.
    // The settings are not repeated after the second activate, so it must clear the processing
    // state but keep the parameters.
    render(used, noise(1.5f, 30000, 11));
    used.activate();
    EXPECT_TRUE(identical(render(used, in), render(fresh, in)));
}

TEST(Engine, SampleRateChangeResizesLinesAndResets) {
    Engine e(44100.0);
    EXPECT_EQ(EngineAccess::delayLineLength(e, 0), 41899u);  // floor(0.95 fs) + 4
    EXPECT_EQ(EngineAccess::roomLineLength(e, 1), 5294u);    // floor(0.12 fs) + 2
    everythingOn(e);
    e.activate();
    render(e, material(44100.0, 20000));
    e.setParameterValue(kAnalyzeVocal, 1.0f);
    render(e, Buffer(64));
    ASSERT_GT(e.getParameterValue(kAnalysisProgress), 0.0f);

    // prepare alone has to resize the lines, stop the measurement and reset the state: no activate
    // follows, yet the output must match a fresh engine's. The parameter values must survive it.
    e.prepare(96000.0);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(EngineAccess::delayLineLength(e, c), 91204u);
        EXPECT_EQ(EngineAccess::roomLineLength(e, c), 11522u);
    }
    EXPECT_EQ(e.getParameterValue(kAnalysisProgress), 0.0f);

    Engine fresh(96000.0);
    everythingOn(fresh);
    fresh.activate();
    const Buffer in = material(96000.0, 20000);
    EXPECT_TRUE(identical(render(e, in), render(fresh, in)));
}

// Non-finite samples, and finite ones beyond 2^32 whose squares would overflow
// the detectors, are silence to the chain, whatever is switched on.
TEST(Engine, NonFiniteOrHugeInputSampleActsAsSilence) {
    // Each row holds the left and right samples for frame 100, then the right sample for frame
    // 3000. 4294967808 is 2^32 + 512, the next float above the largest accepted value, so it pins
    // the limit from above.
    const float bad[][3] = {{NAN, INFINITY, -INFINITY}, {1e20f, -1e30f, 3e38f}, {4294967808.0f, -1e10f, -3.4e38f}};
    for (const auto& values : bad)
        for (const bool all : {false, true}) {
            Engine a(44100.0), b(44100.0);
            if (all) {
                everythingOn(a);
                everythingOn(b);
            }
            a.activate();
            b.activate();
            Buffer in = material(44100.0, 8000);
            in.ch[0][100] = in.ch[1][100] = 0.0f;
            // The left sample at frame 3000 keeps its value, so only the offending channel may be
            // silenced, not the whole frame.
            in.ch[1][3000] = 0.0f;
            Buffer poisoned = in;
            poisoned.ch[0][100] = values[0];
            poisoned.ch[1][100] = values[1];
            poisoned.ch[1][3000] = values[2];
            EXPECT_TRUE(identical(render(a, poisoned), render(b, in))) << values[0] << (all ? ", every module" : "");
        }
}

// The largest sample still processed (2^32) leaves every output and state finite:
// a second later the chain still answers a quiet sine.
TEST(Engine, LargestAcceptedSampleKeepsTheChainFinite) {
    const double fs = 44100.0;
    for (const bool all : {false, true}) {
        Engine e(fs);
        if (all)
            everythingOn(e);
        e.activate();
        Buffer in = sine(fs, 1000.0, 0.1, size_t(3 * fs));
        in.ch[0][1000] = 4294967296.0f;
        in.ch[1][1001] = -4294967296.0f;
        const Buffer out = render(e, in);
        for (int c = 0; c < 2; ++c)
            for (float v : out.ch[c])
                ASSERT_TRUE(std::isfinite(v)) << (all ? "every module" : "defaults");
        // Finite output alone would also pass for a chain stuck at silence. In the third second
        // the tone must still reach 1e-3, a hundredth of its input level, so detectors must have
        // recovered from the spike.
        EXPECT_GT(amplitudeAt(out.ch[0], size_t(2 * fs), size_t(3 * fs), 1000.0, fs), 1e-3);
    }
}

// A switched-off module is silent from the first sample after an activation:
// the enhancer's amount does not start from the amount alone.
TEST(Engine, SwitchedOffEnhancerIsSilentAfterActivation) {
    const Buffer in = material(48000.0, 4800);
    Engine off(48000.0), silent(48000.0);
    set(off, {{kEnhancerOn, 0.0f}, {kEnhanceAmount, 100.0f}});
    set(silent, {{kEnhancerOn, 0.0f}, {kEnhanceAmount, 0.0f}});
    off.activate();
    silent.activate();
    // Both engines have the enhancer off and differ only in its amount. If activation started the
    // smoothed amount at 100 without applying the switch, the first engine would fade out audibly
    // and the outputs would differ.
    EXPECT_TRUE(identical(render(off, in), render(silent, in)));
    off.prepare(96000.0);  // a rate change activates again
    silent.prepare(96000.0);
    const Buffer in96 = material(96000.0, 9600);
    EXPECT_TRUE(identical(render(off, in96), render(silent, in96)));
}

// The dynamics and saturation stages are switched off because their level control could hide a
// loop that grows. What remains is the longest, most strongly fed delay with both reverbs at full
// decay.
TEST(Engine, LongRunAtMaximumFeedbackStaysFiniteAndDecays) {
    const double fs = 44100.0;
    Engine e(fs);
    everythingOn(e);
    set(e, {{kDelayFeedback, 72},
            {kDelayMix, 60},
            {kDelayTime, 900},
            {kRoomDecay, 100},
            {kSpace, 100},
            {kPlateDecay, 100},
            {kPlateMix, 65},
            {kPlateTone, 9000},
            {kLimiter, 0},
            {kCompressorOn, 0},
            {kOptoOn, 0},
            {kGateOn, 0},
            {kSatOn, 0}});
    e.activate();
    const Buffer loud = noise(1.0f, size_t(10 * fs), 5);
    const Buffer out = render(e, loud, 4096);
    const Buffer tail = render(e, Buffer(size_t(20 * fs)), 4096);
    for (const Buffer* b : {&out, &tail})
        for (int c = 0; c < 2; ++c)
            for (float v : b->ch[c])
                ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(maxAbs(out.ch[0]), 40.0f);
    EXPECT_LT(maxAbs(out.ch[1]), 40.0f);
    // Checks only the final second, 19 s or more after the noise stops. The 900 ms delay has by
    // then repeated about 21 times, and 0.72 to the 21st power is about 0.001.
    const size_t last = tail.frames() - size_t(fs);
    EXPECT_LT(maxAbs(tail.ch[0], last), 1e-3f);
    EXPECT_LT(maxAbs(tail.ch[1], last), 1e-3f);
}

// A meter at rest reads 0, never -0 (hosts and the tool print "-0.0" for it),
// after silence and after a signal that made every reduction work.
TEST(Engine, ReductionMetersAtRestAreNotNegativeZero) {
    Engine e(48000.0);
    everythingOn(e);
    const uint32_t meters[] = {kCompressorReduction, kLimiterReduction, kOptoReduction};
    for (float level : {0.0f, 1.0f}) {
        render(e, sine(48000.0, 200.0, level, 48000));
        // Eight seconds of silence give the reductions time to release before the meters are read.
        render(e, sine(48000.0, 200.0, 0.0f, 48000 * 8));
        for (uint32_t m : meters) {
            const float v = e.getParameterValue(m);
            // Tests the sign bit because -0 compares equal to 0. It also rejects any reading below
            // zero.
            EXPECT_FALSE(std::signbit(v)) << parameterInfo(m).symbol << " after level " << level << ": " << v;
        }
    }
}

// The reported tail covers the ring-out: a noise burst, then silence until
// the output stays under -90 dBFS, for the defaults, every factory chain and
// the longest plate, delay and room; and it is not wildly longer.
TEST(Engine, TailCoversTheRingOut) {
    constexpr double fs = 48000.0;
    constexpr float kFloor = 3.16227766e-5f;  // -90 dBFS
    struct Case {
        const char* name;
        int preset;  // a factory chain, or -1
        Settings settings;
    };
    const Case cases[] = {
        {"defaults", -1, {}},
        {"longest plate", -1, {{kPlateOn, 1}, {kPlateMix, 65}, {kPlateDecay, 100}, {kPlateTone, 9000}}},
        {"longest delay",
         -1,
         {{kDelayOn, 1}, {kDelayMix, 100}, {kDelayFeedback, 72}, {kDelayTime, 900}, {kDelayTone, 12000}}},
        {"longest room", -1, {{kSpaceOn, 1}, {kSpace, 100}, {kRoomDecay, 100}}},
        {"all three",
         -1,
         {{kPlateOn, 1},
          {kPlateMix, 65},
          {kPlateDecay, 100},
          {kDelayOn, 1},
          {kDelayMix, 100},
          {kDelayFeedback, 72},
          {kDelayTime, 900},
          {kSpaceOn, 1},
          {kSpace, 100},
          {kRoomDecay, 100}}},
    };
    // The hand-made cases come first, then factory chains 0 to 11. Each case gets a new Engine, so
    // no setting or ringing carries over to the next.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (int p = 0; p < 12; ++p)
        all.push_back({"factory chain", p, {}});
    for (const Case& c : all) {
        Engine e(fs);
        if (c.preset >= 0)
            ASSERT_TRUE(applyFactoryPreset(e, static_cast<uint32_t>(c.preset)));
        set(e, c.settings);
        const double tail = e.tailSeconds();
        const size_t burst = static_cast<size_t>(fs / 2);
        // The silence outlasts the reported tail by two seconds, so ringing beyond the report is
        // still captured and fails the first check below.
        Buffer in = noise(0.9f, burst + static_cast<size_t>((tail + 2.0) * fs), 3);
        std::fill(in.ch[0].begin() + burst, in.ch[0].end(), 0.0f);
        std::fill(in.ch[1].begin() + burst, in.ch[1].end(), 0.0f);
        const Buffer out = render(e, in);
        // Starts at the end of the burst, so a chain that never rings above the floor gives 0 s.
        // Otherwise it ends at the last sample above the floor in either channel.
        size_t last = burst;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t n = burst; n < out.frames(); ++n)
                if (std::fabs(out.ch[ch][n]) > kFloor)
                    last = std::max(last, n);
        const double rings = static_cast<double>(last - burst) / fs;
        // Together the limits allow, for a measured ring of 1.5 s, a reported tail from 1.5 to 7
        // s. The added second leaves room for chains that hardly ring, where four times the ring
        // would be close to zero.
        EXPECT_GE(tail, rings) << c.name << " " << c.preset;
        EXPECT_LE(tail, 4.0 * rings + 1.0) << c.name << " " << c.preset;
    }
}
