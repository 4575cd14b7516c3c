#include "Drive.hpp"
#include "Engine.hpp"
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace tuvo;
using namespace tuvo::test;

namespace {

// Output of the drive stage alone for a steady input value.
float driven(float value, float drive, float on = 1.0f) {
    Engine e(44100.0);
    bypassAll(e);
    set(e, {{kDriveOn, on}, {kDrive, drive}});
    e.activate();
    Buffer in(64);
    std::fill(in.ch[0].begin(), in.ch[0].end(), value);
    std::fill(in.ch[1].begin(), in.ch[1].end(), -value);
    const Buffer out = render(e, in);
    EXPECT_EQ(out.ch[1][63], -out.ch[0][63]);  // odd-symmetric, same law per channel
    return out.ch[0][63];
}

}  // namespace

TEST(Drive, FullDriveSoftClipsWithUnitSmallSignalGain) {
    EXPECT_NEAR(driven(1.0f, 100), std::tanh(3.2) / 3.2, 1e-6);  // about 0.312
    EXPECT_NEAR(driven(0.001f, 100) / 0.001f, 1.0, 1e-5);
    // 50 %: kd = 2.15, the average of the input and its shaped copy.
    EXPECT_NEAR(driven(0.8f, 50), 0.5 * (0.8 + std::tanh(2.15 * 0.8) / 2.15), 1e-6);
}

TEST(Drive, ZeroDriveOrSwitchOffPassesUnchanged) {
    EXPECT_EQ(driven(0.9f, 0), 0.9f);
    EXPECT_EQ(driven(0.9f, 100, 0.0f), 0.9f);
}

// The shortcut taken at zero drive must give the blend's exact bits, signed
// zeros and extreme samples included.
TEST(Drive, ZeroDriveShortcutMatchesTheBlendBitForBit) {
    const float amount = 0.0f, curve = 1.1f;
    const Drive d = Drive::fromControls(0.0f, 1.0f);
    for (const float y : {0.0f, -0.0f, 0.25f, -1e-30f, 3e38f, -std::numeric_limits<float>::infinity()}) {
        const float blend = y + (std::tanh(curve * y) / curve - y) * amount;
        const float fast = d.process(y);
        EXPECT_TRUE(std::memcmp(&blend, &fast, sizeof(float)) == 0 || (std::isnan(blend) && std::isnan(fast))) << y;
    }
}
