// Knob cards as values: display position, inverse drag mapping, labels, units
// and value texts.
#include "Knobs.hpp"
#include "Pages.hpp"
#include "Parameters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tuvo;
using namespace tuvo::ui;

// On the logarithmic scale 400 Hz sits at ln(400/100) / ln(1600/100) = ln 4 / ln 16 = 0.5. A
// linear scale would put it at 300/1500 = 0.2.
TEST(Knobs, FrequenciesAreLogarithmicExceptTheLowCutMacro) {
    // Geometric middle of Low Mid Freq (100..1600) points straight up; Low Cut is linear.
    EXPECT_NEAR(normalizedValue(kLowMidFreq, 400.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(normalizedValue(kCleanup, 120.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(normalizedValue(kLowMidGain, 6.0f), 0.75f, 1e-6f);
    // Hz at the ends of its range, stack fields included.
    for (uint32_t index : {uint32_t(kDelayTone), uint32_t(kPlateTone), uint32_t(kChorusRate), stackIndex(1, kSlotFreq),
                           stackIndex(2, kSlotLowcut)}) {
        // The ends are taken from the parameter table, so a changed range needs no edit here, but
        // a logarithmic parameter must keep a minimum above zero.
        const ParameterInfo& p = parameterInfo(index);
        EXPECT_NEAR(normalizedValue(index, p.min), 0.0f, 1e-6f) << p.symbol;
        EXPECT_NEAR(normalizedValue(index, p.max), 1.0f, 1e-6f) << p.symbol;
    }
}

// normalizedValue may leave 0..1, so drawing code needs knobPosition. A logarithmic scale has no
// finite position for 0 Hz and none at all for -5 Hz, and NaN fails every ordered comparison, so a
// simple clamp could let it through; all of these must read as 0.
TEST(Knobs, PositionClampsWhatTheNormalisationLeavesOpen) {
    EXPECT_LT(normalizedValue(kInput, -30.0f), 0.0f) << "the normalisation itself does not clamp";
    EXPECT_GT(normalizedValue(kDelayTone, 20000.0f), 1.0f);
    EXPECT_EQ(knobPosition(kInput, -30.0f), 0.0f);
    EXPECT_EQ(knobPosition(kDelayTone, 20000.0f), 1.0f);
    // Values a host may automate beyond any sense: a frequency of 0 or below, NaN.
    EXPECT_EQ(knobPosition(kDelayTone, 0.0f), 0.0f);
    EXPECT_EQ(knobPosition(kDelayTone, -5.0f), 0.0f);
    EXPECT_EQ(knobPosition(kInput, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// Dragging turns a position back into a value, so the two functions must use the same scale for
// each parameter. If one changes between linear and logarithmic alone, the knob jumps when it is
// grabbed. The tolerance of 1e-5 leaves room for float rounding in the logarithm and its inverse.
TEST(Knobs, ValueAtPositionInvertsTheNormalisation) {
    const uint32_t indices[] = {kCleanup,     kDelayTone,    kFetAttack,
                                kSatTone,     kChorusRate,   stackIndex(0, kSlotFreq),
                                kAirDynRange, kEnhanceAmount};
    for (uint32_t index : indices)
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
            const float v = valueAtPosition(index, t);
            EXPECT_NEAR(normalizedValue(index, v), t, 1e-5f) << parameterInfo(index).symbol << " t " << t;
        }
    // Halfway on a logarithmic scale is the geometric mean of the ends, here the square root of
    // about 10,500,000. The 0.05 tolerance also rules out a result rounded to whole hertz, 3240.
    EXPECT_NEAR(valueAtPosition(kDelayTone, 0.5f), 3240.37f, 0.05f);
    EXPECT_NEAR(valueAtPosition(kCleanup, 0.5f), 120.0f, 1e-4f);
}

// Labels are short and not unique: the gate and the presence dynamics both say "Threshold", so a
// label cannot identify a parameter. A choice has an empty unit rather than a null one, which
// EXPECT_STREQ would tell apart. The card writes "us" where the host text has the micro sign.
TEST(Knobs, LabelsAndUnits) {
    const struct {
        uint32_t index;
        const char* label;
        const char* unit;
    } cases[] = {
        {kCleanup, "Low Cut", "Hz"},
        {kEnhanceAmount, "Amount", "%"},
        {kGateThreshold, "Threshold", "dB"},
        {kGateRange, "Range", "dB"},
        {kGateRelease, "Release", "ms"},
        {kDelayTime, "Time", "ms"},
        {kDelayFeedback, "Feedback", "%"},
        {kDelayTone, "Tone", "Hz"},
        {kRiderTarget, "Target", "dB"},
        {kPlateTone, "Damping", "Hz"},
        {kFetAttack, "FET Attack", "us"},
        {kPresenceDynThreshold, "Threshold", "dB"},
        {kAirDynRange, "Range", "dB"},
        {stackIndex(0, kSlotType), "Effect", ""},
        {stackIndex(1, kSlotBell), "Bell Gain", "dB"},
        {stackIndex(2, kSlotSatout), "Output", "dB"},
        {stackIndex(2, kSlotSatmode), "Saturation Mode", ""},
        {stackIndex(1, kSlotRatio), "FET Ratio", ""},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(knobLabel(c.index), c.label) << c.index;
        EXPECT_STREQ(knobUnit(c.index), c.unit) << c.index;
    }
}

// The float nearest 0.35 lies just below it, so one decimal gives 0.3, while 99.5 is exact and
// goes to the even 100. Choices are truncated, not rounded: 2.9 still reads as entry 2, "12:1".
// Values outside the list are held to its ends, so -1 gives the first label and 9 the last.
TEST(Knobs, ValueTexts) {
    const struct {
        uint32_t index;
        float value;
        const char* text;
    } cases[] = {
        {kChorusRate, 0.72f, "0.72"},
        {kLowMidQ, 1.1f, "1.1"},
        {kFetAttack, 250.0f, "250"},
        {kBody, -1.0f, "-1.0"},
        {kEnhanceAmount, 0.0f, "0"},
        {kDelayTone, 3240.37f, "3240"},
        {kMix, 99.5f, "100"},  // printf rounding, half to even on the binary value
        {stackIndex(0, kSlotQ), 0.35f, "0.3"},
        {stackIndex(1, kSlotRatio), 2.0f, "12:1"},
        {stackIndex(1, kSlotRatio), 4.0f, "All"},
        {stackIndex(2, kSlotRatio), 2.9f, "12:1"},
        {stackIndex(0, kSlotSatmode), 1.0f, "Tape"},
        {stackIndex(0, kSlotSatmode), 2.0f, "Clip"},
        // Out-of-range choices from the host read as the nearest end.
        {stackIndex(0, kSlotRatio), -1.0f, "4:1"},
        {stackIndex(0, kSlotSatmode), 9.0f, "Clip"},
    };
    for (const auto& c : cases) {
        char text[32];
        formatKnobValue(c.index, c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text) << parameterInfo(c.index).symbol << " " << c.value;
    }
}

// 1e30 has 31 digits before any decimal point, which fills the 32 bytes together with the
// terminator. With four bytes, "10500" is cut to "105", a believable but wrong number, so callers
// must size the buffer for the longest text they expect.
TEST(Knobs, ValueTextTruncatesToItsBuffer) {
    char text[32];
    formatKnobValue(kInput, 1e30f, text, sizeof text);
    EXPECT_EQ(std::strlen(text), 31u);
    char tiny[4];
    formatKnobValue(kDelayTone, 10500.0f, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "105");
}

// pageKnobTable writes the page's parameter indices into the array and returns how many it wrote.
// The array starts uninitialised, so the count is asserted before any entry is read. Pages without
// knobs return 0 and have an empty help line, not a null one.
TEST(Pages, KnobRowsHelpLinesAndMeters) {
    uint32_t knobs[kMaxPageKnobs];
    EXPECT_EQ(pageKnobTable(0, false, knobs), 0);
    EXPECT_EQ(pageKnobTable(2, false, knobs), 0);
    EXPECT_EQ(pageKnobTable(19, false, knobs), 0);
    EXPECT_STREQ(pageHelpLine(0, false), "");
    EXPECT_STREQ(pageHelpLine(2, false), "");

    ASSERT_EQ(pageKnobTable(15, false, knobs), 1);
    EXPECT_EQ(knobs[0], uint32_t(kStereoWidth));
    // -1 means that the page has no reduction meter, so the result must be tested before it serves
    // as a parameter index.
    EXPECT_EQ(pageReductionSource(15), -1);

    ASSERT_EQ(pageKnobTable(3, false, knobs), 3);
    EXPECT_EQ(knobs[2], uint32_t(kRelease));
    ASSERT_EQ(pageKnobTable(3, true, knobs), 5);
    EXPECT_EQ(knobs[0], uint32_t(kFetInput));
    EXPECT_EQ(knobs[4], uint32_t(kFetMix));
    EXPECT_STREQ(pageHelpLine(3, true), "Drive Input into the fixed threshold, then trim Output.");
    EXPECT_STRNE(pageHelpLine(3, false), pageHelpLine(3, true));
    // The FET model changes only the compressor page.
    ASSERT_EQ(pageKnobTable(10, true, knobs), 4);
    EXPECT_EQ(knobs[3], uint32_t(kDelayTone));

    // overviewKnob does not count like the pages: the compressor is page 3 above, but its main
    // knob is found under 4.
    EXPECT_EQ(overviewKnob(4, false), uint32_t(kCompress));
    EXPECT_EQ(overviewKnob(4, true), uint32_t(kFetInput));
    EXPECT_EQ(overviewKnob(9, true), uint32_t(kOutput));

    EXPECT_EQ(pageReductionSource(3), int32_t(kCompressorReduction));
    EXPECT_EQ(pageReductionSource(8), int32_t(kLimiterReduction));
    EXPECT_EQ(pageReductionSource(18), int32_t(kOptoReduction));

    // Bars are the reduction rounded up and held to 0..18: 0.2 already lights one bar, 17.01
    // lights 18, and 30 lights no more. NaN has to be caught before the conversion to int, which
    // is undefined for it.
    const struct {
        float r;
        int bars;
    } meter[] = {{0.0f, 0}, {0.2f, 1}, {1.0f, 1}, {5.0f, 5}, {17.01f, 18}, {30.0f, 18}, {-0.5f, 0}};
    for (const auto& m : meter)
        EXPECT_EQ(reductionBars(m.r), m.bars) << m.r;
    EXPECT_EQ(reductionBars(std::numeric_limits<float>::quiet_NaN()), 0);
}
