/*
 * Checks the parameter table and the engine's setter and getter against it. One test walks every
 * index and pins the table's totals and chosen entries; the others write through setParameterValue
 * and read back through getParameterValue, or read an engine that nothing has written to. No audio
 * is rendered here, so output parameters must still show their starting values. Parameters are
 * reached both by constant and by symbol through findParameter, which is why the table walk also
 * proves that lookup.
 */
#include "Engine.hpp"
#include "Parameters.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace tuvo;

TEST(Parameters, CountsAndFamilies) {
    uint32_t inputs = 0, outputs = 0, presets = 0;
    std::set<std::string> symbols;
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const ParameterInfo& p = parameterInfo(i);
        ASSERT_NE(p.symbol, nullptr) << i;
        // insert reports false for a symbol already in the set, so a duplicate fails here by name.
        EXPECT_TRUE(symbols.insert(p.symbol).second) << "duplicate symbol " << p.symbol;
        EXPECT_LE(p.min, p.def) << p.symbol;
        EXPECT_LE(p.def, p.max) << p.symbol;
        (isOutputParameter(i) ? outputs : inputs)++;
        presets += isPresetParameter(i);
        EXPECT_EQ(findParameter(p.symbol), static_cast<int32_t>(i));
    }
    // Each index falls in exactly one of the two families, so these totals also fix
    // kParameterCount at 151 + 56 = 207. Adding or removing a parameter means updating them.
    EXPECT_EQ(inputs, 151u);
    EXPECT_EQ(outputs, 56u);
    EXPECT_EQ(presets, 150u);
    EXPECT_EQ(findParameter("no_such_symbol"), -1);

    // Literal indices are deliberate: an entry inserted or moved earlier in the table shifts them
    // and fails here, while named constants could move along with it. Spectrum numbering starts at
    // 1, so index 47 is spectrum_7 and 47 + 33 = 80 is number 40.
    EXPECT_STREQ(parameterInfo(14).name, "Suggested Low Cut");
    EXPECT_STREQ(parameterInfo(14).symbol, "suggested_cleanup");
    EXPECT_EQ(parameterInfo(14).min, 20.0f);
    EXPECT_EQ(parameterInfo(14).hints, 0x10u);
    EXPECT_STREQ(parameterInfo(47).symbol, "spectrum_7");
    EXPECT_STREQ(parameterInfo(80).name, "Spectrum 40");
    EXPECT_STREQ(parameterInfo(162).name, "Stack 2 Bell Gain");
    EXPECT_STREQ(parameterInfo(162).symbol, "stack_2_bell");
    EXPECT_STREQ(parameterInfo(198).symbol, "stack_3_satmode");
    EXPECT_EQ(parameterInfo(stackIndex(0, kSlotGain)).def, 0.0f);
    EXPECT_EQ(parameterInfo(stackIndex(2, kSlotDrive)).def, 9.0f);
    EXPECT_EQ(parameterInfo(stackIndex(1, kSlotEnabled)).hints, 0x05u);
    EXPECT_EQ(parameterInfo(kAnalyzeVocal).hints, 0x04u);
    EXPECT_EQ(parameterInfo(kInputOn).hints, 0x03u);
    EXPECT_EQ(parameterInfo(kSatOn).hints, 0x05u);
    EXPECT_EQ(parameterInfo(kLowMidQ).def, 1.1f);
    EXPECT_EQ(parameterInfo(kChorusRate).min, 0.15f);
}

struct SetCase {
    const char* symbol;
    float value;
    float stored;
};

// Stepped parameters round with halves going up (2.5 to 3, 0.49 to 0), and values outside the
// range stop at its nearer end (7 to 4 for fet_ratio).
TEST(Parameters, SetterConformsValues) {
    const SetCase cases[] = {
        {"fet_ratio", 2.5f, 3},    {"fet_ratio", 7, 4},          {"fet_ratio", -1, 0},    {"input_on", 0.5f, 1},
        {"input_on", 0.49f, 0},    {"enhance_voice", 1.5f, 2},   {"input", 40, 18},       {"input", -40, -18},
        {"stack_2_type", 3.5f, 4}, {"stack_1_enabled", 0.4f, 0}, {"comp_model", 0.5f, 1}, {"low_mid_q", 0.1f, 0.35f},
    };
    for (const SetCase& c : cases) {
        // A new engine for each case keeps one stored value from hiding a write that was ignored.
        Engine e(48000.0);
        const int32_t i = findParameter(c.symbol);
        ASSERT_GE(i, 0);
        e.setParameterValue(i, c.value);
        EXPECT_EQ(e.getParameterValue(i), c.stored) << c.symbol << " <- " << c.value;
    }
}

// Outputs and NaN are ignored; infinities are out of range like any other value
// and clamp to the nearer limit (a switch reads +inf as on, a request as a press).
TEST(Parameters, SetterIgnoresOutputsAndNaNAndClampsInfinities) {
    Engine e(48000.0);
    e.setParameterValue(kLeftPeak, 3.0f);
    e.setParameterValue(spectrumIndex(6), 0.0f);
    EXPECT_EQ(e.getParameterValue(kLeftPeak), -60.0f);
    EXPECT_EQ(e.getParameterValue(spectrumIndex(6)), -90.0f);
    e.setParameterValue(kInput, 4.0f);
    // Input holds 4 beforehand, so a NaN that reset it to the default or a limit would show.
    e.setParameterValue(kInput, NAN);
    EXPECT_EQ(e.getParameterValue(kInput), 4.0f);
    e.setParameterValue(kInput, INFINITY);
    EXPECT_EQ(e.getParameterValue(kInput), 18.0f);
    e.setParameterValue(kFetRatio, -INFINITY);
    EXPECT_EQ(e.getParameterValue(kFetRatio), 0.0f);
    e.setParameterValue(kRiderOn, INFINITY);
    EXPECT_EQ(e.getParameterValue(kRiderOn), 1.0f);
    e.setParameterValue(kEnhanceVoice, INFINITY);
    EXPECT_EQ(e.getParameterValue(kEnhanceVoice), 3.0f);
    e.setParameterValue(kAnalyzeVocal, INFINITY);
    e.setParameterValue(kAnalyzeVocal, NAN);
    // The infinity counts as one request and the NaN as none.
    EXPECT_EQ(e.analysisRequestCount(), 1u);
}

TEST(Parameters, AnalysisRequestsCount) {
    Engine e(48000.0);
    e.setParameterValue(kAnalyzeVocal, 1.0f);
    e.setParameterValue(kAnalyzeVocal, 1.0f);
    // 0.5 makes no request, although the same value turns input_on on, so three writes count as
    // two. The parameter reads 0 afterwards because requests are counted, not stored.
    e.setParameterValue(kAnalyzeVocal, 0.5f);
    EXPECT_EQ(e.analysisRequestCount(), 2u);
    EXPECT_EQ(e.getParameterValue(kAnalyzeVocal), 0.0f);
}

TEST(Parameters, FreshEngineReadsDefaults) {
    Engine e(44100.0);
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (isOutputParameter(i) || i == kAnalyzeVocal)
            continue;
        // These two start at 0 in the engine whatever default the table gives.
        const float expected = (i == kEnhanceAmount || i == kEnhanceVoice) ? 0.0f : parameterInfo(i).def;
        EXPECT_EQ(e.getParameterValue(i), expected) << parameterInfo(i).symbol;
    }
    for (uint32_t b = 0; b < kSpectrumBands; ++b)
        EXPECT_EQ(e.getParameterValue(spectrumIndex(b)), -90.0f);
    EXPECT_EQ(e.getParameterValue(kLimiterReduction), 0.0f);
    // Before any analysis, suggestion k reads the default of parameter k, so the first ten
    // parameters and the suggestions must keep the same order.
    for (uint32_t k = 0; k < 10; ++k)
        EXPECT_EQ(e.getParameterValue(kSuggestedFirst + k), parameterInfo(k).def);
}
