#include "DspMath.hpp"
#include "Parameters.hpp"
#include "VocalAnalysis.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

using namespace tuvo;

namespace {

constexpr double kTwoPiD = 6.283185307179586;

// Start values of the ten macros, distinct from any suggestion the analysis computes.
constexpr float kMacros[10] = {1.5f, 90.0f, 0.5f, 1.0f, 40.0f, 30.0f, 17.0f, 21.0f, 88.0f, -2.5f};
constexpr float kOtherMacros[10] = {-4.0f, 120.0f, -3.0f, 5.0f, 80.0f, 60.0f, 3.0f, 9.0f, 50.0f, 4.0f};

// Drives an analysis the way the processing frame does, one sample at a time.
struct Feeder {
    VocalAnalysis& analysis;
    float fs;
    float cLow = poleCoeff(165.0f, fs);
    float cHigh = poleCoeff(5200.0f, fs);
    uint32_t n = 0;  // running sample clock for the signal

    void feed(uint32_t count, const std::function<float(uint32_t)>& signal) {
        for (uint32_t i = 0; i < count; ++i, ++n) {
            const float d = signal(n);
            analysis.analyseSample(d, d, fs, cLow, cHigh);
        }
    }
};

float silence(uint32_t) { return 0.0f; }

// Sine of the given peak amplitude and period in samples (a cosine, so the
// peak falls on a sample).
std::function<float(uint32_t)> tone(float amplitude, double period) {
    return [=](uint32_t n) { return amplitude * static_cast<float>(std::cos(kTwoPiD * n / period)); };
}

void expectSuggestions(const VocalAnalysis& a, const float* expected, uint32_t from, uint32_t to) {
    for (uint32_t k = from; k < to; ++k)
        EXPECT_EQ(a.suggested(k), expected[k]) << "macro " << k;
}

}  // namespace

TEST(VocalAnalysis, StartAndStop) {
    VocalAnalysis a;
    EXPECT_FALSE(a.running());
    EXPECT_EQ(a.progress(), 0.0f);
    a.setSuggested(kOtherMacros);
    expectSuggestions(a, kOtherMacros, 0, 10);

    a.start(kMacros);
    EXPECT_TRUE(a.running());
    EXPECT_EQ(a.progress(), 0.001f);
    expectSuggestions(a, kMacros, 0, 10);

    Feeder f{a, 48000.0f};
    f.feed(1000, tone(0.5f, 50));
    a.stop();
    EXPECT_FALSE(a.running());
    EXPECT_EQ(a.progress(), 0.0f);
    expectSuggestions(a, kMacros, 0, 10);
}

struct LengthCase {
    float fs;
    uint32_t samples;  // floor(5 fs)
};

// The measurement lasts exactly five seconds; progress moves only every 256
// samples, never reads below 0.001 while measuring (0 means idle) and reads 1
// at the end.
TEST(VocalAnalysis, ProgressTimeline) {
    const LengthCase cases[] = {{48000, 240000}, {44100, 220500}, {96000, 480000}};
    for (const LengthCase& c : cases) {
        VocalAnalysis a;
        a.start(kMacros);
        Feeder f{a, c.fs};
        const auto signal = tone(0.5f, 50);
        float previous = a.progress();
        uint32_t steps = 0;
        for (uint32_t i = 1; i < c.samples; ++i) {
            f.feed(1, signal);
            ASSERT_TRUE(a.running()) << c.fs << " sample " << i;
            const float p = a.progress();
            if (i % 256 == 0) {
                EXPECT_NEAR(p, std::max(static_cast<double>(i) / c.samples, 0.001), 1e-6) << c.fs << " sample " << i;
                EXPECT_GE(p, previous);
                ++steps;
            } else {
                ASSERT_EQ(p, previous) << c.fs << " sample " << i;
            }
            previous = p;
        }
        EXPECT_EQ(steps, (c.samples - 1) / 256);
        EXPECT_LT(previous, 1.0f);
        f.feed(1, signal);
        EXPECT_FALSE(a.running()) << c.fs;
        EXPECT_EQ(a.progress(), 1.0f) << c.fs;
    }
}

struct VoicedCase {
    uint32_t voiced;  // samples of signal before silence, 48 kHz
    float progress;
};

// Less than 0.4 s above the -45 dB gate in five seconds fails with -1 and
// leaves the suggestions as they started.
TEST(VocalAnalysis, TooLittleSignalFails) {
    const VoicedCase cases[] = {{0, -1.0f}, {19199, -1.0f}, {19200, 1.0f}};
    for (const VoicedCase& c : cases) {
        VocalAnalysis a;
        a.start(kMacros);
        Feeder f{a, 48000.0f};
        f.feed(c.voiced, [](uint32_t) { return 0.5f; });
        // Just under the gate: (d^2 + d^2)/2 = 3.1e-5.
        f.feed(100000, [](uint32_t) { return 0.00557f; });
        f.feed(240000 - c.voiced - 100000, silence);
        EXPECT_FALSE(a.running());
        EXPECT_EQ(a.progress(), c.progress) << c.voiced;
        if (c.progress < 0)
            expectSuggestions(a, kMacros, 0, 10);
    }
}

struct LevelCase {
    const char* name;
    std::function<float(uint32_t)> signal;
    float input, compress;
};

// Input follows the average level (-18 dB) unless the peaks (-3 dBFS) need
// less gain; compression follows the crest factor. A sine's crest is 3 dB, so
// a -6 dBFS sine (average -9 dB) asks for about -9 dB and 28.6 %. Drive,
// space, mix and output always keep their start values.
TEST(VocalAnalysis, LevelSuggestions) {
    // 960 Hz at 48 kHz: 50 samples per cycle, so a sample lands on every peak
    // and none close enough to a zero crossing to fall under the gate.
    const LevelCase cases[] = {
        {"-6 dBFS sine", tone(std::pow(10.0f, -6.0f / 20.0f), 50), -8.99f, 28.62f},
        {"-20 dBFS sine", tone(0.1f, 50), 5.01f, 28.62f},
        // Average -25.9 dB, peak -6 dBFS: the peaks set the gain, crest 19.8 dB.
        {"clicks over a quiet bed", [](uint32_t n) { return n % 100 == 0 ? 0.5f : 0.01f; }, 3.02f, 62.0f},
        {"DC just above the gate", [](uint32_t) { return 0.006f; }, 9.0f, 24.0f},
        {"DC at +12 dBFS", [](uint32_t) { return 4.0f; }, -9.0f, 24.0f},
    };
    for (const LevelCase& c : cases) {
        VocalAnalysis a;
        a.start(kMacros);
        Feeder f{a, 48000.0f};
        f.feed(240000, c.signal);
        ASSERT_EQ(a.progress(), 1.0f) << c.name;
        EXPECT_NEAR(a.suggested(kInput), c.input, 0.005f) << c.name;
        EXPECT_NEAR(a.suggested(kCompress), c.compress, 0.005f) << c.name;
        expectSuggestions(a, kMacros, kDrive, 10);
    }
}

// Tone balance: a low tone asks for a higher low cut and less body than a high
// tone; a high tone asks for less air (down to its clamp) and more de-essing.
TEST(VocalAnalysis, ToneBalance) {
    VocalAnalysis low, high;
    low.start(kMacros);
    high.start(kMacros);
    Feeder lowFeed{low, 48000.0f}, highFeed{high, 48000.0f};
    lowFeed.feed(240000, tone(0.3f, 48000.0 / 80.0));
    highFeed.feed(240000, tone(0.3f, 48000.0 / 9000.0));
    ASSERT_EQ(low.progress(), 1.0f);
    ASSERT_EQ(high.progress(), 1.0f);

    EXPECT_GT(low.suggested(kCleanup), high.suggested(kCleanup));
    EXPECT_LT(low.suggested(kBody), high.suggested(kBody));
    EXPECT_GT(low.suggested(kCleanup), 90.0f);
    EXPECT_EQ(high.suggested(kCleanup), 65.0f);

    EXPECT_EQ(low.suggested(kAir), 2.0f);
    EXPECT_EQ(high.suggested(kAir), -1.5f);
    EXPECT_EQ(high.suggested(kDeEss), 68.0f);
    EXPECT_LT(low.suggested(kDeEss), 13.0f);
}

// A new start discards everything measured so far: after a loud, bass-heavy
// first attempt, the restarted run ends exactly like a fresh one.
TEST(VocalAnalysis, RestartMatchesFreshRun) {
    const auto vocal = tone(0.5f, 50);

    VocalAnalysis restarted;
    restarted.start(kOtherMacros);
    Feeder first{restarted, 48000.0f};
    first.feed(100000, tone(0.95f, 48000.0 / 60.0));
    restarted.start(kMacros);
    EXPECT_EQ(restarted.progress(), 0.001f);
    expectSuggestions(restarted, kMacros, 0, 10);
    Feeder second{restarted, 48000.0f};
    second.feed(239999, vocal);
    EXPECT_TRUE(restarted.running());
    second.feed(1, vocal);

    VocalAnalysis fresh;
    fresh.start(kMacros);
    Feeder f{fresh, 48000.0f};
    f.feed(240000, vocal);

    EXPECT_FALSE(restarted.running());
    EXPECT_EQ(restarted.progress(), 1.0f);
    for (uint32_t k = 0; k < 10; ++k)
        EXPECT_EQ(restarted.suggested(k), fresh.suggested(k)) << "macro " << k;
}

// Precision: the sums in double, the logarithm of the average power in double,
// everything after it (the ratios of the sums included) in single precision.
// A side computation of the measurement pins the suggestions bit for bit.
TEST(VocalAnalysis, SuggestionsFromDoubleSumsThenSinglePrecision) {
    const float fs = 48000.0f;
    const auto signal = [](uint32_t n) {
        return 0.3f * static_cast<float>(std::cos(kTwoPiD * n / 240.0)) +
               0.15f * static_cast<float>(std::cos(kTwoPiD * n / 8.0 + 0.3));
    };
    VocalAnalysis a;
    a.start(kMacros);
    Feeder f{a, fs};
    f.feed(240000, signal);
    ASSERT_EQ(a.progress(), 1.0f);

    float low = 0.0f, split = 0.0f, peak = 0.0f;
    double power = 0.0, lowSum = 0.0, highSum = 0.0;
    uint32_t voiced = 0;
    for (uint32_t n = 0; n < 240000; ++n) {
        const float d = signal(n);
        low = low + (d - low) * f.cLow;
        split = split + (d - split) * f.cHigh;
        const float p = (d * d + d * d) * 0.5f;
        if (p > 3.2e-5f) {
            ++voiced;
            power += p;
            lowSum += 0.5f * (low * low + low * low);
            highSum += 0.5f * ((d - split) * (d - split) + (d - split) * (d - split));
            peak = std::max(peak, std::fabs(d));
        }
    }
    const float level = 10.0f * static_cast<float>(std::log10(power / voiced));
    const float pk = 20.0f * std::log10(peak);
    const float lowRatio = static_cast<float>(lowSum) / static_cast<float>(power);
    const float highRatio = static_cast<float>(highSum) / static_cast<float>(power);
    float expected[10];
    std::copy(kMacros, kMacros + 10, expected);
    expected[kInput] = std::clamp(std::min(-3.0f - pk, -18.0f - level), -9.0f, 9.0f);
    expected[kCleanup] = std::clamp(64.0f + 44.0f * lowRatio, 65.0f, 108.0f);
    expected[kBody] = std::clamp(1.3f - 3.9f * lowRatio, -2.4f, 1.4f);
    expected[kAir] = std::clamp(2.4f - 12.0f * highRatio, -1.5f, 2.0f);
    expected[kCompress] = std::clamp(22.0f + 2.2f * (pk - level), 24.0f, 62.0f);
    expected[kDeEss] = std::clamp(12.0f + 180.0f * highRatio, 12.0f, 68.0f);
    // none of the six at a clamp, so each formula is seen
    EXPECT_GT(expected[kCleanup], 65.0f);
    EXPECT_GT(expected[kAir], -1.5f);
    EXPECT_LT(expected[kDeEss], 68.0f);
    expectSuggestions(a, expected, 0, 10);
}
