// The chain is built twice on x86-64: for the baseline instruction set and for
// processors with AVX2 and FMA, the Engine choosing at run time. The wider
// build must give the baseline build's bits, samples and readings alike.
#include "ChainRenders.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tuvo;
using namespace tuvo::test;

TEST(CoreBuilds, WideBuildGivesTheBaselineBits) {
    if (!Engine(48000.0).wideCore())
        GTEST_SKIP() << "this processor runs the baseline build only";
    for (const Configuration& c : coreConfigurations())
        for (const Stream s : kStreams) {
            const Render wide = renderStretches(c, s.fs, s.block, Engine::Core::best);
            const Render base = renderStretches(c, s.fs, s.block, Engine::Core::baseline);
            const std::string where = c.name + " at " + std::to_string(static_cast<int>(s.fs)) + " Hz, blocks of " +
                                      std::to_string(s.block);
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ(std::memcmp(wide.audio.ch[ch].data(), base.audio.ch[ch].data(),
                                      wide.audio.frames() * sizeof(float)),
                          0)
                    << where << ", channel " << ch;
            ASSERT_EQ(wide.readings.size(), base.readings.size());
            EXPECT_EQ(std::memcmp(wide.readings.data(), base.readings.data(), wide.readings.size() * sizeof(float)),
                      0)
                << where << ", readings";
        }
}
