// Cost of the processing chain per stereo frame, on the framework-free core.
// Baselines: "all_off" (the frame alone) and "defaults" (a fresh instance).
// "silence_after_loud" rows time digital silence after a long decay from the
// signal (states that decay without their flush would end subnormal and slow);
// "block/N" rows time the host's block size N.
#include "Configurations.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tuvo;

namespace {

constexpr uint32_t kBlock = 512;
// Seconds of silence after the signal before a silence row is timed.
constexpr double kDecaySeconds = 30.0;

// Speech-like test signal: a vowel-ish harmonic tone with noise bursts, -12 dBFS.
struct Signal {
    std::vector<float> left, right;
    explicit Signal(double fs, size_t frames) : left(frames), right(frames) {
        std::minstd_rand rng(7);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / fs;
            const double env = 0.5 + 0.5 * std::sin(2.0 * M_PI * 3.0 * t);
            double v = 0;
            for (int h = 1; h <= 8; ++h)
                v += std::sin(2.0 * M_PI * 140.0 * h * t) / h;
            left[i] = static_cast<float>(0.2 * env * v) + 0.02f * noise(rng);
            right[i] = 0.9f * left[i] + 0.01f * noise(rng);
        }
    }
};

// What a row feeds the chain: the signal, or silence after the signal has run
// for a second and then decayed for kDecaySeconds.
enum class Input { signal, silenceAfterLoud };

void runChain(benchmark::State& state, double fs, const bench::Settings& settings, Input input, uint32_t block) {
    auto engine = std::make_unique<Engine>(fs);
    bench::apply(*engine, settings);
    engine->activate();
    const size_t frames = static_cast<size_t>(fs);  // one second of audio, looped
    Signal in(fs, frames);
    std::vector<float> outL(block), outR(block);
    float* dst[2] = {outL.data(), outR.data()};
    if (input == Input::silenceAfterLoud) {
        for (size_t pos = 0; pos + block <= frames; pos += block) {
            const float* src[2] = {in.left.data() + pos, in.right.data() + pos};
            engine->run(src, dst, block);
        }
        std::fill(in.left.begin(), in.left.end(), 0.0f);
        std::fill(in.right.begin(), in.right.end(), 0.0f);
        const float* src[2] = {in.left.data(), in.right.data()};
        for (size_t n = 0; n < static_cast<size_t>(kDecaySeconds * fs); n += block)
            engine->run(src, dst, block);
    }
    size_t pos = 0;
    for (auto _ : state) {
        const float* src[2] = {in.left.data() + pos, in.right.data() + pos};
        engine->run(src, dst, block);
        benchmark::DoNotOptimize(outL.data());
        pos += block;
        if (pos + block > frames)
            pos = 0;
    }
    const double processed = static_cast<double>(state.iterations()) * block;
    // (frames * 1e-9 / seconds)^-1 = nanoseconds per stereo frame
    state.counters["ns_per_frame"] =
        benchmark::Counter(processed * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_x"] = benchmark::Counter(processed / fs, benchmark::Counter::kIsRate);
}

bench::Settings on(const bench::Settings& extra) {
    bench::Settings s = bench::allOff();
    s.insert(s.end(), extra.begin(), extra.end());
    return s;
}

void registerAll() {
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        const std::string rate = std::to_string(static_cast<int>(fs));
        const auto row = [&](const std::string& name, const bench::Settings& settings, Input input = Input::signal,
                             uint32_t block = kBlock) {
            benchmark::RegisterBenchmark((name + "/" + rate).c_str(), runChain, fs, settings, input, block);
        };
        row("defaults", {});
        row("all_off", bench::allOff());
        row("every_module_on", bench::everyModuleOn());
        row("silence_after_loud/defaults", {}, Input::silenceAfterLoud);
        row("silence_after_loud/every_module_on", bench::everyModuleOn(), Input::silenceAfterLoud);
        for (const auto& m : bench::singleModules())
            row("module/" + std::string(m.name), on(m.settings));
        for (const uint32_t block : {1u, 16u, 64u, 256u, 1024u, 4096u}) {
            const std::string size = "block/" + std::to_string(block);
            row(size + "/defaults", {}, Input::signal, block);
            row(size + "/every_module_on", bench::everyModuleOn(), Input::signal, block);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
