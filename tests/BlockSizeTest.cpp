// The output must not depend on how the host cuts the stream into blocks:
// controls are read at block starts, conversions are memoised and smoothing
// stops once it has settled, all of which must give the same samples at any
// block size.
#include "Configurations.hpp"
#include "Engine.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tuvo;
using namespace tuvo::test;

namespace {

constexpr size_t kLongBlock = 4096;

// Loud material, then near silence, then loud again: detectors rise, settle
// and decay toward the denormal floors.
Buffer material(double fs) {
    Buffer b = sine(fs, 220.0, 0.5, 3 * kLongBlock) + noise(0.4f, 3 * kLongBlock, 11);
    for (size_t n = kLongBlock; n < 2 * kLongBlock; ++n) {
        b.ch[0][n] *= 1e-4f;
        b.ch[1][n] = 0.0f;
    }
    return b;
}

// Renders with control changes between the long blocks (so both block sizes
// see them at the same sample): the changes wake smoothing that had settled.
Buffer renderAutomated(const Configuration& c, double fs, size_t block) {
    Engine e(fs);
    c.apply(e);
    e.activate();
    return render(e, material(fs), block, [&e](size_t pos) {
        if (pos == kLongBlock)
            set(e, {{kInput, 4.0f},
                    {kPresenceGain, -3.0f},
                    {stackIndex(0, kSlotBell), -5.0f},
                    {stackIndex(1, kSlotInput), 9.0f},
                    {kSatDrive, 12.0f}});
        if (pos == 2 * kLongBlock)
            set(e, {{kCompModel, 0.0f}, {kOutput, -3.0f}, {kEnhanceAmount, 20.0f}});
    });
}

}  // namespace

TEST(BlockSize, OneAndFourThousandNinetySixGiveIdenticalOutput) {
    for (const Configuration& c : chainConfigurations())
        for (double fs : {44100.0, 96000.0}) {
            const Buffer single = renderAutomated(c, fs, 1);
            const Buffer whole = renderAutomated(c, fs, kLongBlock);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ(std::memcmp(single.ch[ch].data(), whole.ch[ch].data(), single.frames() * sizeof(float)), 0)
                    << c.name << " at " << fs << " Hz, channel " << ch;
        }
}

// Once every control has settled, a later change must still take effect:
// a trim and a stack bell change the level of a steady sine by their amount.
TEST(BlockSize, SettledControlsFollowLaterChanges) {
    struct Case {
        const char* name;
        uint32_t index;
        float value;
        double expectedDb;
    };
    const Case cases[] = {
        {"input trim", kInput, -12.0f, -12.0},
        {"stack bell", stackIndex(0, kSlotBell), 6.0f, 6.0},
    };
    for (const Case& c : cases) {
        const double fs = 48000.0;
        Engine e(fs);
        bypassAll(e);
        set(e, {{kInputOn, 1.0f},
                {stackIndex(0, kSlotType), 1.0f},
                {stackIndex(0, kSlotFreq), 1000.0f},
                {stackIndex(0, kSlotBell), 0.0f}});
        e.activate();
        const Buffer in = sine(fs, 1000.0, 0.1, 48000);
        const Buffer before = render(e, in, 512);  // one second: everything settled
        e.setParameterValue(c.index, c.value);
        const Buffer after = render(e, in, 512);
        const double change = toDb(amplitudeAt(after.ch[0], 24000, 48000, 1000.0, fs) /
                                   amplitudeAt(before.ch[0], 24000, 48000, 1000.0, fs));
        EXPECT_NEAR(change, c.expectedDb, 0.05) << c.name;
    }
}
