#include "Engine.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tuvo;
using namespace tuvo::test;

namespace {

constexpr double kFs = 48000.0;
constexpr double kEss = 6000.0;  // band centre and sibilant tone; whole periods in 0.1 s
constexpr double kLow = 300.0;

// Renders sibilant and low tones through the de-esser alone (100 %) and returns the
// change of each tone's level in dB over the last 0.1 s.
std::pair<double, double> deEss(double essAmp, double lowAmp, float amount = 100.0f, float on = 1.0f) {
    Engine e(kFs);
    bypassAll(e);
    set(e, {{kDeesserOn, on}, {kDeEss, amount}, {kEssFrequency, float(kEss)}});
    e.activate();
    const size_t frames = size_t(kFs);
    const Buffer in = sine(kFs, kEss, essAmp, frames) + sine(kFs, kLow, lowAmp, frames);
    const Buffer out = render(e, in);
    const size_t from = frames - size_t(kFs / 10);
    auto change = [&](double hz) {
        return toDb(amplitudeAt(out.ch[0], from, frames, hz, kFs) / amplitudeAt(in.ch[0], from, frames, hz, kFs));
    };
    return {change(kEss), lowAmp > 0 ? change(kLow) : 0.0};
}

}  // namespace

// A loud sibilant band well above a tenth of the broadband level is cut by the full
// 16 dB at 100 %, while a low tone outside the band keeps its level.
TEST(DeEsser, LoudSibilanceCutBySixteenDecibels) {
    const auto [ess, low] = deEss(0.3, 0.2);
    EXPECT_NEAR(ess, -16.0, 0.3);
    EXPECT_NEAR(low, 0.0, 0.5);
    const auto [half, unused] = deEss(0.3, 0.0, 50.0f);
    EXPECT_NEAR(half, -8.0, 0.3);
}

// No reduction below a band level of 0.0025 (about -52 dBFS) or below a tenth of the
// broadband envelope, whatever the amount.
TEST(DeEsser, ThresholdsLeaveQuietOrMaskedBandAlone) {
    const auto [quiet, q2] = deEss(0.002, 0.0);
    EXPECT_NEAR(quiet, 0.0, 1e-6);
    const auto [masked, m2] = deEss(0.03, 0.6);
    EXPECT_NEAR(masked, 0.0, 0.01);
    const auto [off, o2] = deEss(0.3, 0.2, 100.0f, 0.0f);
    EXPECT_EQ(off, 0.0);
    EXPECT_EQ(o2, 0.0);
}
