#include "DspMath.hpp"
#include "Enhancer.hpp"
#include "FastMath.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace tuvo;

namespace {

float splitRate(float hz, float fs) { return 1.0f - std::exp(-2.0f * kPi * hz / fs); }

std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.6f, 0.6f);
    std::vector<float> v(n);
    for (float& x : v)
        x = u(rng);
    return v;
}

}  // namespace

TEST(Enhancer, SplitRebuildsInputAndSeparatesBands) {
    const float fs = 48000.0f;
    const float c1 = splitRate(190.0f, fs), c2 = splitRate(4400.0f, fs);

    BandSplit split;
    for (float x : noise(20000, 1)) {
        float b[3];
        split.process(x, c1, c2, b);
        ASSERT_NEAR(b[0] + b[1] + b[2], x, 2e-7f);
    }

    // A sine well inside each band ends up mostly in that band.
    struct Case {
        float hz;
        int band;
    };
    for (const Case c : {Case{40.0f, 0}, Case{1000.0f, 1}, Case{16000.0f, 2}}) {
        BandSplit s;
        double e[3] = {};
        for (int n = 0; n < 48000; ++n) {
            float b[3];
            s.process(std::sin(2.0f * kPi * c.hz * n / fs), c1, c2, b);
            if (n >= 24000)
                for (int i = 0; i < 3; ++i)
                    e[i] += double(b[i]) * b[i];
        }
        for (int i = 0; i < 3; ++i) {
            if (i != c.band) {
                EXPECT_GT(e[c.band], 2.0 * e[i]) << c.hz << " Hz, band " << i;
            }
        }
    }
}

TEST(Enhancer, BandTargetLaw) {
    struct Case {
        float envelope, threshold, ratio, gain, lift, expected;
    };
    const Case cases[] = {
        {0.12f, 0.12f, 2.8f, 2.28f, 0.2f, 2.28f},            // at the threshold: the voice gain
        {0.24f, 0.12f, 2.8f, 2.28f, 0.2f, 0.7060f * 2.28f},  // one doubling above, R 2.8
        {0.0f, 0.07f, 5.8f, 2.42f, 0.5f, 2.42f},             // silence: no lift, no reduction
        {0.035f, 0.07f, 5.8f, 2.42f, 0.5f, 2.42f * 1.25f},   // half the threshold: half the lift
        {0.0015f, 0.14f, 2.3f, 0.8f, 0.2f, 0.8f * (1.0f + 0.2f * (1.0f - 0.0015f / 0.14f) * 0.5f)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(enhancerBandTarget(c.envelope, c.threshold, c.ratio, c.gain, c.lift), c.expected,
                    1e-4f * c.expected)
            << c.envelope;
    // Far above the threshold the reduction tends to 1 - 1/R per doubling.
    const float step = std::log2(enhancerBandTarget(0.12f * 4096, 0.12f, 4.0f, 1.0f, 0.2f) /
                                 enhancerBandTarget(0.12f * 8192, 0.12f, 4.0f, 1.0f, 0.2f));
    EXPECT_NEAR(step, 0.75f, 0.01f);
    // Bit for bit the law as written, on both sides of every voice's thresholds
    // (where the logarithm and the power are left out) and across the range.
    const auto plain = [](float envelope, float threshold, float ratio, float gain, float lift) {
        const float over = std::max(log2Float(std::max(envelope, 0.0001f) / threshold), 0.0f);
        const float up =
            1.0f + lift * std::clamp(1.0f - envelope / threshold, 0.0f, 1.0f) * std::min(1.0f, envelope / 0.003f);
        return pow2Float(-(over * over) / (over + 0.28f) * (1.0f - 1.0f / ratio)) * up * gain;
    };
    for (int32_t voice = 0; voice < 4; ++voice) {
        const EnhancerVoice& v = enhancerVoice(voice);
        for (int i = 0; i < 3; ++i) {
            std::vector<float> envelopes = {0.0f, 0.0001f, v.threshold[i]};
            for (float below = v.threshold[i], above = below; envelopes.size() < 40;) {
                below = std::nextafter(below, 0.0f);
                above = std::nextafter(above, 1.0f);
                envelopes.insert(envelopes.end(), {below, above});
            }
            for (float e = 1e-6f; e < 20.0f; e *= 1.37f)
                envelopes.push_back(e);
            for (const float e : envelopes) {
                const float expected = plain(e, v.threshold[i], v.ratio[i], v.gain[i], v.lift);
                const float got = enhancerBandTarget(e, v.threshold[i], v.ratio[i], v.gain[i], v.lift);
                EXPECT_EQ(std::memcmp(&expected, &got, sizeof(float)), 0)
                    << "voice " << voice << " band " << i << " envelope " << e;
            }
        }
    }
}

TEST(Enhancer, AmountZeroLeavesInputUntouched) {
    const std::vector<float> l = noise(6000, 2), r = noise(6000, 3);
    for (int32_t voice = 0; voice < 4; ++voice) {
        Enhancer e;
        e.reset(44100.0f);
        for (size_t i = 0; i < l.size(); ++i) {
            float a = l[i], b = r[i];
            e.process(a, b, 0.0f, voice);
            ASSERT_EQ(a, l[i]);
            ASSERT_EQ(b, r[i]);
        }
    }
}

// The amount only blends the output: the states, including the drives gliding
// to a new voice, advance identically at amount 0. A processor switched on
// later matches one that ran at full amount all along.
TEST(Enhancer, StatesAdvanceAtAmountZero) {
    const float fs = 48000.0f;
    const std::vector<float> l = noise(30000, 4), r = noise(30000, 5);
    const size_t voiceChange = 5000, switchOn = 20000;

    Enhancer full, silent, stale;
    for (Enhancer* e : {&full, &silent, &stale}) {
        e->reset(fs);
        // Used state first, so reset has something to clear.
        for (float x : noise(3000, 9)) {
            float y = x, z = -x;
            e->process(y, z, 1.0f, 2);
        }
        e->reset(fs);
    }
    float maxStaleDiff = 0.0f;
    for (size_t i = 0; i < l.size(); ++i) {
        const int32_t voice = i < voiceChange ? 0 : 3;
        float al = l[i], ar = r[i], bl = l[i], br = r[i], cl = l[i], cr = r[i];
        full.process(al, ar, 1.0f, voice);
        silent.process(bl, br, i < switchOn ? 0.0f : 1.0f, voice);
        // Stays on voice 0 until it is switched on.
        stale.process(cl, cr, i < switchOn ? 0.0f : 1.0f, i < switchOn ? 0 : 3);
        if (i >= switchOn) {
            ASSERT_EQ(al, bl) << i;
            ASSERT_EQ(ar, br) << i;
            maxStaleDiff = std::max(maxStaleDiff, std::fabs(al - cl));
        }
    }
    EXPECT_GT(maxStaleDiff, 0.01f);
}

// Steady DC sits entirely in the low band: at twice the Focus low threshold the
// output settles at the saturated, compressed low band.
TEST(Enhancer, SteadyLowBandSettlesOnTarget) {
    Enhancer e;
    e.reset(48000.0f);
    const float x = 0.28f;
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < 96000; ++n) {
        l = x;
        r = -x;
        e.process(l, r, 1.0f, 0);
    }
    const float v = x * enhancerBandTarget(x, 0.14f, 2.3f, 0.8f, 0.2f);
    const float k = 7.0f * 0.08f + 1.0f;
    const float expected = v + (std::tanh(v * k) / k - v) * 0.08f;
    EXPECT_NEAR(l, expected, 1e-4f);
    EXPECT_NEAR(r, -expected, 1e-4f);
    EXPECT_LT(expected, x * 0.8f);  // compressed below the plain voice gain
}

// After a loud passage the 95 ms release keeps the band turned down for a while
// before the quiet signal gets its lifted gain back.
TEST(Enhancer, ReductionOutlastsLoudPassage) {
    const float fs = 48000.0f;
    Enhancer e;
    e.reset(fs);
    std::vector<float> ratio;
    for (int n = 0; n < 2 * int(fs); ++n) {
        const float x = n < int(fs) / 2 ? 0.5f : 0.02f;  // DC: the low band only
        float l = x, r = x;
        e.process(l, r, 1.0f, 3);
        ratio.push_back(l / x);
    }
    const float afterDrop = ratio[size_t(0.53f * fs)];  // 30 ms after the drop
    const float settled = ratio.back();
    EXPECT_GT(settled, 2.42f);  // Dense low gain plus lift
    EXPECT_LT(afterDrop, 0.35f * settled);
}

TEST(Enhancer, HalfAmountIsHalfwayBlend) {
    const std::vector<float> l = noise(4000, 6), r = noise(4000, 8);
    Enhancer half, full;
    half.reset(44100.0f);
    full.reset(44100.0f);
    for (size_t i = 0; i < l.size(); ++i) {
        float hl = l[i], hr = r[i], fl = l[i], fr = r[i];
        half.process(hl, hr, 0.5f, 1);
        full.process(fl, fr, 1.0f, 1);
        ASSERT_NEAR(hl, 0.5f * (l[i] + fl), 1e-6f) << i;
        ASSERT_NEAR(hr, 0.5f * (r[i] + fr), 1e-6f) << i;
    }
}

// The enhancer one value at a time, as plainly as it can be written.
struct PlainEnhancer {
    BandSplit split[2];
    float envelope[3] = {}, gain[3] = {1, 1, 1}, drive[3] = {}, target[3] = {1, 1, 1};
    uint32_t counter = 0;
    float c1, c2, attack, release, glide;
    explicit PlainEnhancer(float fs)
        : c1(poleCoeff(190.0f, fs)),
          c2(poleCoeff(4400.0f, fs)),
          attack(timeCoeff(0.0045f, fs)),
          release(timeCoeff(0.095f, fs)),
          glide(timeCoeff(0.013f, fs)) {}

    void process(float& l, float& r, float amount, int32_t voice) {
        const EnhancerVoice& v = enhancerVoice(voice);
        float band[2][3];
        split[0].process(l, c1, c2, band[0]);
        split[1].process(r, c1, c2, band[1]);
        const bool refresh = (counter++ & 15u) == 0;
        for (int i = 0; i < 3; ++i) {
            const float det = std::max(std::fabs(band[0][i]), std::fabs(band[1][i]));
            envelope[i] += (det - envelope[i]) * (det > envelope[i] ? attack : release);
            flushTiny(envelope[i], kEnvelopeFloor);
            if (refresh)
                target[i] = enhancerBandTarget(envelope[i], v.threshold[i], v.ratio[i], v.gain[i], v.lift);
            gain[i] += (target[i] - gain[i]) * glide;
            drive[i] += (v.drive[i] - drive[i]) * glide;
        }
        if (amount <= 0.0f)
            return;
        float* const x[2] = {&l, &r};
        for (int ch = 0; ch < 2; ++ch) {
            float sum = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float k = 7.0f * drive[i] + 1.0f;
                const float value = band[ch][i] * gain[i];
                sum += value + (tanhFloat(value * k) / k - value) * drive[i];
            }
            *x[ch] = *x[ch] + (sum - *x[ch]) * amount;
        }
    }
};

// Chunks of any length (whole chunks of active frames finish four at a time,
// others frame by frame, the band states in lanes) give the plain form's bits,
// in every voice, with the amount at 0 for stretches.
TEST(Enhancer, ChunksMatchPlainForm) {
    for (int32_t voice = 0; voice < 4; ++voice) {
        PlainEnhancer plain(48000.0f);
        Enhancer block;
        block.reset(48000.0f);
        std::vector<float> l = noise(12000, 1 + voice), r = noise(12000, 9 + voice);
        // Silence: the envelopes fall toward their floor, the band memories through theirs.
        for (size_t i = 2000; i < 8000; ++i)
            l[i] = r[i] = 0.0f;
        std::vector<float> bl = l, br = r, amount(l.size());
        std::mt19937 rng(voice);
        for (size_t i = 0; i < amount.size(); ++i)
            amount[i] = (i / 700) % 3 == 2 && rng() % 2 ? 0.0f : 0.01f * static_cast<float>(rng() % 101);
        for (size_t i = 0; i < l.size(); ++i)
            plain.process(l[i], r[i], amount[i], voice);
        for (size_t pos = 0; pos < l.size();) {
            const uint32_t count = std::min<uint32_t>(1 + rng() % kChunkFrames, static_cast<uint32_t>(l.size() - pos));
            block.process(bl.data() + pos, br.data() + pos, amount.data() + pos, count, voice);
            pos += count;
        }
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(l[i], bl[i]) << "voice " << voice << " frame " << i;
            ASSERT_EQ(r[i], br[i]) << "voice " << voice << " frame " << i;
        }
    }
}
