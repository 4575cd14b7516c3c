// The audio thread runs while other threads set and read every parameter and
// raise analysis requests, as hosts do. Run under ThreadSanitizer in the
// concurrency build (TUVO_STRESS_SECONDS sets how long; default 0.5 s here).
#include "Engine.hpp"
#include "Parameters.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

using namespace tuvo;

TEST(Concurrency, ParameterAccessWhileRunning) {
    const char* env = std::getenv("TUVO_STRESS_SECONDS");
    // atof gives 0 for text that is not a number, so such a setting ends the run almost at once.
    const double seconds = env != nullptr ? std::atof(env) : 0.5;
    Engine engine(48000.0);
    engine.activate();
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, sets{0}, gets{0};
    std::atomic<uint32_t> requests{0};
    // A plain bool is enough: only the audio thread touches it while running, and join orders its
    // last write before the check below.
    bool finite = true;

    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        std::minstd_rand rng(1);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        while (!stop.load()) {
            for (size_t i = 0; i < l.size(); ++i)
                l[i] = r[i] = d(rng);
            // Input and output are the same buffers, so the engine runs in place and each block's
            // output is overwritten with fresh noise before the next.
            const float* in[2] = {l.data(), r.data()};
            float* out[2] = {l.data(), r.data()};
            engine.run(in, out, static_cast<uint32_t>(l.size()));
            for (float v : l)
                finite = finite && std::isfinite(v);
            blocks.fetch_add(1);
        }
    });
    auto writer = [&](uint32_t seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(0.0f, 1.0f);
        while (!stop.load()) {
            for (uint32_t i = 0; i < kParameterCount; ++i) {
                const ParameterInfo& p = parameterInfo(i);
                if (i == kAnalyzeVocal) {
                    // Both writers send the same 1 on every pass, so the count must rise per call,
                    // not per change of value.
                    engine.setParameterValue(i, 1.0f);
                    requests.fetch_add(1);
                } else {
                    // Maps u in [0, 1) onto the parameter's range: for -12 to 12, 0.75 gives 6.
                    // Stepped parameters get fractional values too.
                    engine.setParameterValue(i, p.min + u(rng) * (p.max - p.min));
                }
                sets.fetch_add(1);
            }
        }
    };
    auto reader = [&] {
        float sink = 0;
        while (!stop.load()) {
            for (uint32_t i = 0; i < kParameterCount; ++i)
                sink += engine.getParameterValue(i);
            gets.fetch_add(kParameterCount);
        }
        (void)sink;
    };
    // The two seeds give different values for the same indices, so the writers compete over each
    // parameter.
    std::thread w1(writer, 1), w2(writer, 2), rd(reader);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Must come before the joins, since each loop ends only on this flag. Writers finish their
    // current pass first, so every request sent is also counted before the totals are compared.
    stop = true;
    audio.join();
    w1.join();
    w2.join();
    rd.join();

    EXPECT_TRUE(finite);
    // Every request is one atomic increment: none merged or lost.
    EXPECT_EQ(engine.analysisRequestCount(), requests.load());
    std::printf("concurrency: %ld blocks, %ld sets, %ld gets, %u analysis requests\n", blocks.load(), sets.load(),
                gets.load(), requests.load());
}
