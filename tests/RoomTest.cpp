#include "Engine.hpp"
#include "EngineAccess.hpp"
#include "Room.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace tuvo;
using namespace tuvo::test;

namespace {

// Samples at which new taps of an impulse enter a channel's reflections. The output
// after the impulse is a 2.9 kHz one-pole of the tap sum, so out[n] - (1 - c) out[n-1]
// is c times that sum: large where a tap of the impulse arrives, small where only
// smeared feedback does.
std::vector<size_t> tapArrivals(int channel, double fs) {
    Engine e(fs);
    bypassAll(e);
    set(e, {{kSpaceOn, 1}, {kSpace, 100}, {kRoomDecay, 0}});
    e.activate();
    Buffer in(size_t(0.1 * fs));
    in.ch[channel][0] = 1.0f;
    const Buffer out = render(e, in);
    const double c = 1.0 - std::exp(-2.0 * M_PI * 2900.0 / fs);
    std::vector<size_t> arrivals;
    const std::vector<float>& y = out.ch[channel];
    for (size_t n = 2; n < y.size(); ++n)  // n = 1 is the drop after the direct impulse
        if (std::fabs(y[n] - (1.0 - c) * y[n - 1]) > 0.02)
            arrivals.push_back(n);
    return arrivals;
}

}  // namespace

TEST(Room, TapsAtFourtyFourPointOneKilohertz) {
    EXPECT_EQ(tapArrivals(0, 44100.0), (std::vector<size_t>{837, 1411, 2160, 3131}));
    EXPECT_EQ(tapArrivals(1, 44100.0), (std::vector<size_t>{1058, 1675, 2469, 3660}));
    Engine e(44100.0);
    EXPECT_EQ(EngineAccess::roomLineLength(e, 0), 5294u);
    // Formed in double from the single-precision times: 0.019 s is 1899 samples at 100 kHz.
    e.prepare(100000.0);
    uint32_t taps[4];
    EngineAccess::roomTaps(e, 0, taps);
    EXPECT_EQ(taps[0], 1899u);
    EngineAccess::roomTaps(e, 1, taps);
    EXPECT_EQ(taps[3], 8299u);
}

// Room decay sets the feedback from 0.52 to 0.99: the tail lasts longer at 100 %,
// yet still dies away, and space 0 or the switch off adds nothing to the output.
TEST(Room, DecayRangeAndSwitch) {
    const double fs = 44100.0;
    auto tailEnergy = [&](float decay, float space, float on) {
        Engine e(fs);
        bypassAll(e);
        set(e, {{kSpaceOn, on}, {kSpace, space}, {kRoomDecay, decay}});
        e.activate();
        render(e, noise(0.5f, 4410, 2));
        const Buffer out = render(e, Buffer(size_t(fs / 2)));
        double sum = 0;
        for (int c = 0; c < 2; ++c)
            for (size_t n = out.frames() - 4410; n < out.frames(); ++n)
                sum += double(out.ch[c][n]) * out.ch[c][n];
        return sum;
    };
    const double shortTail = tailEnergy(0, 100, 1), longTail = tailEnergy(100, 100, 1);
    EXPECT_GT(longTail, 1000.0 * shortTail);
    EXPECT_EQ(tailEnergy(100, 0, 1), 0.0);
    EXPECT_EQ(tailEnergy(100, 100, 0), 0.0);
}

// The room over many frames at once (reads, damping, writes, each for all of
// them) must give the frame-by-frame steps' values bit for bit, for every
// count up to a chunk, across the lines' wrap and at a rate so low that the
// many-frame form must step frame by frame.
TEST(Room, ManyFramesMatchFrameByFrame) {
    for (const double fs : {48000.0, 400.0}) {
        SCOPED_TRACE(fs);
        const uint32_t length = static_cast<uint32_t>(std::floor(0.12 * fs)) + 2;
        Room a, b;
        a.prepare(fs);
        b.prepare(fs);
        ASSERT_EQ(a.length(), length);
        const float damping = 1.0f - std::exp(-2.0f * 3.14159265f * 2900.0f / static_cast<float>(fs));
        const Buffer in = noise(0.5f, 3 * length + 100, 3);
        std::vector<float> feedback(in.frames());
        for (size_t n = 0; n < feedback.size(); ++n)
            feedback[n] = Room::feedback(static_cast<float>(n % 101));
        float roomOut[2][64];
        size_t start = 0;
        for (uint32_t count = 1; start < in.frames(); count = count % 64 + 1) {
            count = static_cast<uint32_t>(std::min<size_t>(count, in.frames() - start));
            const float* const y[2] = {in.ch[0].data() + start, in.ch[1].data() + start};
            float* const room[2] = {roomOut[0], roomOut[1]};
            a.process(y, feedback.data() + start, room, count, damping);
            for (uint32_t n = 0; n < count; ++n) {
                float r[2];
                b.read(r, damping);
                const float pair[2] = {y[0][n], y[1][n]};
                b.write(pair, r, feedback[start + n]);
                b.advance();
                ASSERT_EQ(r[0], roomOut[0][n]) << start + n;
                ASSERT_EQ(r[1], roomOut[1][n]) << start + n;
            }
            start += count;
        }
        EXPECT_EQ(a.writeIndex(), b.writeIndex());
        EXPECT_TRUE(a.line(0) == b.line(0));
        EXPECT_TRUE(a.line(1) == b.line(1));
    }
}
