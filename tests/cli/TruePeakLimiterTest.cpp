// The loudness targets' limiter against a true peak read apart from it: a
// 16x interpolation with a long kernel, in double precision.
#include "TruePeakLimiter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tuvo {
namespace cli {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Stereo {
    std::vector<float> l, r;
};

// The largest |x| over 16 points per frame, each a 64-tap Blackman-windowed
// sinc; read between frames within 6 dB of the sample peak (quicker; what lies
// between two lower frames stays lower in this material).
double finePeak(const std::vector<float>& x) {
    constexpr int kSteps = 16, kHalf = 32;
    double peak = 0.0;
    for (const float v : x)
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
    const double near = 0.5 * peak;
    for (size_t n = 0; n + 1 < x.size(); ++n) {
        if (std::fabs(x[n]) < near && std::fabs(x[n + 1]) < near)
            continue;
        for (int s = 1; s < kSteps; ++s) {
            const double t = static_cast<double>(s) / kSteps;
            double y = 0.0;
            for (int k = -kHalf + 1; k <= kHalf; ++k) {
                const int64_t i = static_cast<int64_t>(n) + k;
                if (i < 0 || i >= static_cast<int64_t>(x.size()) || x[static_cast<size_t>(i)] == 0.0f)
                    continue;
                const double d = t - k;
                const double sinc = d == 0.0 ? 1.0 : std::sin(kPi * d) / (kPi * d);
                const double w = 0.42 + 0.5 * std::cos(kPi * d / kHalf) + 0.08 * std::cos(2 * kPi * d / kHalf);
                y += x[static_cast<size_t>(i)] * sinc * w;
            }
            peak = std::max(peak, std::fabs(y));
        }
    }
    return peak;
}

// Runs the limiter over `in` and gives the time-aligned output, as long.
Stereo limit(const Stereo& in, double rate, float threshold) {
    TruePeakLimiter limiter;
    limiter.prepare(rate);
    limiter.setThreshold(threshold);
    Stereo out = in;
    const uint32_t late = limiter.latency();
    out.l.resize(in.l.size() + late, 0.0f);
    out.r.resize(in.r.size() + late, 0.0f);
    for (size_t at = 0; at < out.l.size(); at += 1000) {  // in pieces, as the tool feeds it
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1000, out.l.size() - at));
        limiter.process(out.l.data() + at, out.r.data() + at, n);
    }
    out.l.erase(out.l.begin(), out.l.begin() + late);
    out.r.erase(out.r.begin(), out.r.begin() + late);
    return out;
}

// Half a second of speech-like material: a 180 Hz voice with harmonics up to
// `top` Hz under a syllable envelope, and single-frame clicks `clickGain` over it.
Stereo material(double rate, double top, float clickGain) {
    const size_t frames = static_cast<size_t>(0.5 * rate);
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    std::mt19937 noise(7);
    std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
    for (size_t n = 0; n < frames; ++n) {
        const double t = n / rate;
        double v = 0.0;
        for (double f = 180.0; f <= top; f += 180.0)
            v += std::sin(2 * kPi * f * t + f) * 180.0 / f;
        const double syllable = 0.5 - 0.5 * std::cos(2 * kPi * 4.0 * t);
        s.l[n] = static_cast<float>(0.3 * v * syllable) + jitter(noise);
        s.r[n] = 0.8f * s.l[n] + jitter(noise);
        if (n % static_cast<size_t>(rate / 7) == 100) {
            s.l[n] = clickGain;
            s.r[n] = -clickGain;
        }
    }
    return s;
}

TEST(TruePeakLimiter, HoldsTheTruePeakAtTheThreshold) {
    struct Case {
        double rate, top;
        float clickGain, threshold;
    };
    const Case cases[] = {
        {44100, 4000, 2.0f, 0.5f},    // 12 dB of limiting on clicks
        {48000, 15000, 1.0f, 0.35f},  // harmonics near the top: peaks between the frames
        {96000, 8000, 1.5f, 0.7f},
        {48000, 2000, 0.0f, 0.2f},    // dense limiting of the voice itself
    };
    for (const Case& c : cases) {
        const Stereo in = material(c.rate, c.top, c.clickGain);
        const Stereo out = limit(in, c.rate, c.threshold);
        // within the 0.1 dB the tool holds the threshold under the ceiling: the
        // gain moves a little within the interpolator's span while it releases
        for (const auto* channel : {&out.l, &out.r}) {
            const double over = 20 * std::log10(finePeak(*channel) / c.threshold);
            EXPECT_LE(over, 0.1) << c.rate << " Hz, harmonics to " << c.top;
        }
        ASSERT_GT(20 * std::log10(finePeak(in.l) / c.threshold), 3.0) << "the case must limit";
    }
}

TEST(TruePeakLimiter, IdleItIsTheInputAlignedAndBothChannelsShareTheGain) {
    const double rate = 48000;
    Stereo in = material(rate, 4000, 0.9f);
    const Stereo idle = limit(in, rate, 2.0f);
    EXPECT_EQ(idle.l, in.l);
    EXPECT_EQ(idle.r, in.r);

    for (size_t n = 0; n < in.l.size(); ++n)
        in.r[n] = 0.5f * in.l[n];
    const Stereo limited = limit(in, rate, 0.25f);
    size_t reduced = 0;
    for (size_t n = 0; n < in.l.size(); ++n) {
        EXPECT_EQ(limited.r[n], 0.5f * limited.l[n]) << n;
        reduced += std::fabs(limited.l[n]) < std::fabs(in.l[n]) * 0.99f;
        // aligned: the gain applies to the input frame itself, never a neighbour
        if (in.l[n] != 0.0f) {
            const float gain = limited.l[n] / in.l[n];
            EXPECT_TRUE(gain > 0.0f && gain <= 1.0f) << n << " " << gain;
        }
    }
    EXPECT_GT(reduced, in.l.size() / 10);
}

// A lone click in a steady tone: the gain starts down no sooner than the
// look-ahead before it, ramps without a step, and is back within the release.
TEST(TruePeakLimiter, RampsBeforeAPeakAndRecoversAfter) {
    const double rate = 48000;
    const size_t frames = 72000, click = 24000;
    Stereo in{std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t n = 0; n < frames; ++n)
        in.l[n] = in.r[n] = static_cast<float>(0.1 * std::sin(2 * kPi * 100.0 * n / rate + 0.3));
    in.l[click] = in.r[click] = 1.0f;
    const Stereo out = limit(in, rate, 0.5f);
    std::vector<double> gain(frames, 1.0);
    for (size_t n = 0; n < frames; ++n)
        if (std::fabs(in.l[n]) > 0.01f)
            gain[n] = out.l[n] / in.l[n];
    for (size_t n = 0; n < frames; ++n) {
        if (n + 300 < click || n > click + 24000) {  // 6.25 ms before; half a second after
            EXPECT_NEAR(gain[n], 1.0, 0.01) << n;
        }
        if (n > 0 && std::fabs(in.l[n]) > 0.01f && std::fabs(in.l[n - 1]) > 0.01f) {
            EXPECT_LT(std::fabs(gain[n] - gain[n - 1]), 0.01) << n;  // 5 ms ramp: 1/240 a frame at most
        }
    }
    EXPECT_LE(out.l[click], 0.5f * 1.0001f);
}

// The peaks read a block at a time are the peaks read frame by frame; the
// gains worked out from the peaks alone (where the limiter rests it skips
// ahead) follow a plain reading of the design: the minimum of the wanted
// gains over the look-ahead and the interpolator's span, down at once, up by
// a 100 ms one-pole, through a 5 ms moving average.
TEST(TruePeakLimiter, PeaksInBlocksAndGainsAloneAsFrameByFrame) {
    const double rate = 48000;
    const Stereo in = material(rate, 8000, 1.2f);
    OversampledPeak single, block;
    std::vector<float> peaks(in.l.size());
    for (size_t at = 0; at < in.l.size(); at += 1500)  // pieces over the detector's own block
        block.push(in.l.data() + at, in.r.data() + at, peaks.data() + at,
                   static_cast<uint32_t>(std::min<size_t>(1500, in.l.size() - at)));
    for (size_t n = 0; n < in.l.size(); ++n)
        ASSERT_EQ(peaks[n], single.push(in.l[n], in.r[n])) << n;

    // peaks over 0.5 by turns: 2 s apart the limiter comes to rest, 0.2 s apart it does not
    const float threshold = 0.5f;
    std::vector<float> stream(static_cast<size_t>(9 * rate), 0.3f);
    for (const double at : {0.5, 2.5, 2.7, 2.9, 6.0})
        for (size_t n = 0; n < 400; n += 7)
            stream[static_cast<size_t>(at * rate) + n] = 0.6f + 0.001f * n;
    TruePeakLimiter limiter;
    limiter.prepare(rate);
    limiter.setThreshold(threshold);
    std::vector<float> gains(stream.size());
    for (size_t at = 0; at < stream.size(); at += 4999)
        limiter.gains(stream.data() + at, gains.data() + at, static_cast<uint32_t>(std::min<size_t>(4999, stream.size() - at)));

    const size_t ramp = 240, window = ramp + OversampledPeak::kTaps;
    const float release = static_cast<float>(1.0 - std::exp(-1.0 / (0.1 * rate)));
    std::vector<float> envelope(stream.size());
    float e = 1.0f;
    for (size_t n = 0; n < stream.size(); ++n) {
        float floor = 1.0f;
        for (size_t k = n + 1 > window ? n + 1 - window : 0; k <= n; ++k)
            floor = std::min(floor, stream[k] > threshold ? threshold / stream[k] : 1.0f);
        e = floor < e ? floor : e + (floor - e) * release;
        envelope[n] = e;
        double sum = 0.0;
        for (size_t k = n + 1 - std::min(n + 1, ramp); k <= n; ++k)
            sum += envelope[k];
        sum += static_cast<double>(ramp - std::min(n + 1, ramp));  // the ones before the start
        ASSERT_NEAR(gains[n], std::min(1.0, sum / ramp), 1e-6) << n;
    }
}

}  // namespace
}  // namespace cli
}  // namespace tuvo
