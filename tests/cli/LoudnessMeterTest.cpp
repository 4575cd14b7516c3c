// The tool's own integrated loudness (K-weighting in double, gated blocks
// kept as a histogram) against libebur128 fed the same frames.
#include "RenderMeter.hpp"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace tuvo {
namespace cli {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Integrated loudness as the library reads it. The mode given at init must include the integrated
// measurement, or the global query fails. The buffer holds two floats per frame, hence half its
// size as the frame count.
double reference(const std::vector<float>& interleaved, int rate) {
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I);
    ebur128_add_frames_float(state, interleaved.data(), interleaved.size() / 2);
    double lufs = 0.0;
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
}

TEST(LoudnessMeter, IntegratedLoudnessAsLibebur128ReadsIt) {
    std::mt19937 noise(3);
    std::normal_distribution<float> white(0.0f, 1.0f);
    struct Case {
        const char* name;
        double seconds;
        std::function<float(double t, int channel)> signal;
    };
    const Case cases[] = {
        {"1 kHz at -20 dBFS", 5, [](double t, int) { return 0.1f * static_cast<float>(std::sin(2 * kPi * 1000 * t)); }},
        {"30 Hz and 12 kHz, channels apart", 5,
         [](double t, int c) { return static_cast<float>(c == 0 ? 0.5 * std::sin(2 * kPi * 30 * t) : 0.05 * std::sin(2 * kPi * 12000 * t)); }},
        // loud and soft stretches: the relative gate drops the soft ones
        {"noise, 20 dB apart by turns", 12,
         [&](double t, int) { return (std::fmod(t, 3.0) < 1.0 ? 0.2f : 0.02f) * white(noise); }},
        {"under the absolute gate after 2 s", 6,
         [&](double t, int) { return (t < 2.0 ? 0.1f : 1e-5f) * white(noise); }},
    };
    for (const int rate : {44100, 48000, 96000})
        for (const Case& c : cases) {
            // The signal is rendered once and both meters read this buffer. The noise cases draw
            // from one shared generator that moves on with each call, so evaluating the signal
            // twice would give the meters different samples.
            std::vector<float> frames(2 * static_cast<size_t>(c.seconds * rate));
            // Even positions are channel 0 and odd ones channel 1: n = 5 is frame 2, channel 1.
            for (size_t n = 0; n < frames.size(); ++n)
                frames[n] = c.signal(static_cast<double>(n / 2) / rate, static_cast<int>(n % 2));
            RenderMeter meter;
            std::string error;
            ASSERT_TRUE(meter.open(rate, error, true)) << error;
            // The offset counts floats and the length counts frames. At 48 kHz a 100 ms step is
            // 4800 frames, so pieces of 3001 end at shifting places within it; five seconds make
            // 79 full pieces and a last one of 2921.
            for (size_t at = 0; at < frames.size(); at += 2 * 3001)  // pieces across the 100 ms steps
                meter.add(frames.data() + at, static_cast<uint32_t>(std::min<size_t>(3001, (frames.size() - at) / 2)),
                          false);
            EXPECT_NEAR(meter.reading().integrated, reference(frames, rate), 0.01) << c.name << ", " << rate << " Hz";
        }
}

}  // namespace
}  // namespace cli
}  // namespace tuvo
