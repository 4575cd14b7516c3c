// The EQ page: response graph against the real equaliser, axes, band knobs,
// and the page's presses and band drags through a recording host.
#include "EqGraph.hpp"
#include "Equaliser.hpp"
#include "Pointer.hpp"
#include "TestSignals.hpp"

#include "EditRecorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tuvo;
using namespace tuvo::ui;

namespace {

using Recorder = tuvo::test::EditRecorder;

struct EqPage : ::testing::Test {
    Recorder host;
    ViewState view;
    Mirror mirror{host, view};

    EqPage() { view.page = 2; }
    void set(uint32_t index, float value) { mirror.parameterChanged(index, value); }
    // Every band gain at 0 dB, the low cut at its lowest (20 Hz).
    void flat() {
        for (int32_t b = 1; b < kEqGraphBands; ++b)
            set(static_cast<uint32_t>(bandTable[b].gain), 0.0f);
        set(kCleanup, 20.0f);
    }
    bool press(double cx, double cy) {
        bool repaint = false;
        return pressEqPage(view, mirror, 1, cx, cy, repaint);
    }
};

// Gain in dB of a steady sine through the audio path's equaliser cascade.
double measuredGainDb(const Equaliser& eq, double fs, double hz) {
    const size_t frames = size_t(fs), window = size_t(fs / 10);  // 1 s, last 0.1 s measured
    const test::Buffer in = test::sine(fs, hz, 0.25, frames);
    std::vector<float> out(frames);
    BiquadState mem[kEqFilters];
    for (size_t n = 0; n < frames; ++n)
        out[n] = eq.process(mem, in.ch[0][n]);
    return test::toDb(test::amplitudeAt(out, frames - window, frames, hz, fs) /
                      test::amplitudeAt(in.ch[0], frames - window, frames, hz, fs));
}

}  // namespace

// What the graph draws is what the equaliser does to a sine, with the same
// settings taken from the mirror on one side and the DSP controls on the other.
TEST_F(EqPage, CurveMatchesSinesThroughTheEqualiser) {
    const struct {
        uint32_t index;
        float value;
    } settings[] = {{kCleanup, 140},    {kBody, 6},    {kBodyFrequency, 250}, {kLowMidFreq, 800},
                    {kLowMidGain, -5},  {kLowMidQ, 2}, {kPresenceFreq, 3000}, {kPresenceGain, 4},
                    {kPresenceQ, 0.7f}, {kAir, -4},    {kAirFrequency, 8000}};
    for (const auto& s : settings)
        set(s.index, s.value);
    for (double fs : {44100.0, 96000.0}) {
        EqControls controls;
        controls.cleanup = 140;
        const float freq[] = {250, 800, 3000, 8000}, q[] = {0.82f, 2, 0.7f, 0.7071f}, gain[] = {6, -5, 4, -4};
        for (uint32_t k = 0; k < kEqBands; ++k) {
            controls.freq[k] = freq[k];
            controls.q[k] = q[k];
            controls.gain[k] = gain[k];
        }
        Equaliser eq;
        eq.refresh(controls, EqDynamics{}, static_cast<float>(fs));
        const EqResponse response(mirror, fs);
        for (double hz : {60.0, 140.0, 250.0, 800.0, 1500.0, 3000.0, 8000.0, 15000.0})
            EXPECT_NEAR(response.levelDb(hz), measuredGainDb(eq, fs, hz), 0.02) << hz << " Hz at " << fs;
    }
}

TEST_F(EqPage, FlatCurveShowsOnlyTheLowCut) {
    flat();
    const EqResponse response(mirror, 44100.0);
    // The float coefficients of the audio path's design sit about 0.012 dB
    // below the ideal 20 Hz Butterworth (-0.783 and -0.263 dB).
    EXPECT_NEAR(response.levelDb(30), -0.78, 0.02);
    EXPECT_NEAR(response.levelDb(40), -0.26, 0.02);
    GraphPoint curve[kCurvePoints];
    responseCurve(response, curve);
    EXPECT_FLOAT_EQ(curve[0].x, 58.0f);
    EXPECT_FLOAT_EQ(curve[200].x, 802.0f);
    EXPECT_NEAR(curve[0].y, 403.0f + 3.5f * 0.78f, 3.5f * 0.02f);
    for (const GraphPoint& p : curve) {
        if (p.x >= graphX(100.0f)) {
            EXPECT_NEAR(p.y, 403.0f, 3.5f * 0.01f) << "x " << p.x;
        }
    }
    // The Low Cut handle sits left of the plot and of the panel, unclamped in x.
    EXPECT_NEAR(bandHandle(mirror, response, 0).x, 10.8f, 0.05f);
}

TEST_F(EqPage, PresenceBoostPeaksAtItsHandle) {
    flat();
    set(kPresenceGain, 12);
    set(kPresenceFreq, 2900);
    set(kPresenceQ, 1.1f);
    const EqResponse response(mirror, 44100.0);
    const GraphPoint handle = bandHandle(mirror, response, 3);
    EXPECT_NEAR(handle.x, 589.7f, 0.05f);
    EXPECT_NEAR(handle.y, 361.0f, 0.05f);
}

TEST(EqGraph, AxesAndClamping) {
    EXPECT_FLOAT_EQ(graphX(30), 58.0f);
    EXPECT_NEAR(graphX(18000), 802.0f, 1e-3f);
    const struct {
        float db, y;
    } curve[] = {{0, 403}, {18, 340}, {-18, 466}, {18.3f, 339}, {-18.3f, 467}, {40, 339}, {-90, 467}};
    for (const auto& c : curve)
        EXPECT_NEAR(clampedCurveY(c.db), c.y, 1e-3f) << c.db << " dB";
    const struct { float level, y; } spectrum[] = {{-90, 468}, {-75, 468}, {-40.5f, 403}, {-6, 338}, {0, 338}};
    for (const auto& s : spectrum)
        EXPECT_NEAR(spectrumY(s.level), s.y, 1e-3f) << s.level << " dB";
}

TEST_F(EqPage, LowHostRatesAreTakenAs44100) {
    set(kAirFrequency, 16000);  // limited to 0.44 fs inside the designs
    set(kAir, 9);
    const EqResponse low(mirror, 22050.0), none(mirror, 0.0), standard(mirror, 44100.0);
    EXPECT_EQ(low.sampleRate(), 44100.0f);
    EXPECT_EQ(none.sampleRate(), 44100.0f);
    for (double hz : {100.0, 5000.0, 17000.0})
        EXPECT_EQ(low.levelDb(hz), standard.levelDb(hz));
}

TEST_F(EqPage, SpectrumIsSmoothedAndSpreadAcrossThePlot) {
    GraphPoint points[kSpectrumBands];
    spectrumPoints(mirror, points);  // initial -90 everywhere: a line along the bottom
    for (const GraphPoint& p : points)
        EXPECT_EQ(p.y, 468.0f);
    EXPECT_EQ(points[0].x, 58.0f);
    EXPECT_EQ(points[39].x, 802.0f);
    set(spectrumIndex(0), -6);   // edge bin counts its own level twice
    set(spectrumIndex(20), -6);  // neighbours see a quarter of it
    set(spectrumIndex(21), -90);
    spectrumPoints(mirror, points);
    EXPECT_NEAR(points[0].y, spectrumY(0.75f * -6 + 0.25f * -90), 1e-3f);
    EXPECT_NEAR(points[20].y, spectrumY(0.5f * -6 + 0.5f * -90), 1e-3f);
    EXPECT_NEAR(points[21].y, spectrumY(0.25f * -6 + 0.75f * -90), 1e-3f);
}

TEST(EqGraph, BandKnobsKeepTheirPositions) {
    const int32_t none = kNoParameter;
    const struct {
        int32_t band;
        bool dynamic;
        int32_t knobs[3];
    } cases[] = {
        {0, false, {kCleanup, none, none}},
        {0, true, {kCleanup, none, none}},  // the low cut has no dynamic controls
        {1, false, {kBodyFrequency, kBody, none}},
        {1, true, {kBodyDynThreshold, kBodyDynRange, kBodyFrequency}},
        {2, false, {kLowMidFreq, kLowMidGain, kLowMidQ}},
        {3, true, {kPresenceDynThreshold, kPresenceDynRange, kPresenceFreq}},
        {4, false, {kAirFrequency, kAir, none}},
    };
    for (const auto& c : cases) {
        int32_t knobs[3];
        eqBandKnobs(c.band, c.dynamic, knobs);
        for (int n = 0; n < 3; ++n)
            EXPECT_EQ(knobs[n], c.knobs[n]) << "band " << c.band << " knob " << n;
    }
}

TEST_F(EqPage, SwitchAndChipsChangeTheView) {
    EXPECT_TRUE(press(150, 480));  // "Dynamic"
    EXPECT_TRUE(view.eqDynamicView);
    EXPECT_TRUE(press(111.9, 470));  // "Static", top edge included
    EXPECT_FALSE(view.eqDynamicView);
    EXPECT_FALSE(press(150, 497));  // bottom edge excluded
    const struct { double cx, cy; } chips[] = {{516, 504}, {812.9, 532.9}, {600, 540}, {700, 560}, {661.9, 604.9}};
    for (int32_t b = 0; b < kEqGraphBands; ++b) {
        view.eqDynamicView = true;
        ASSERT_TRUE(press(chips[b].cx, chips[b].cy)) << "chip " << b;
        EXPECT_EQ(view.selectedBand, b);
        EXPECT_TRUE(view.eqDynamicView) << "the dynamic view survives a band change";
    }
    EXPECT_FALSE(press(662, 510));  // between the columns
    EXPECT_FALSE(press(700, 576));  // no sixth chip
    view.selectedBand = 0;
    EXPECT_FALSE(press(150, 480)) << "no Static/Dynamic switch for the low cut";
    EXPECT_TRUE(view.eqDynamicView);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(EqPage, PressPicksTheNearestHandle) {
    // Defaults: handles at x 164.6 (low cut), 287.0 (body), 336.9 (low mid), 589.7, 695.4.
    const float lowMid = graphX(330);
    EXPECT_TRUE(press(lowMid + 18.9, 338));
    EXPECT_EQ(view.draggedBand, 2);
    EXPECT_EQ(view.selectedBand, 2);
    endBandDrag(view, mirror);
    EXPECT_FALSE(press(lowMid + 19.5, 400)) << "farther than 19 units from every handle";
    EXPECT_FALSE(press(lowMid, 337.9));
    EXPECT_FALSE(press(lowMid, 468.1));
    EXPECT_TRUE(press(lowMid, 468));  // both plot edges included
    endBandDrag(view, mirror);

    set(kBodyFrequency, 400);  // body and low mid 10 units apart
    set(kLowMidFreq, 400.0f * std::exp(10.0f * std::log(600.0f) / 744.0f));
    const float body = graphX(400);
    EXPECT_TRUE(press(body + 6, 400));
    EXPECT_EQ(view.draggedBand, 2) << "the nearer handle";
    endBandDrag(view, mirror);
    set(kLowMidFreq, 400);  // same place: the lower band wins
    EXPECT_TRUE(press(body + 3, 400));
    EXPECT_EQ(view.draggedBand, 1);
    endBandDrag(view, mirror);
}

TEST_F(EqPage, BandDragIsTwoGesturesForFrequencyAndGain) {
    bool repaint = false;
    view.selectedBand = 0;
    // Through the editor's press order, in window coordinates: body handle at 215 Hz.
    const double cx = graphX(215), windowX = cx * 1.075f - 2.0;
    ASSERT_TRUE(handlePress(view, mirror, 1, windowX, 400 - 48, repaint));
    EXPECT_EQ(view.selectedBand, 1);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 28", "begin 2"}));
    host.calls.clear();

    moveBandDrag(view, mirror, 58 + 744 * 0.5, 400);  // horizontal: gain re-sent unchanged
    moveBandDrag(view, mirror, 0, 400 - 7);           // left of the plot: 30 Hz, clamped to 80
    moveBandDrag(view, mirror, 900, 400 - 70);        // far up and right: both clamped to the top
    char mid[32];
    std::snprintf(mid, sizeof mid, "set 28 %g", static_cast<double>(30.0f * std::pow(600.0f, 0.5f)));
    EXPECT_EQ(host.calls, (std::vector<std::string>{mid, "set 2 -1", "set 28 80", "set 2 1", "set 28 850", "set 2 9"}));
    host.calls.clear();

    EXPECT_FALSE(handleRelease(view, mirror, 2, repaint)) << "a right release never ends a drag";
    EXPECT_EQ(view.draggedBand, 1);
    EXPECT_TRUE(handleRelease(view, mirror, 1, repaint));
    EXPECT_EQ(view.draggedBand, -1);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"end 28", "end 2"}));
}

TEST_F(EqPage, LowCutDragSendsOnlyItsFrequency) {
    ASSERT_TRUE(press(graphX(75), 420));
    moveBandDrag(view, mirror, graphX(120), 340);
    endBandDrag(view, mirror);
    ASSERT_EQ(host.calls.size(), 3u);
    EXPECT_EQ(host.calls[0], "begin 1");
    EXPECT_EQ(host.calls[1].rfind("set 1 ", 0), 0u);
    EXPECT_NEAR(mirror.mirroredValue(kCleanup), 120.0f, 0.01f);
    EXPECT_EQ(host.calls[2], "end 1");
}
