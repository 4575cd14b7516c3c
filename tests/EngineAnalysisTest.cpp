// The spectrum outputs and the vocal analysis as the host sees them: requests
// through analyze_vocal, results through the output parameters.
#include "TestSignals.hpp"

#include <gtest/gtest.h>

using namespace tuvo;
using namespace tuvo::test;

namespace {

void runEmpty(Engine& e) {
    const float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};
    e.run(in, out, 0);
}

}  // namespace

TEST(EngineAnalysis, RequestStartsOnEmptyBlockAndSilenceFails) {
    Engine e(48000.0);
    e.setParameterValue(kInput, 4.0f);
    e.activate();
    e.setParameterValue(kAnalyzeVocal, 1.0f);
    EXPECT_EQ(e.getParameterValue(kAnalysisProgress), 0.0f);
    runEmpty(e);
    EXPECT_EQ(e.getParameterValue(kAnalysisProgress), 0.001f);
    EXPECT_EQ(e.getParameterValue(kSuggestedFirst + kInput), 4.0f);  // start copies the current macros

    render(e, Buffer(240000 - 1));
    EXPECT_GT(e.getParameterValue(kAnalysisProgress), 0.99f);
    EXPECT_LT(e.getParameterValue(kAnalysisProgress), 1.0f);
    render(e, Buffer(1));
    EXPECT_EQ(e.getParameterValue(kAnalysisProgress), -1.0f);
    EXPECT_EQ(e.getParameterValue(kSuggestedFirst + kInput), 4.0f);
}

TEST(EngineAnalysis, SineSuggestsInputAndCompression) {
    Engine e(48000.0);
    e.activate();
    e.setParameterValue(kAnalyzeVocal, 1.0f);
    // -6 dBFS peak, about -9 dB power; 1001 Hz so that no samples fall exactly on
    // zero crossings (silent samples are left out of the average power)
    render(e, sine(48000.0, 1001.0, 0.5, 240000));
    ASSERT_EQ(e.getParameterValue(kAnalysisProgress), 1.0f);
    EXPECT_NEAR(e.getParameterValue(kSuggestedFirst + kInput), -9.0f, 0.01f);
    EXPECT_NEAR(e.getParameterValue(kSuggestedFirst + kCompress), 28.6f, 0.05f);
    EXPECT_EQ(e.getParameterValue(kSuggestedFirst + kMix), 100.0f);  // kept from the start
}

TEST(EngineAnalysis, RateChangeStopsMeasurement) {
    Engine e(44100.0);
    e.activate();
    e.setParameterValue(kAnalyzeVocal, 1.0f);
    render(e, sine(44100.0, 440.0, 0.5, 30000));
    EXPECT_GT(e.getParameterValue(kAnalysisProgress), 0.0f);
    e.prepare(96000.0);
    EXPECT_EQ(e.getParameterValue(kAnalysisProgress), 0.0f);
    render(e, sine(96000.0, 440.0, 0.5, 600000));  // longer than five seconds: nothing restarts
    EXPECT_EQ(e.getParameterValue(kAnalysisProgress), 0.0f);
}

// The analyser sees the equalised, gated mid signal: with the chain bypassed a
// full-scale bin-centred sine reads 0 dB in its band after one block, and every
// band reads -90 before that.
TEST(EngineAnalysis, SpectrumOfTheChainSignal) {
    const double fs = 48000.0;
    Engine e(fs);
    bypassAll(e);
    e.activate();
    const double hz = 100.0 * fs / 2048.0;  // bin 100, about 2.34 kHz
    const Buffer tone = sine(fs, hz, 1.0, 4096);
    Buffer head(2047);
    std::copy(tone.ch[0].begin(), tone.ch[0].begin() + 2047, head.ch[0].begin());
    std::copy(tone.ch[1].begin(), tone.ch[1].begin() + 2047, head.ch[1].begin());
    render(e, head);
    for (uint32_t b = 0; b < kSpectrumBands; ++b)
        EXPECT_EQ(e.getParameterValue(spectrumIndex(b)), -90.0f);
    render(e, Buffer(1) + Buffer(1));
    float loudest = -90.0f;
    for (uint32_t b = 0; b < kSpectrumBands; ++b)
        loudest = std::max(loudest, e.getParameterValue(spectrumIndex(b)));
    EXPECT_NEAR(loudest, 0.0f, 0.05f);
}
