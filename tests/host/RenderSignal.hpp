// The fixed test signal of the module renders whose outputs the Windows and
// Linux builds compare (tuvo_vst3_render, tuvo_clap_render), and the float WAV
// they write.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tuvo::test {

constexpr double kPi = 3.14159265358979323846;

// Harmonic tone with a slow envelope, plus a decaying burst and low noise: it
// exercises the dynamics, the de-esser band and the tails.
inline std::vector<float> testSignal(double fs, size_t frames) {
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

inline bool writeFloatWav(const char* path, const std::vector<float>& data, uint32_t rate) {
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

// Interleaved stereo through process(in, out, frames) in blocks of at most
// `block` frames; false from process stops the render and empties the result.
template <typename Process>
std::vector<float> renderInBlocks(const std::vector<float>& input, size_t block, Process process) {
    const size_t frames = input.size() / 2;
    std::vector<float> output(input.size());
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    for (size_t start = 0; start < frames; start += block) {
        const size_t n = std::min(block, frames - start);
        for (size_t i = 0; i < n; ++i) {
            inL[i] = input[2 * (start + i)];
            inR[i] = input[2 * (start + i) + 1];
        }
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        if (!process(in, out, n))
            return {};
        for (size_t i = 0; i < n; ++i) {
            output[2 * (start + i)] = outL[i];
            output[2 * (start + i) + 1] = outR[i];
        }
    }
    return output;
}

// The end of each render program: 0 when every sample is finite and the file is
// written, else 1 with the reason on stderr.
inline int finishRender(const char* program, const char* path, const std::vector<float>& out, double rate) {
    for (float x : out)
        if (!std::isfinite(x)) {
            std::fprintf(stderr, "%s: non-finite output\n", program);
            return 1;
        }
    if (!writeFloatWav(path, out, static_cast<uint32_t>(rate))) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, path);
        return 1;
    }
    return 0;
}

}  // namespace tuvo::test
