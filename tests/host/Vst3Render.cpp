// tuvo_vst3_render MODULE RATE OUT.wav
// Renders a fixed two-second test signal through the VST3 module with every
// module on, and writes the stereo result as a 32-bit float WAV. The Windows
// build's output is compared with the Linux build's this way.
#include "Configurations.hpp"
#include "Vst3Host.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Harmonic tone with a slow envelope, plus a decaying burst and low noise: it
// exercises the dynamics, the de-esser band and the tails.
std::vector<float> testSignal(double fs, size_t frames) {
    std::vector<float> v(frames * 2);
    uint32_t seed = 12345;
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * 0.02f;
        const double t = static_cast<double>(i) / fs;
        double tone = 0;
        for (int h = 1; h <= 6; ++h)
            tone += std::sin(2.0 * kPi * 180.0 * h * t) / h;
        const double env = 0.6 + 0.4 * std::sin(2.0 * kPi * 2.0 * t);
        const double burst = t > 1.0 && t < 1.05 ? 0.5 * std::sin(2.0 * kPi * 6500.0 * t) : 0.0;
        v[2 * i] = static_cast<float>(0.3 * env * tone + burst) + noise;
        v[2 * i + 1] = static_cast<float>(0.25 * env * tone) - noise;
    }
    return v;
}

bool writeFloatWav(const char* path, const std::vector<float>& data, uint32_t rate) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr)
        return false;
    const uint32_t bytes = static_cast<uint32_t>(data.size() * sizeof(float));
    auto u32 = [&](uint32_t x) { std::fwrite(&x, 4, 1, f); };
    auto u16 = [&](uint16_t x) { std::fwrite(&x, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(3);  // IEEE float
    u16(2);
    u32(rate);
    u32(rate * 8);
    u16(8);
    u16(32);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::fwrite(data.data(), sizeof(float), data.size(), f);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tuvo_vst3_render MODULE RATE OUT.wav\n");
        return 2;
    }
    try {
        const double rate = std::atof(argv[2]);
        tuvo::vst3host::Module module(argv[1]);
        std::vector<std::pair<std::string, float>> parameters;
        for (const auto& s : tuvo::bench::everyModuleOn())
            parameters.emplace_back(s.first, s.second);
        tuvo::vst3host::ProcessSetup setup;
        setup.sampleRate = rate;
        const auto out = tuvo::vst3host::renderInterleaved(module, testSignal(rate, static_cast<size_t>(2 * rate)),
                                                           parameters, setup);
        for (float x : out)
            if (!std::isfinite(x)) {
                std::fprintf(stderr, "non-finite output\n");
                return 1;
            }
        if (!writeFloatWav(argv[3], out, static_cast<uint32_t>(rate))) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tuvo_vst3_render: %s\n", e.what());
        return 1;
    }
    return 0;
}
