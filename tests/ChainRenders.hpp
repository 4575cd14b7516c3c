// The whole-chain renders that tests compare against their recorded
// checksums: the configurations (defaults, every module, an analysis, each
// module alone, every factory chain), the streams (rate and block size) and
// the material with its control moves.
#pragma once

#include "Configurations.hpp"
#include "Engine.hpp"
#include "TestSignals.hpp"

#include <string>
#include <vector>

namespace tuvo::test {

constexpr size_t kStretch = 6000;

// A rate and the host's block size.
struct Stream {
    double fs;
    size_t block;
};
constexpr Stream kStreams[] = {{44100.0, 1}, {48000.0, 37}, {96000.0, 512}};

inline std::vector<Configuration> coreConfigurations() {
    std::vector<Configuration> list = {
        {"defaults", [](Engine&) {}},
        {"every module on", [](Engine& e) { bench::apply(e, bench::everyModuleOn()); }},
        {"vocal analysis", [](Engine& e) { e.setParameterValue(kAnalyzeVocal, 1.0f); }},
    };
    for (const bench::Module& m : bench::singleModules())
        list.push_back({m.name, [m](Engine& e) {
                            bench::apply(e, bench::allOff());
                            bench::apply(e, m.settings);
                        }});
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p)
        list.push_back({"factory " + std::to_string(p), [p](Engine& e) { applyFactoryPreset(e, p); }});
    return list;
}

struct Render {
    Buffer audio;
    std::vector<float> readings;  // every output parameter at the end
};

// Loud voice-like material, a near silence, loud again; controls move at the
// stretch boundaries, so smoothing runs, settles and wakes again.
inline Render renderStretches(const Configuration& c, double fs, size_t block) {
    Engine e(fs);
    c.apply(e);
    e.activate();
    Buffer in = sine(fs, 180.0, 0.4, 3 * kStretch) + noise(0.3f, 3 * kStretch, 5);
    for (size_t n = kStretch; n < 2 * kStretch; ++n) {
        in.ch[0][n] *= 1e-4f;
        in.ch[1][n] = 0.0f;
    }
    Render r;
    int moves = 0;  // the control changes made so far, each at the first block from its stretch on
    r.audio = render(e, in, block, [&e, &moves](size_t pos) {
        if (moves == 0 && pos >= kStretch) {
            set(e, {{kInput, 5.0f},
                    {kPresenceGain, -4.0f},
                    {kCompress, 70.0f},
                    {kDelayTime, 90.0f},
                    {kStereoWidth, 150.0f},
                    {kSpace, 40.0f}});
            ++moves;
        }
        if (moves == 1 && pos >= 2 * kStretch) {
            set(e, {{kCompModel, 1.0f - e.getParameterValue(kCompModel)},
                    {kOutput, -3.0f},
                    {kEnhanceAmount, 35.0f},
                    {kDelayMix, 25.0f}});
            ++moves;
        }
    });
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (isOutputParameter(i))
            r.readings.push_back(e.getParameterValue(i));
    return r;
}

}  // namespace tuvo::test
