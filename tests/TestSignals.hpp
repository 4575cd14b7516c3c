// Helpers for tests that drive the real Engine over a buffer and measure the result.
#pragma once

#include "Configurations.hpp"
#include "Engine.hpp"
#include "FactoryPresets.hpp"
#include "Parameters.hpp"
#include "ValueVector.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tuvo::test {

// Two channels of equal length.
struct Buffer {
    std::vector<float> ch[2];

    explicit Buffer(size_t frames = 0) : ch{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)} {}
    size_t frames() const { return ch[0].size(); }
};

// The same sine in both channels (computed in double, stored as float).
inline Buffer sine(double fs, double hz, double amplitude, size_t frames) {
    Buffer b(frames);
    for (size_t n = 0; n < frames; ++n)
        b.ch[0][n] = b.ch[1][n] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * double(n) / fs));
    return b;
}

// A square wave of constant magnitude: every sample is +-amplitude, so peak
// detectors see a steady level. The sign flips every halfPeriod samples.
inline Buffer square(float amplitude, size_t frames, size_t halfPeriod = 50) {
    Buffer b(frames);
    for (size_t n = 0; n < frames; ++n)
        b.ch[0][n] = b.ch[1][n] = ((n / halfPeriod) % 2 == 0) ? amplitude : -amplitude;
    return b;
}

// Independent uniform noise per channel in [-amplitude, amplitude].
inline Buffer noise(float amplitude, size_t frames, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    Buffer b(frames);
    for (size_t n = 0; n < frames; ++n) {
        b.ch[0][n] = dist(rng);
        b.ch[1][n] = dist(rng);
    }
    return b;
}

// Adds b into a, sample by sample.
inline Buffer operator+(Buffer a, const Buffer& b) {
    for (int c = 0; c < 2; ++c)
        for (size_t n = 0; n < a.frames(); ++n)
            a.ch[c][n] += b.ch[c][n];
    return a;
}

using Settings = std::initializer_list<std::pair<uint32_t, float>>;

inline void set(Engine& e, Settings settings) {
    for (const auto& [index, value] : settings)
        e.setParameterValue(index, value);
}

// A named setting of an Engine, for tests that run a list of them.
struct Configuration {
    std::string name;
    std::function<void(Engine&)> apply;
};

// Factory preset `preset` applied as the preset cards apply it; false for an unknown index.
inline bool applyFactoryPreset(Engine& e, uint32_t preset) {
    float vector[kParameterCount];
    if (!buildFactoryPreset(preset, vector))
        return false;
    ParameterEdit edits[kPresetParameterCount];
    const uint32_t n = vectorEdits(vector, VectorSource::FactoryPreset, edits);
    for (uint32_t i = 0; i < n; ++i)
        e.setParameterValue(edits[i].index, edits[i].value);
    return true;
}

// The settings the whole-chain tests run (block sizes, silence after loud input):
// the defaults, every module, the FET colour with drive, two factory chains.
inline std::vector<Configuration> chainConfigurations() {
    return {
        {"defaults", [](Engine&) {}},
        {"every module on", [](Engine& e) { bench::apply(e, bench::everyModuleOn()); }},
        {"FET colour, part mix, drive",
         [](Engine& e) {
             set(e, {{kCompressorOn, 1.0f},
                     {kCompModel, 1.0f},
                     {kFetMix, 37.0f},
                     {kFetInput, 12.0f},
                     {kDriveOn, 1.0f},
                     {kDrive, 35.0f},
                     {kDeesserOn, 1.0f},
                     {kDeEss, 70.0f}});
         }},
        {"factory 2", [](Engine& e) { applyFactoryPreset(e, 2); }},
        {"factory 9", [](Engine& e) { applyFactoryPreset(e, 9); }},
    };
}

// Every module off, stack empty, mix 100 %, output 0 dB: the chain passes its input.
inline void bypassAll(Engine& e) {
    for (uint32_t i = kInputOn; i <= kPlateOn; ++i)
        e.setParameterValue(i, 0.0f);
    set(e, {{kSatOn, 0.0f}, {kOptoOn, 0.0f}, {kMix, 100.0f}, {kOutput, 0.0f}, {kEnhanceAmount, 0.0f}});
    for (uint32_t s = 0; s < kStackSlots; ++s)
        e.setParameterValue(stackIndex(s, kSlotType), 0.0f);
}

// Runs the engine over the buffer in blocks of `block` frames with separate
// buffers; beforeBlock(pos) runs before the block that starts at frame pos
// (control changes at chosen places).
template <class BeforeBlock>
inline Buffer render(Engine& e, const Buffer& in, size_t block, BeforeBlock beforeBlock) {
    Buffer out(in.frames());
    for (size_t pos = 0; pos < in.frames(); pos += block) {
        beforeBlock(pos);
        const uint32_t n = static_cast<uint32_t>(std::min(block, in.frames() - pos));
        const float* inputs[2] = {in.ch[0].data() + pos, in.ch[1].data() + pos};
        float* outputs[2] = {out.ch[0].data() + pos, out.ch[1].data() + pos};
        e.run(inputs, outputs, n);
    }
    return out;
}
inline Buffer render(Engine& e, const Buffer& in, size_t block = 512) {
    return render(e, in, block, [](size_t) {});
}

// Amplitude of the component at hz in x[from, to): one DFT bin in double precision.
// Exact for whole numbers of periods in the window.
inline double amplitudeAt(const std::vector<float>& x, size_t from, size_t to, double hz, double fs) {
    double re = 0.0, im = 0.0;
    for (size_t n = from; n < to; ++n) {
        const double ph = 2.0 * M_PI * hz * double(n) / fs;
        re += x[n] * std::cos(ph);
        im += x[n] * std::sin(ph);
    }
    return 2.0 * std::hypot(re, im) / double(to - from);
}

inline double toDb(double linear) { return 20.0 * std::log10(linear); }

inline float maxAbs(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
    float m = 0.0f;
    const float* const end = x.data() + std::min(to, x.size());
    for (const float* p = x.data() + std::min(from, x.size()); p < end; ++p)
        m = std::max(m, std::fabs(*p));
    return m;
}

}  // namespace tuvo::test
