#include "Engine.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace tuvo;
using namespace tuvo::test;

namespace {

constexpr double kFs = 44100.0;
const float kThreshold = std::pow(10.0f, -40.0f / 20.0f);  // gate_threshold -40 dB

struct GateRun {
    Buffer in, out;
    double gain(size_t n) const { return out.ch[0][n] / in.ch[0][n]; }
};

// Constant-magnitude input whose level steps through the given (level, frames) segments.
GateRun runGate(std::initializer_list<std::pair<float, size_t>> segments, float range = 36.0f, float on = 1.0f) {
    Engine e(kFs);
    bypassAll(e);
    set(e, {{kGateOn, on}, {kGateThreshold, -40}, {kGateRange, range}, {kGateRelease, 150}});
    e.activate();
    GateRun r;
    for (const auto& [level, frames] : segments) {
        const Buffer part = square(level, frames, 7);
        for (int c = 0; c < 2; ++c)
            r.in.ch[c].insert(r.in.ch[c].end(), part.ch[c].begin(), part.ch[c].end());
    }
    r.out = render(e, r.in);
    return r;
}

}  // namespace

// After the key falls below 0.71 x threshold the gate holds open for floor(0.035 fs)
// samples (1543 at 44.1 kHz), then falls toward the floor with the release time.
TEST(Gate, HoldsThenReleasesTowardFloor) {
    const size_t open = 8820, drop = open;
    const GateRun r = runGate({{0.05f, open}, {0.005f, 70000}});
    EXPECT_NEAR(r.gain(drop - 1), 1.0, 1e-6);
    for (size_t n = drop; n < drop + 1543; ++n)
        ASSERT_EQ(r.gain(n), r.gain(drop - 1)) << n;
    EXPECT_LT(r.gain(drop + 1543), r.gain(drop - 1));
    // 150 ms later the gain has covered 1 - 1/e of the way to the -36 dB floor.
    const double floor = std::pow(10.0, -36.0 / 20.0);
    const double expected = floor + (1.0 - floor) * std::exp(-1.0);
    EXPECT_NEAR(r.gain(drop + 1543 + size_t(0.150 * kFs) - 1), expected, 0.003);
    EXPECT_NEAR(r.gain(r.in.frames() - 1), floor, 1e-4);
}

// Opens at the threshold, closes about 3 dB below it: a key between 0.71 x threshold
// and the threshold keeps an open gate open but does not open a closed one.
TEST(Gate, Hysteresis) {
    const float between = 0.008f;  // 0.71 x 0.01 < 0.008 < 0.01
    const GateRun r = runGate({{0.05f, 4410}, {between, 10000}, {0.001f, 20000}, {between, 10000}});
    EXPECT_NEAR(r.gain(4410 + 9999), 1.0, 1e-6);  // held open throughout
    const double closed = r.gain(4410 + 10000 + 19999);
    EXPECT_LT(closed, 0.1);
    EXPECT_LT(r.gain(4410 + 30000 + 9999), closed);  // stays closed, still falling

    const GateRun atThreshold = runGate({{0.001f, 20000}, {kThreshold, 4410}});
    EXPECT_LT(atThreshold.gain(19999), 0.1);
    EXPECT_NEAR(atThreshold.gain(20000 + 4409), 1.0, 1e-4);  // exactly at the threshold opens
}

TEST(Gate, ZeroRangeOrSwitchOffLeavesSignalAlone) {
    const GateRun zeroRange = runGate({{0.05f, 4410}, {0.001f, 30000}}, 0.0f);
    EXPECT_EQ(zeroRange.out.ch[0], zeroRange.in.ch[0]);
    const GateRun off = runGate({{0.05f, 4410}, {0.001f, 30000}}, 36.0f, 0.0f);
    EXPECT_EQ(off.out.ch[1], off.in.ch[1]);
}
