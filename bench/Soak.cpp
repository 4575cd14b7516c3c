// tuvo_soak [--minutes M] [--rate HZ]
// Runs M minutes of audio (noise bursts and a speech-like tone with pauses)
// through the chain with every module on and delay feedback, plate decay and
// room decay at their maximum. Fails when an output sample is not finite,
// exceeds the bound, or is subnormal (a sign of denormals left in the loops).
// Prints the cost per block for each stretch so drift over time shows.
#include "Configurations.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace tuvo;

int main(int argc, char** argv) {
    double minutes = 10.0, rate = 48000.0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rate") == 0)
            rate = std::atof(argv[i + 1]);
    }
    auto engine = std::make_unique<Engine>(rate);
    bench::apply(*engine, bench::everyModuleOn());
    bench::apply(*engine, {{"delay_feedback", 72},
                           {"plate_decay", 100},
                           {"room_decay", 100},
                           {"plate_mix", 65},
                           {"delay_mix", 60},
                           {"space", 100},
                           {"limiter", 100}});
    engine->activate();

    constexpr uint32_t kBlock = 512;
    const uint64_t total = static_cast<uint64_t>(minutes * 60.0 * rate);
    const uint64_t stretch = static_cast<uint64_t>(30.0 * rate);  // report every 30 s of audio
    std::vector<float> l(kBlock), r(kBlock);
    std::minstd_rand rng(99);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const float kBound = 64.0f;  // limiter at 100 % holds the ceiling; leave room for the trim
    double phase = 0;
    uint64_t done = 0, stretchFrames = 0;
    double stretchSeconds = 0;
    int failures = 0;
    auto t0 = std::chrono::steady_clock::now();
    while (done < total) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            const double t = static_cast<double>(done + i) / rate;
            const double sec = std::fmod(t, 20.0);
            float v = 0.0f;
            if (sec < 8.0) {  // speech-like: harmonic tone with syllable envelope
                phase += 2.0 * M_PI * (130.0 + 20.0 * std::sin(t)) / rate;
                const double env = std::max(0.0, std::sin(2.0 * M_PI * 4.0 * t));
                for (int h = 1; h <= 10; ++h)
                    v += static_cast<float>(std::sin(h * phase) / h * env * 0.3);
            } else if (sec < 10.0) {  // loud noise burst
                v = 0.9f * noise(rng);
            }  // then ten seconds of silence: tails decay toward denormal range
            l[i] = v;
            r[i] = sec >= 8.0 && sec < 10.0 ? 0.9f * noise(rng) : 0.8f * v;
        }
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {l.data(), r.data()};
        const auto a = std::chrono::steady_clock::now();
        engine->run(in, out, kBlock);
        stretchSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (float x : {l[i], r[i]}) {
                if (!std::isfinite(x) || std::fabs(x) > kBound || std::fpclassify(x) == FP_SUBNORMAL) {
                    if (failures++ < 5)
                        std::fprintf(stderr, "soak: bad output %g at %.3f s\n", static_cast<double>(x),
                                     static_cast<double>(done + i) / rate);
                }
            }
        }
        done += kBlock;
        stretchFrames += kBlock;
        if (stretchFrames >= stretch || done >= total) {
            std::printf("soak: %7.1f s of audio, %6.1f ns per frame in the last stretch\n", done / rate,
                        1e9 * stretchSeconds / static_cast<double>(stretchFrames));
            stretchFrames = 0;
            stretchSeconds = 0;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("soak: %.1f minutes of audio at %.0f Hz in %.1f s, %d bad samples\n", minutes, rate, wall, failures);
    std::printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
    return failures == 0 ? 0 : 1;
}
