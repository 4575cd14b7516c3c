#include "FastMath.hpp"
#include "LiveSpectrum.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace tuvo;

namespace {

constexpr int32_t kN = SpectrumAnalyser::kSize;
constexpr double kTwoPi = 6.283185307179586;

// Full-scale sine exactly on FFT bin `bin`, sample n of a block.
float binSine(int32_t bin, int32_t n) { return static_cast<float>(std::sin(kTwoPi * bin * n / kN)); }

struct Analyser : ::testing::Test {
    std::unique_ptr<SpectrumAnalyser> a = std::make_unique<SpectrumAnalyser>();

    void pushSilence(int32_t count, float fs) {
        for (int32_t n = 0; n < count; ++n)
            a->pushSample(0.0f, fs);
    }
    void pushSine(int32_t bin, int32_t count, float fs) {
        for (int32_t n = 0; n < count; ++n)
            a->pushSample(binSine(bin, n), fs);
    }
    bool allAtFloor() const {
        for (uint32_t j = 0; j < SpectrumAnalyser::kBands; ++j)
            if (a->bandLevel(j) != -90.0f)
                return false;
        return true;
    }
};

}  // namespace

struct BinsCase {
    float fs;
    uint32_t band;
    int32_t lo, hi;
};

TEST(SpectrumBands, BinRanges) {
    const BinsCase cases[] = {
        {48000, 0, 1, 2},         // 30 Hz: never DC
        {44100, 39, 769, 912},    // 18 kHz
        {32000, 39, 1024, 1024},  // 18 kHz above Nyquist collapses to the last bin
    };
    for (const BinsCase& c : cases) {
        int32_t lo = -1, hi = -1;
        SpectrumAnalyser::bandBins(c.band, c.fs, lo, hi);
        EXPECT_EQ(lo, c.lo) << c.fs << " Hz band " << c.band;
        EXPECT_EQ(hi, c.hi) << c.fs << " Hz band " << c.band;
    }

    // At every rate the bands stay inside 1..1024 and cover it without gaps.
    for (float fs : {32000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        int32_t prevHi = 0;
        for (uint32_t j = 0; j < SpectrumAnalyser::kBands; ++j) {
            int32_t lo, hi;
            SpectrumAnalyser::bandBins(j, fs, lo, hi);
            EXPECT_LE(1, lo) << fs << " band " << j;
            EXPECT_LE(lo, hi) << fs << " band " << j;
            EXPECT_LE(hi, 1024) << fs << " band " << j;
            if (j > 0) {
                EXPECT_LE(lo, prevHi + 1) << fs << " gap below band " << j;
            }
            prevHi = hi;
        }
    }
}

TEST_F(Analyser, SilenceReadsFloor) {
    EXPECT_TRUE(allAtFloor());
    pushSilence(2 * kN, 48000.0f);
    EXPECT_TRUE(allAtFloor());
}

TEST_F(Analyser, NothingBeforeTheFirstFullBlock) {
    const float fs = 48000.0f;
    pushSine(40, kN - 1, fs);
    EXPECT_TRUE(allAtFloor());
    pushSine(40, 1, fs);
    EXPECT_FALSE(allAtFloor());

    // Activation restarts the block: a partial block collected before it does not count.
    a->reset();
    EXPECT_TRUE(allAtFloor());
    pushSine(40, 1000, fs);
    a->reset();
    pushSine(40, kN - 1, fs);
    EXPECT_TRUE(allAtFloor());
    pushSine(40, 1, fs);
    EXPECT_FALSE(allAtFloor());
}

struct ToneCase {
    float fs;
    int32_t bin;
};

// A full-scale sine on a bin centre reads 0 dB in every band that holds the
// bin, the Hann window's -6 dB neighbours in bands that only touch bins
// beside it, and the floor elsewhere (a periodic Hann leaks no further).
TEST_F(Analyser, BinCentredSineReadsFullScale) {
    const ToneCase cases[] = {{48000, 5}, {44100, 100}, {96000, 333}, {32000, 1000}};
    for (const ToneCase& c : cases) {
        a = std::make_unique<SpectrumAnalyser>();
        pushSine(c.bin, kN, c.fs);
        int bandsHit = 0;
        for (uint32_t j = 0; j < SpectrumAnalyser::kBands; ++j) {
            int32_t lo, hi;
            SpectrumAnalyser::bandBins(j, c.fs, lo, hi);
            const float level = a->bandLevel(j);
            if (lo <= c.bin && c.bin <= hi) {
                EXPECT_NEAR(level, 0.0f, 0.001f) << c.fs << " Hz bin " << c.bin << " band " << j;
                ++bandsHit;
            } else if (lo <= c.bin + 1 && c.bin - 1 <= hi) {
                EXPECT_NEAR(level, -6.0206f, 0.01f) << c.fs << " Hz bin " << c.bin << " band " << j;
            } else {
                EXPECT_EQ(level, -90.0f) << c.fs << " Hz bin " << c.bin << " band " << j;
            }
        }
        EXPECT_GE(bandsHit, 1) << c.fs << " Hz bin " << c.bin;
    }
}

// A 0 dB band falls 22 dB per second of audio, whatever the rate: it reaches
// the floor 90/22 s after the tone stops, to within one block.
TEST_F(Analyser, ReleaseTakesFourSeconds) {
    for (float fs : {44100.0f, 96000.0f}) {
        a = std::make_unique<SpectrumAnalyser>();
        const int32_t bin = 64;
        pushSine(bin, kN, fs);
        uint32_t band = SpectrumAnalyser::kBands;
        for (uint32_t j = 0; j < SpectrumAnalyser::kBands && band == SpectrumAnalyser::kBands; ++j) {
            int32_t lo, hi;
            SpectrumAnalyser::bandBins(j, fs, lo, hi);
            if (lo <= bin && bin <= hi)
                band = j;
        }
        ASSERT_LT(band, SpectrumAnalyser::kBands);
        ASSERT_NEAR(a->bandLevel(band), 0.0f, 0.001f);

        int32_t silentBlocks = 0;
        float previous = a->bandLevel(band);
        while (a->bandLevel(band) > -90.0f && silentBlocks < 1000) {
            pushSilence(kN, fs);
            ++silentBlocks;
            EXPECT_LT(a->bandLevel(band), previous);
            previous = a->bandLevel(band);
        }
        const double seconds = silentBlocks * static_cast<double>(kN) / fs;
        EXPECT_NEAR(seconds, 90.0 / 22.0, kN / fs) << fs;
    }
}

// The transform checked bin by bin against a direct DFT in double precision of
// the same windowed block: catches any slip in the bit reversal, twiddles or butterflies.
TEST_F(Analyser, TransformMatchesDirectDft) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(kN);
    for (float& v : x)
        v = uniform(rng);
    for (float v : x)
        a->pushSample(v, 48000.0f);

    std::vector<double> windowed(kN), c(kN), s(kN);
    for (int32_t n = 0; n < kN; ++n) {
        windowed[n] = x[n] * (0.5 - 0.5 * std::cos(kTwoPi * n / kN));
        c[n] = std::cos(kTwoPi * n / kN);
        s[n] = std::sin(kTwoPi * n / kN);
    }
    double worst = 0.0;
    for (int32_t k = 0; k < kN; ++k) {
        double re = 0.0, im = 0.0;
        for (int32_t n = 0; n < kN; ++n) {
            const int32_t phase = static_cast<int32_t>((static_cast<int64_t>(k) * n) % kN);
            re += windowed[n] * c[phase];
            im -= windowed[n] * s[phase];
        }
        const SpectrumAnalyser::Bin& b = a->bin(static_cast<uint32_t>(k));
        worst = std::max(worst, std::hypot(b.re - re, b.im - im));
    }
    // Bins are of order 10; float rounding leaves errors near 1e-5.
    EXPECT_LT(worst, 1e-3);
}

// Many butterflies at a time (two, eight and sixteen floats' worth, as far as
// the processor has the lanes) give the one-at-a-time bits, on ordinary values
// and on bins holding infinities and NaNs.
TEST_F(Analyser, ButterfliesInLanesMatchPlainForm) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> uniform(-4.0f, 4.0f);
    for (int round = 0; round < 9; ++round) {
        SCOPED_TRACE(testing::Message() << "lanes " << (16u >> (round % 3)));
        limitArrayLanes(16u >> (round % 3));
        std::vector<SpectrumAnalyser::Bin> plain(kN), paired;
        for (auto& b : plain)
            b = {uniform(rng), round / 3 == 0 ? 0.0f : uniform(rng)};
        if (round / 3 == 2) {
            plain[17].re = std::numeric_limits<float>::infinity();
            plain[900].im = std::numeric_limits<float>::quiet_NaN();
        }
        paired = plain;
        a->transformPlain(plain.data());
        a->transform(paired.data());
        limitArrayLanes(16);
        const auto same = [](float x, float y) {
            return std::isnan(x) ? std::isnan(y) : std::memcmp(&x, &y, sizeof x) == 0;
        };
        for (int32_t k = 0; k < kN; ++k)
            ASSERT_TRUE(same(plain[k].re, paired[k].re) && same(plain[k].im, paired[k].im))
                << "round " << round << " bin " << k;
    }
}

// An infinite sample poisons the transform with infinities and NaNs: bands
// holding an infinite component read 0 dB, none reads NaN, and the next clean
// block brings every band back under 0 dB.
TEST_F(Analyser, InfiniteInputStaysBounded) {
    const float fs = 48000.0f;
    pushSilence(kN / 2, fs);
    a->pushSample(std::numeric_limits<float>::infinity(), fs);
    pushSilence(kN / 2 - 1, fs);

    int infiniteBands = 0;
    for (uint32_t j = 0; j < SpectrumAnalyser::kBands; ++j) {
        int32_t lo, hi;
        SpectrumAnalyser::bandBins(j, fs, lo, hi);
        bool infinite = false;
        for (int32_t k = lo; k <= hi; ++k)
            infinite |= std::isinf(a->bin(k).re) || std::isinf(a->bin(k).im);
        const float level = a->bandLevel(j);
        EXPECT_GE(level, -90.0f) << j;
        EXPECT_LE(level, 0.0f) << j;
        if (infinite) {
            EXPECT_EQ(level, 0.0f) << j;
            ++infiniteBands;
        }
    }
    EXPECT_GT(infiniteBands, 0);

    pushSilence(kN, fs);
    for (uint32_t j = 0; j < SpectrumAnalyser::kBands; ++j) {
        EXPECT_GE(a->bandLevel(j), -90.0f) << j;
        EXPECT_LT(a->bandLevel(j), 0.0f) << j;
    }
}
