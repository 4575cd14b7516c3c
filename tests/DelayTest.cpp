#include "BlockConstants.hpp"
#include "Delay.hpp"
#include "Engine.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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

// The delay over many frames at once must give the echoes and line contents of
// one frame at a time bit for bit: times gliding
// across whole samples and down to the shortest, or held, the line's wrap,
// feedback up to the maximum and tone changes on control ticks.
TEST(Delay, ManyFramesMatchFrameByFrame) {
    const float fs = 8000.0f;  // a short line, so the test laps it many times
    const uint32_t length = static_cast<uint32_t>(std::floor(0.95 * fs)) + 4;
    const BlockConstants k = BlockConstants::make(fs, length, 1);
    Delay a, b;
    a.prepare(fs);
    b.prepare(fs);
    ASSERT_EQ(a.length(), length);
    // Noise, a silence in which the repeats die away and the filter memories
    // fall through the flush floor, a burst of noise.
    Buffer in = noise(0.5f, 4 * length, 5);
    const Buffer burst = noise(0.5f, length / 2, 6);
    for (int c = 0; c < 2; ++c) {
        in.ch[c].resize(in.ch[c].size() + 200000, 0.0f);
        in.ch[c].insert(in.ch[c].end(), burst.ch[c].begin(), burst.ch[c].end());
    }
    const size_t frames = in.frames();
    std::vector<float> time(frames), feedback(frames), tone(frames);
    std::vector<uint8_t> tick(frames);
    for (size_t n = 0; n < frames; ++n) {
        // every other stretch of 5000 frames holds its time (the runs of equal reads)
        const size_t at = (n / 5000) % 2 == 0 ? n : n / 5000 * 5000;
        time[n] = 1.0f + 898.0f * float(0.5 + 0.5 * std::sin(at * 0.0007));  // 1 .. 900 ms
        feedback[n] = float(n % 73);
        tone[n] = 800.0f + float(n / 997) * 300.0f;
        tick[n] = n % 16 == 0;
    }
    float echoOut[2][64];
    bool ticks[64];
    size_t start = 0;
    for (uint32_t count = 1; start < frames; count = count % 64 + 1) {
        count = static_cast<uint32_t>(std::min<size_t>(count, frames - start));
        const float* const y[2] = {in.ch[0].data() + start, in.ch[1].data() + start};
        float* const echo[2] = {echoOut[0], echoOut[1]};
        for (uint32_t n = 0; n < count; ++n)
            ticks[n] = tick[start + n] != 0;
        a.process(y, echo, time.data() + start, feedback.data() + start, ticks, tone.data() + start, count, fs, k);
        for (uint32_t n = 0; n < count; ++n) {
            const float* const pair[2] = {y[0] + n, y[1] + n};
            float e[2];
            float* const frameEcho[2] = {e, e + 1};
            b.process(pair, frameEcho, time.data() + start + n, feedback.data() + start + n, ticks + n,
                      tone.data() + start + n, 1, fs, k);
            ASSERT_EQ(e[0], echoOut[0][n]) << start + n;
            ASSERT_EQ(e[1], echoOut[1][n]) << start + n;
        }
        start += count;
    }
    EXPECT_EQ(a.writeIndex(), b.writeIndex());
    EXPECT_TRUE(a.line(0) == b.line(0));
    EXPECT_TRUE(a.line(1) == b.line(1));
}
