#include "Biquad.hpp"
#include "BlockConstants.hpp"
#include "Engine.hpp"
#include "Equaliser.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace tuvo;
using namespace tuvo::test;

namespace {

// Gain in dB of a steady sine at hz through the engine, measured over whole periods at the end.
double sineGainDb(Engine& e, double fs, double hz, double amplitude, double seconds) {
    const size_t frames = size_t(seconds * fs);
    const Buffer in = sine(fs, hz, amplitude, frames);
    const Buffer out = render(e, in);
    const size_t window = size_t(fs / 10);  // 0.1 s: whole periods for the test frequencies
    return toDb(amplitudeAt(out.ch[0], frames - window, frames, hz, fs) /
                amplitudeAt(in.ch[0], frames - window, frames, hz, fs));
}

}  // namespace

// The cascade run by the chain has the magnitude of its five designs.
TEST(Equaliser, StaticMagnitudeMatchesDesigns) {
    const float fs = 48000.0f;
    const BiquadCoeffs designs[] = {designHighPass(140, fs), designPeaking(250, 0.82f, 6, fs),
                                    designPeaking(800, 2.0f, -5, fs), designPeaking(3000, 0.7f, 4, fs),
                                    designHighShelf(8000, -4, fs)};
    for (double hz : {60.0, 140.0, 250.0, 800.0, 1500.0, 3000.0, 8000.0, 15000.0}) {
        Engine e(fs);
        bypassAll(e);
        set(e, {{kEqOn, 1},
                {kCleanup, 140},
                {kBody, 6},
                {kBodyFrequency, 250},
                {kLowMidFreq, 800},
                {kLowMidGain, -5},
                {kLowMidQ, 2},
                {kPresenceFreq, 3000},
                {kPresenceGain, 4},
                {kPresenceQ, 0.7f},
                {kAir, -4},
                {kAirFrequency, 8000}});
        e.activate();
        double expected = 1.0;
        for (const BiquadCoeffs& c : designs)
            expected *= magnitudeAt(c, hz, fs);
        EXPECT_NEAR(sineGainDb(e, fs, hz, 0.25, 0.5), toDb(expected), 0.01) << hz << " Hz";
    }
}

// Range -6 dB at threshold -30 dB: a smoothstep over the 12 dB above the threshold.
// The Air band is driven at Nyquist (samples alternating +-a): its high-pass detector
// then outputs a steady +-a, so the band level is exactly a, and the shelf, the
// low cut and the rest of the flat cascade have a gain of exactly the shelf gain.
TEST(Equaliser, DynamicBandOffsetFollowsBandLevel) {
    struct Case {
        float range;
        float levelDb;
        double offsetDb;
    } const cases[] = {{-6, -36, 0}, {-6, -30, 0},     {-6, -24, -3}, {-6, -18, -6},
                       {-6, -6, -6}, {6, -27, 0.9375}, {6, -10, 6},   {-15, -21, -15 * 0.84375}};
    const double fs = 48000.0;
    for (const Case& c : cases) {
        Engine e(fs);
        bypassAll(e);
        set(e, {{kEqOn, 1}, {kBody, 0}, {kAir, 0}, {kAirDynThreshold, -30}, {kAirDynRange, c.range}});
        e.activate();
        const float a = std::pow(10.0f, c.levelDb / 20.0f);
        const Buffer out = render(e, square(a, size_t(fs / 2), 1));
        EXPECT_NEAR(toDb(std::fabs(out.ch[0].back()) / a), c.offsetDb, 0.01)
            << "range " << c.range << " at " << c.levelDb << " dB";
    }
}

TEST(Equaliser, RangeBackToZeroGlidesOffsetAway) {
    const double fs = 48000.0;
    Engine e(fs);
    bypassAll(e);
    set(e, {{kEqOn, 1},
            {kCleanup, 20},
            {kBody, 0},
            {kAir, 0},
            {kLowMidFreq, 500},
            {kLowMidDynThreshold, -40},
            {kLowMidDynRange, -10}});
    e.activate();
    const double lowCut = toDb(magnitudeAt(designHighPass(20, fs), 500, fs));
    EXPECT_NEAR(sineGainDb(e, fs, 500, 0.5, 0.5) - lowCut, -10.0, 0.05);
    e.setParameterValue(kLowMidDynRange, 0.0f);
    // 0.08 per 16-sample tick: gone well within 0.1 s, then snapped to exactly 0.
    EXPECT_NEAR(sineGainDb(e, fs, 500, 0.5, 0.3) - lowCut, 0.0, 1e-4);
}

// Designs are limited to 0.44 fs: at 32 kHz an Air frequency of 16 kHz acts at 14.08 kHz.
TEST(Equaliser, FrequencyLimitedAtLowSampleRates) {
    const double fs = 32000.0;
    auto run = [&](float airHz) {
        Engine e(fs);
        bypassAll(e);
        set(e, {{kEqOn, 1}, {kAir, 12}, {kAirFrequency, airHz}, {kAirDynRange, -6}, {kAirDynThreshold, -50}});
        e.activate();
        return render(e, noise(0.5f, 8000, 9));
    };
    const Buffer limited = run(16000.0f), atLimit = run(14080.0f), below = run(14000.0f);
    EXPECT_EQ(limited.ch[0], atLimit.ch[0]);
    EXPECT_EQ(limited.ch[1], atLimit.ch[1]);
    EXPECT_NE(limited.ch[0], below.ch[0]);
}

TEST(Equaliser, SwitchOffPassesInputWhileFiltersKeepRunning) {
    // With the switch off the cascade is bypassed exactly; switching back on mid-signal
    // continues from warm memories, so the result matches an engine that was on all along
    // once the 16 ms fade has completed.
    const double fs = 48000.0;
    Engine toggled(fs), always(fs);
    for (Engine* e : {&toggled, &always}) {
        bypassAll(*e);
        set(*e, {{kEqOn, 1}, {kBody, 9}, {kCleanup, 200}});
        e->activate();
    }
    toggled.setParameterValue(kEqOn, 0.0f);
    toggled.activate();
    const Buffer in = noise(0.5f, 24000, 4);
    Buffer first(12000), second(12000);
    for (int c = 0; c < 2; ++c) {
        std::copy(in.ch[c].begin(), in.ch[c].begin() + 12000, first.ch[c].begin());
        std::copy(in.ch[c].begin() + 12000, in.ch[c].end(), second.ch[c].begin());
    }
    EXPECT_EQ(render(toggled, first).ch[0], first.ch[0]);
    render(always, first);
    toggled.setParameterValue(kEqOn, 1.0f);
    const Buffer a = render(toggled, second), b = render(always, second);
    EXPECT_NE(a.ch[0][10], b.ch[0][10]);        // fading in
    EXPECT_EQ(a.ch[0].back(), b.ch[0].back());  // snapped, same memories
}

// The band detectors' envelopes (four bands in vector lanes) against a plain
// form: each band's detector filter per channel, max(|left|, |right|), the
// 8 ms / 95 ms follower and its flush; a band with range 0 holds 0, also when
// both bands of a lane pair or all four are off. Loud noise, then silence
// down to the flush.
TEST(Equaliser, DetectorEnvelopesMatchPlainForm) {
    const float fs = 48000.0f;
    const BlockConstants k = BlockConstants::make(fs, 16, 16);
    EqControls c;
    c.freq[0] = 250.0f;
    c.freq[1] = 900.0f;
    c.freq[2] = 3500.0f;
    c.freq[3] = 9000.0f;
    c.q[0] = Equaliser::kBodyQ;
    c.q[1] = 1.3f;
    c.q[2] = 0.8f;
    c.q[3] = Equaliser::kAirDetectorQ;
    const Buffer loud = noise(0.8f, 4000, 11);
    for (const auto& ranges :
         {std::array<float, 4>{-6, 0, 4, 3}, std::array<float, 4>{0, 0, -2, 5}, std::array<float, 4>{0, 0, 0, 0}}) {
        EqDynamics dyn;
        for (int b = 0; b < 4; ++b) {
            dyn.threshold[b] = -30.0f;
            dyn.range[b] = ranges[b];
        }
        Equaliser eq;
        eq.reset();
        eq.refresh(c, dyn, fs);
        BiquadCoeffs design[4];
        for (int b = 0; b < 3; ++b)
            design[b] = designBandPass(c.freq[b], c.q[b], fs);
        design[3] = designHighPass(c.freq[3], fs);
        BiquadState memory[4][2];
        float envelope[4] = {};
        for (size_t n = 0; n < 260000; ++n) {  // 5.4 s: the release reaches the flush
            const float x[2] = {n < 4000 ? loud.ch[0][n] : 0.0f, n < 4000 ? loud.ch[1][n] : 0.0f};
            eq.detect(x, dyn, k);
            for (int b = 0; b < 4; ++b) {
                if (ranges[b] == 0.0f) {
                    envelope[b] = 0.0f;
                } else {
                    const float v = std::max(std::fabs(memory[b][0].process(design[b], x[0])),
                                             std::fabs(memory[b][1].process(design[b], x[1])));
                    const float w = envelope[b] < v ? k.dynamicAttack : k.dynamicRelease;
                    envelope[b] = envelope[b] + (v - envelope[b]) * (1.0f - w);
                    flushTiny(envelope[b], kEnvelopeFloor);
                }
                ASSERT_EQ(eq.envelope(b), envelope[b]) << "band " << b << " frame " << n;
            }
        }
        EXPECT_EQ(eq.envelope(0) + eq.envelope(2), 0.0f);  // flushed after the long silence
    }
}
