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
    {"defaults", 44100, 1, 0x2c8ea56a753af5adull},  // Classic to FET: FET reduction starts at its target; meters at rest read 0, not -0
    {"defaults", 48000, 37, 0xf945fc05f454dbeeull},  // Classic to FET: FET reduction starts at its target; meters at rest read 0, not -0
    {"defaults", 96000, 512, 0x1f8947bcf2633bfeull},  // Classic to FET: FET reduction starts at its target; meters at rest read 0, not -0
    {"every module on", 44100, 1, 0xb00d530c31afd116ull},  // Tube DC blocker; plate taps balanced
    {"every module on", 48000, 37, 0xb6bf4a9dd68f8186ull},  // Tube DC blocker; plate taps balanced
    {"every module on", 96000, 512, 0xb6a5bbd20f048089ull},  // Tube DC blocker; plate taps balanced
    {"vocal analysis", 44100, 1, 0xe424624023b39545ull},  // Classic to FET: FET reduction starts at its target; meters at rest read 0, not -0
    {"vocal analysis", 48000, 37, 0x4a2998eb65125411ull},  // Classic to FET: FET reduction starts at its target; meters at rest read 0, not -0
    {"vocal analysis", 96000, 512, 0x15be165db671bd81ull},  // Classic to FET: FET reduction starts at its target; meters at rest read 0, not -0
    {"input", 44100, 1, 0xf13fafba19e760f4ull},  // meters at rest read 0, not -0
    {"input", 48000, 37, 0x22427718d207671eull},  // meters at rest read 0, not -0
    {"input", 96000, 512, 0x7cd4cd6d8b3517deull},  // meters at rest read 0, not -0
    {"eq", 44100, 1, 0x2e560688e0abc712ull},  // meters at rest read 0, not -0
    {"eq", 48000, 37, 0xd80368cb93c9453aull},  // meters at rest read 0, not -0
    {"eq", 96000, 512, 0x53bdd8cacd059ee8ull},  // meters at rest read 0, not -0
    {"gate", 44100, 1, 0x4eee95e64fe3cf02ull},  // meters at rest read 0, not -0
    {"gate", 48000, 37, 0x6a763201890ac4b4ull},  // meters at rest read 0, not -0
    {"gate", 96000, 512, 0x0e7990231d152373ull},  // meters at rest read 0, not -0
    {"deesser", 44100, 1, 0xe659e7654c9ecb8dull},  // meters at rest read 0, not -0
    {"deesser", 48000, 37, 0x0c477c37287268c1ull},  // meters at rest read 0, not -0
    {"deesser", 96000, 512, 0x2572c7a84aae0edcull},  // meters at rest read 0, not -0
    {"compressor_classic", 44100, 1, 0x40a13c7ad500a862ull},  // Classic to FET: FET reduction starts at its target; meters at rest read 0, not -0
    {"compressor_classic", 48000, 37, 0x7efdcfed6f1cd23cull},  // Classic to FET: FET reduction starts at its target; meters at rest read 0, not -0
    {"compressor_classic", 96000, 512, 0x9957bc79a2a12ffdull},  // Classic to FET: FET reduction starts at its target; meters at rest read 0, not -0
    {"compressor_fet", 44100, 1, 0x439b96459c289be3ull},  // meters at rest read 0, not -0
    {"compressor_fet", 48000, 37, 0x0b206faa7d1af591ull},  // meters at rest read 0, not -0
    {"compressor_fet", 96000, 512, 0x096bde7ae5ccbd0aull},  // meters at rest read 0, not -0
    {"drive", 44100, 1, 0x9181e4fe6be32f16ull},  // meters at rest read 0, not -0
    {"drive", 48000, 37, 0x455b9fdda0c0f5cfull},  // meters at rest read 0, not -0
    {"drive", 96000, 512, 0xe1a2ecbe8fbc15d4ull},  // meters at rest read 0, not -0
    {"optical", 44100, 1, 0xd608871fe0c7faf0ull},  // meters at rest read 0, not -0
    {"optical", 48000, 37, 0xc2f5d2afab5362f0ull},  // meters at rest read 0, not -0
    {"optical", 96000, 512, 0xb2de3225389bdbcfull},  // meters at rest read 0, not -0
    {"saturation", 44100, 1, 0x2d7ccbcf6a467a4eull},  // Tube DC blocker; meters at rest read 0, not -0
    {"saturation", 48000, 37, 0x027d70b59d0b6711ull},  // Tube DC blocker; meters at rest read 0, not -0
    {"saturation", 96000, 512, 0xf648a79699dc6bbcull},  // Tube DC blocker; meters at rest read 0, not -0
    {"stack_eq", 44100, 1, 0x8b6a8be4b51f737cull},  // meters at rest read 0, not -0
    {"stack_eq", 48000, 37, 0xbffef8721e8a5beeull},  // meters at rest read 0, not -0
    {"stack_eq", 96000, 512, 0xfbb2e796a11e9293ull},  // meters at rest read 0, not -0
    {"stack_fet", 44100, 1, 0xfed1eff757f52910ull},  // meters at rest read 0, not -0
    {"stack_fet", 48000, 37, 0x52e4f5b0744421bdull},  // meters at rest read 0, not -0
    {"stack_fet", 96000, 512, 0x18549ef30bd407a8ull},  // meters at rest read 0, not -0
    {"stack_optical", 44100, 1, 0x359708e226250aaaull},  // meters at rest read 0, not -0
    {"stack_optical", 48000, 37, 0x043e9324dac7e2ceull},  // meters at rest read 0, not -0
    {"stack_optical", 96000, 512, 0x60442d53bd19a0d4ull},  // meters at rest read 0, not -0
    {"stack_saturation", 44100, 1, 0x5e2874c317e2e4ddull},  // Tube DC blocker; meters at rest read 0, not -0
    {"stack_saturation", 48000, 37, 0x8d716b39f472f6b4ull},  // Tube DC blocker; meters at rest read 0, not -0
    {"stack_saturation", 96000, 512, 0x5b582b4b31da5b64ull},  // Tube DC blocker; meters at rest read 0, not -0
    {"enhancer", 44100, 1, 0xcdb3131ef0495aa0ull},
    {"enhancer", 48000, 37, 0xbf6e5c152de49f76ull},
    {"enhancer", 96000, 512, 0xc4086755a86f3358ull},  // meters at rest read 0, not -0
    {"width", 44100, 1, 0x4bc0523ca4035f58ull},
    {"width", 48000, 37, 0xefb4c66782de141aull},
    {"width", 96000, 512, 0xf29b9d52e6013606ull},
    {"doubler", 44100, 1, 0xff5121125941afa7ull},  // meters at rest read 0, not -0
    {"doubler", 48000, 37, 0x3174311c73c1f20full},  // meters at rest read 0, not -0
    {"doubler", 96000, 512, 0xd8540a947bfd59ecull},  // meters at rest read 0, not -0
    {"chorus", 44100, 1, 0x61575d76dfbe5672ull},  // meters at rest read 0, not -0
    {"chorus", 48000, 37, 0x4dfb89c82609a460ull},  // meters at rest read 0, not -0
    {"chorus", 96000, 512, 0x72c5a612ad3e4279ull},  // meters at rest read 0, not -0
    {"plate", 44100, 1, 0x6b0c19f110187eb1ull},  // plate taps balanced; meters at rest read 0, not -0
    {"plate", 48000, 37, 0x51b70fb9a179f461ull},  // plate taps balanced; meters at rest read 0, not -0
    {"plate", 96000, 512, 0x63cc536bcca95097ull},  // plate taps balanced; meters at rest read 0, not -0
    {"delay", 44100, 1, 0x6f7c4315ae5d605full},  // meters at rest read 0, not -0
    {"delay", 48000, 37, 0xb0b28adc90d77141ull},  // meters at rest read 0, not -0
    {"delay", 96000, 512, 0x7721c84174e947cfull},  // meters at rest read 0, not -0
    {"room", 44100, 1, 0x6763f7ad6f2ce8b9ull},  // meters at rest read 0, not -0
    {"room", 48000, 37, 0xd07bcef0dd2f42b6ull},  // meters at rest read 0, not -0
    {"room", 96000, 512, 0x89103a7ce9a71c4full},  // meters at rest read 0, not -0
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
    {"factory 10", 44100, 1, 0x6dc116e02e2f9159ull},  // meters at rest read 0, not -0
    {"factory 10", 48000, 37, 0xed7abda8fefcb8a1ull},  // meters at rest read 0, not -0
    {"factory 10", 96000, 512, 0x98b8743b46ef88d1ull},  // meters at rest read 0, not -0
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
