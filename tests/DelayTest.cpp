#include "Engine.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tuvo;
using namespace tuvo::test;

namespace {

constexpr double kFs = 48000.0;

Buffer leftImpulseThroughDelay(float timeMs, float feedback, float mix, size_t frames, float on = 1.0f) {
    Engine e(kFs);
    bypassAll(e);
    set(e, {{kDelayOn, on}, {kDelayTime, timeMs}, {kDelayFeedback, feedback}, {kDelayMix, mix}});
    e.activate();
    Buffer in(frames);
    in.ch[0][0] = 1.0f;
    return render(e, in);
}

double energy(const std::vector<float>& x, size_t from, size_t to) {
    double e = 0;
    for (size_t n = from; n < to; ++n)
        e += double(x[n]) * x[n];
    return e;
}

}  // namespace

// An impulse on the left returns on the left after D samples; the right channel
// hears it one repeat later through the 0.32 cross-feedback, so the right's first
// repeat is 0.32/0.68 of the left's second repeat, sample for sample.
TEST(Delay, ImpulseReturnsAndCrossesOneRepeatLater) {
    const size_t d = 4800;  // 100 ms at 48 kHz
    const Buffer out = leftImpulseThroughDelay(100, 50, 50, 3 * d + 100);
    EXPECT_EQ(out.ch[0][0], 1.0f);
    EXPECT_EQ(energy(out.ch[0], 1, d), 0.0);
    EXPECT_GT(std::fabs(out.ch[0][d]), 0.01f);  // tone low-pass at 3.8 kHz: about 0.4 of the step
    EXPECT_EQ(energy(out.ch[1], 0, 2 * d), 0.0);
    ASSERT_GT(energy(out.ch[1], 2 * d, 3 * d), 1e-4);
    for (size_t n = 2 * d; n < 3 * d; ++n)
        ASSERT_NEAR(out.ch[1][n], out.ch[0][n] * (0.32 / 0.68), 1e-6) << n;
    // Each repeat is the echo path's response once more, scaled by 0.68 x feedback.
    EXPECT_LT(energy(out.ch[0], 2 * d, 3 * d), energy(out.ch[0], d, 2 * d) * 0.5 * 0.5);
}

TEST(Delay, OffOrZeroMixAddsNothingButLinesKeepFilling) {
    for (const auto& [on, mix] : {std::pair{0.0f, 60.0f}, std::pair{1.0f, 0.0f}}) {
        const Buffer out = leftImpulseThroughDelay(100, 72, mix, 12000, on);
        EXPECT_EQ(energy(out.ch[0], 1, out.frames()) + energy(out.ch[1], 0, out.frames()), 0.0);
    }
    // Switching on after the impulse went in still brings its echo at once.
    Engine e(kFs);
    bypassAll(e);
    set(e, {{kDelayOn, 1}, {kDelayTime, 100}, {kDelayMix, 0}});
    e.activate();
    Buffer in(2400);
    in.ch[0][0] = 1.0f;
    render(e, in);
    e.setParameterValue(kDelayMix, 60.0f);
    const Buffer later = render(e, Buffer(4800));
    EXPECT_GT(maxAbs(later.ch[0]), 0.1f);
}

// At the maximum feedback of 72 % every repeat is quieter than the one before.
TEST(Delay, MaximumFeedbackDecays) {
    const size_t d = 2160;  // 45 ms
    const Buffer out = leftImpulseThroughDelay(45, 72, 60, 40 * d);
    double previous = energy(out.ch[0], d, 2 * d) + energy(out.ch[1], d, 2 * d);
    for (size_t k = 2; k < 40; ++k) {
        const double now = energy(out.ch[0], k * d, (k + 1) * d) + energy(out.ch[1], k * d, (k + 1) * d);
        ASSERT_LT(now, previous) << "repeat " << k;
        previous = now;
    }
}
