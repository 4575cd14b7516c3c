// Guard for reworking the processing core: a checksum of the output bits (both
// channels, and every output parameter at the end) of every whole-chain render
// that the build comparison runs. Any changed bit fails here. When a change is
// meant to change the sound, regenerate the table with
//   TUVO_GOLDEN_PRINT=1 build/tuvo_tests --gtest_filter='Golden.*'
// paste what it prints over kExpected and say why in the commit.
#include "ChainRenders.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tuvo;
using namespace tuvo::test;

namespace {

struct Expected {
    const char* name;
    double fs;
    size_t block;
    unsigned long long checksum;
};

// clang-format off
const Expected kExpected[] = {
    {"defaults", 44100, 1, 0xe920ed9c77d50b2dull},  // Classic to FET: FET reduction starts at its target
    {"defaults", 48000, 37, 0xfcefea0b25113e6eull},  // Classic to FET: FET reduction starts at its target
    {"defaults", 96000, 512, 0x2bade4333425687eull},  // Classic to FET: FET reduction starts at its target
    {"every module on", 44100, 1, 0xb00d530c31afd116ull},  // Tube DC blocker; plate taps balanced
    {"every module on", 48000, 37, 0xb6bf4a9dd68f8186ull},  // Tube DC blocker; plate taps balanced
    {"every module on", 96000, 512, 0xb6a5bbd20f048089ull},  // Tube DC blocker; plate taps balanced
    {"vocal analysis", 44100, 1, 0xfd7567daa484cac5ull},  // Classic to FET: FET reduction starts at its target
    {"vocal analysis", 48000, 37, 0xdcb69b3c777dd991ull},  // Classic to FET: FET reduction starts at its target
    {"vocal analysis", 96000, 512, 0x0ee5a4e0a5c2be01ull},  // Classic to FET: FET reduction starts at its target
    {"input", 44100, 1, 0x14b9b3e5cd946a74ull},
    {"input", 48000, 37, 0xb715ed9ea206759eull},
    {"input", 96000, 512, 0xa0861db07b0da45eull},
    {"eq", 44100, 1, 0x2a8d886af4342592ull},
    {"eq", 48000, 37, 0x418cf306e363ccbaull},
    {"eq", 96000, 512, 0xb66f1bd56b802168ull},
    {"gate", 44100, 1, 0xca1836aa26ce2b82ull},
    {"gate", 48000, 37, 0xed4fb8cc6578b734ull},
    {"gate", 96000, 512, 0x373c32ec21af3af3ull},
    {"deesser", 44100, 1, 0xb44a372015bc340dull},
    {"deesser", 48000, 37, 0xc5055b90c8a4f641ull},
    {"deesser", 96000, 512, 0xad770f0ef597835cull},
    {"compressor_classic", 44100, 1, 0x55ba95330e9dcae2ull},  // Classic to FET: FET reduction starts at its target
    {"compressor_classic", 48000, 37, 0x30d3420356971abcull},  // Classic to FET: FET reduction starts at its target
    {"compressor_classic", 96000, 512, 0x00227f27f5d9af7dull},  // Classic to FET: FET reduction starts at its target
    {"compressor_fet", 44100, 1, 0x5cd3f7c7b688b963ull},
    {"compressor_fet", 48000, 37, 0x62b6794fe0efe811ull},
    {"compressor_fet", 96000, 512, 0x4a9ab6378df0348aull},
    {"drive", 44100, 1, 0x584dc31cc89a6396ull},
    {"drive", 48000, 37, 0x6cde018a2c77154full},
    {"drive", 96000, 512, 0x5154c60117c48b54ull},
    {"optical", 44100, 1, 0x564e3b67da31bb70ull},
    {"optical", 48000, 37, 0xe094c67dc43fcc70ull},
    {"optical", 96000, 512, 0xa1856d5e08c83b4full},
    {"saturation", 44100, 1, 0x71b8d50c63b151ceull},  // Tube DC blocker
    {"saturation", 48000, 37, 0xaae7671039367491ull},  // Tube DC blocker
    {"saturation", 96000, 512, 0x3bf2cb266a6d003cull},  // Tube DC blocker
    {"stack_eq", 44100, 1, 0xa955d213642a5dfcull},
    {"stack_eq", 48000, 37, 0x6ca280b9338e576eull},
    {"stack_eq", 96000, 512, 0x5d8f8ad029704013ull},
    {"stack_fet", 44100, 1, 0x6e1bda959772ab90ull},
    {"stack_fet", 48000, 37, 0x75d362ff4214b13dull},
    {"stack_fet", 96000, 512, 0x8955a85a3ee80b28ull},
    {"stack_optical", 44100, 1, 0xf13bd8df3c78d72aull},
    {"stack_optical", 48000, 37, 0xf96352d50004ec4eull},
    {"stack_optical", 96000, 512, 0xcff6069645221654ull},
    {"stack_saturation", 44100, 1, 0xd9f43c3145a00f5dull},  // Tube DC blocker
    {"stack_saturation", 48000, 37, 0x1924b8d73b372c34ull},  // Tube DC blocker
    {"stack_saturation", 96000, 512, 0x4823ddb1c9df95e4ull},  // Tube DC blocker
    {"enhancer", 44100, 1, 0xcdb3131ef0495aa0ull},
    {"enhancer", 48000, 37, 0xbf6e5c152de49f76ull},
    {"enhancer", 96000, 512, 0x26cad0482417e3d8ull},
    {"width", 44100, 1, 0x4bc0523ca4035f58ull},
    {"width", 48000, 37, 0xefb4c66782de141aull},
    {"width", 96000, 512, 0xf29b9d52e6013606ull},
    {"doubler", 44100, 1, 0x5959bab6157f6a27ull},
    {"doubler", 48000, 37, 0xcca38911711eea8full},
    {"doubler", 96000, 512, 0x9372a141ec3a706cull},
    {"chorus", 44100, 1, 0x813971e36ec69ef2ull},
    {"chorus", 48000, 37, 0xabc7c7fe65d538e0ull},
    {"chorus", 96000, 512, 0x9e00a952b31268f9ull},
    {"plate", 44100, 1, 0x9e9607ec45a3ff31ull},  // plate taps balanced
    {"plate", 48000, 37, 0xa72bb719a150f1e1ull},  // plate taps balanced
    {"plate", 96000, 512, 0x58c08d98c029c517ull},  // plate taps balanced
    {"delay", 44100, 1, 0x335fe8512f919fdfull},
    {"delay", 48000, 37, 0xf7f4ab82f0a4e3c1ull},
    {"delay", 96000, 512, 0x659921fac7d09d4full},
    {"room", 44100, 1, 0x4bf49d9395bec839ull},
    {"room", 48000, 37, 0x1536633305a31036ull},
    {"room", 96000, 512, 0x9a98e0c396bfc6cfull},
    {"output", 44100, 1, 0x7dad96c75c931639ull},
    {"output", 48000, 37, 0x5f380025c0792dacull},
    {"output", 96000, 512, 0x5609243bdfc5f11bull},
    {"factory 0", 44100, 1, 0x7b94ccb2f3f901ecull},  // Tube DC blocker; plate taps balanced
    {"factory 0", 48000, 37, 0xfdf95c6ad7a95ca9ull},  // Tube DC blocker; plate taps balanced
    {"factory 0", 96000, 512, 0xdf05cfda3ed0d733ull},  // Tube DC blocker; plate taps balanced
    {"factory 1", 44100, 1, 0x963a73fdc3b9e37aull},
    {"factory 1", 48000, 37, 0x4f6509b8dc07173cull},
    {"factory 1", 96000, 512, 0xd703564aea5e6bc7ull},
    {"factory 2", 44100, 1, 0xf2d0b725bdfaaef9ull},  // Tube DC blocker; plate taps balanced
    {"factory 2", 48000, 37, 0x4b8b7742ce3a5ac4ull},  // Tube DC blocker; plate taps balanced
    {"factory 2", 96000, 512, 0x3e7d1d0668b870feull},  // Tube DC blocker; plate taps balanced
    {"factory 3", 44100, 1, 0x046304c858f50160ull},  // plate taps balanced
    {"factory 3", 48000, 37, 0x82590a6292bd551bull},  // plate taps balanced
    {"factory 3", 96000, 512, 0x6c75a8dd4166a476ull},  // plate taps balanced
    {"factory 4", 44100, 1, 0xf5f021cb797fefd6ull},
    {"factory 4", 48000, 37, 0x48eabe2b59bbd312ull},
    {"factory 4", 96000, 512, 0x8be1f85e0bd0fed0ull},
    {"factory 5", 44100, 1, 0x80672a5a8bee9ab6ull},
    {"factory 5", 48000, 37, 0x3d73d861bafa5c34ull},
    {"factory 5", 96000, 512, 0x7e0ceef2c896c2bcull},
    {"factory 6", 44100, 1, 0x7ce19247f21fd1b9ull},
    {"factory 6", 48000, 37, 0x6acf90eec64b6b71ull},
    {"factory 6", 96000, 512, 0x9469bf9748949e78ull},
    {"factory 7", 44100, 1, 0xdb8f761c16d00ff7ull},
    {"factory 7", 48000, 37, 0x95da9cfead8be0a5ull},
    {"factory 7", 96000, 512, 0x9f49b70c04661927ull},
    {"factory 8", 44100, 1, 0x31d6cc75f309bfe0ull},
    {"factory 8", 48000, 37, 0x80315e7022cd3ab4ull},
    {"factory 8", 96000, 512, 0xe5a535c73636143dull},
    {"factory 9", 44100, 1, 0x5a95cd656962d12aull},
    {"factory 9", 48000, 37, 0x1f4240c70a97f8b7ull},
    {"factory 9", 96000, 512, 0xb4c40504849973d7ull},
    {"factory 10", 44100, 1, 0x737b9d1c651ae1d9ull},
    {"factory 10", 48000, 37, 0xe8614941064c2221ull},
    {"factory 10", 96000, 512, 0xd2e416616d648751ull},
    {"factory 11", 44100, 1, 0xcbbccfc168cc4442ull},  // Tube DC blocker
    {"factory 11", 48000, 37, 0x6aeadc209d232217ull},  // Tube DC blocker
    {"factory 11", 96000, 512, 0x9a0559296496829aull},  // Tube DC blocker
};
// clang-format on

// 64-bit FNV-1a over the bytes of `count` floats.
void hashFloats(unsigned long long& h, const float* v, size_t count) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(v);
    for (size_t i = 0; i < count * sizeof(float); ++i) {
        h ^= bytes[i];
        h *= 0x100000001b3ull;
    }
}

unsigned long long checksum(const Render& r) {
    unsigned long long h = 0xcbf29ce484222325ull;
    for (int ch = 0; ch < 2; ++ch)
        hashFloats(h, r.audio.ch[ch].data(), r.audio.frames());
    hashFloats(h, r.readings.data(), r.readings.size());
    return h;
}

}  // namespace

TEST(Golden, OutputBitsOfEveryConfigurationAreUnchanged) {
    const bool print = std::getenv("TUVO_GOLDEN_PRINT") != nullptr;
    size_t k = 0;
    for (const Configuration& c : coreConfigurations())
        for (const Stream s : kStreams) {
            const unsigned long long h = checksum(renderStretches(c, s.fs, s.block));
            if (print) {
                std::printf("    {\"%s\", %.0f, %zu, 0x%016llxull},\n", c.name.c_str(), s.fs, s.block, h);
                continue;
            }
            ASSERT_LT(k, std::size(kExpected)) << "no checksum for " << c.name << " at " << s.fs << " Hz";
            const Expected& x = kExpected[k++];
            EXPECT_EQ(c.name, x.name);
            EXPECT_EQ(s.fs, x.fs);
            EXPECT_EQ(s.block, x.block);
            EXPECT_EQ(h, x.checksum) << c.name << " at " << s.fs << " Hz, blocks of " << s.block;
        }
    if (!print) {
        EXPECT_EQ(k, std::size(kExpected));
    }
}
