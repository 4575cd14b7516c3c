// Clicks at control changes, measured as a producer's reviewer measures them:
// a 100.3 Hz sine at -6 dBFS, the control changed at a block boundary, and the
// peak second difference of the output around the change relative to the
// steady state's (before the change and once the new setting has settled).
// A module switch scores a few dB; an unsmoothed jump of the sound scores far
// more. Every selector (stack slot type, every mode and ratio, the compressor
// model) and a whole factory chain loaded while audio plays must stay within
// the switches' figure (the unfaded changes scored +16 to +84 dB here).
#include "TestSignals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace tuvo;
using namespace tuvo::test;

namespace {

constexpr double kFs = 48000.0;
constexpr size_t kBlock = 256;
constexpr size_t kChange = 150 * kBlock;  // 0.8 s: the chain has settled
constexpr size_t kFrames = 2 * kChange;
constexpr size_t kWindow = 12000;  // 0.25 s
constexpr double kCleanDb = 15.0;

// Peak |x[n] - 2 x[n-1] + x[n-2]| over both channels in [from, to).
double peakSecondDifference(const Buffer& b, size_t from, size_t to) {
    double peak = 0.0;
    for (int c = 0; c < 2; ++c)
        for (size_t n = std::max<size_t>(from, 2); n < to; ++n)
            peak = std::max(peak, std::fabs(double(b.ch[c][n]) - 2.0 * b.ch[c][n - 1] + b.ch[c][n - 2]));
    return peak;
}

// The change's figure in dB for a chain set up by `before` and changed by `change`.
double clickDb(const std::function<void(Engine&)>& before, const std::function<void(Engine&)>& change) {
    Engine e(kFs);
    before(e);
    e.activate();
    const Buffer out = render(e, sine(kFs, 100.3, std::pow(10.0, -6.0 / 20.0), kFrames), kBlock, [&](size_t pos) {
        if (pos == kChange)
            change(e);
    });
    const double steady = std::max(peakSecondDifference(out, kChange - kWindow, kChange),
                                   peakSecondDifference(out, kFrames - kWindow, kFrames));
    return toDb(peakSecondDifference(out, kChange, kChange + kWindow) / steady);
}

// Only the given settings on top of a chain that passes its input.
std::function<void(Engine&)> only(Settings s) {
    const std::vector<std::pair<uint32_t, float>> v(s);
    return [v](Engine& e) {
        bypassAll(e);
        for (const auto& [index, value] : v)
            e.setParameterValue(index, value);
    };
}

std::function<void(Engine&)> to(Settings s) {
    const std::vector<std::pair<uint32_t, float>> v(s);
    return [v](Engine& e) {
        for (const auto& [index, value] : v)
            e.setParameterValue(index, value);
    };
}

uint32_t slot1(StackField f) { return stackIndex(0, f); }

struct Case {
    std::string name;
    std::function<void(Engine&)> before, change;
};

}  // namespace

TEST(ChangeClick, EverySelectorChangeIsAsCleanAsAModuleSwitch) {
    const uint32_t type = slot1(kSlotType);
    const Settings loudFet = {{slot1(kSlotInput), 12}};
    std::vector<Case> cases = {
        {"saturation switched on (reference)", only({{kSatDrive, 12}}), to({{kSatOn, 1}})},
        {"stack empty to EQ", only({{slot1(kSlotBell), 9}, {slot1(kSlotLowcut), 150}}), to({{type, 1}})},
        {"stack empty to FET", only(loudFet), to({{type, 2}})},
        {"stack FET to Optical", only({{type, 2}, {slot1(kSlotInput), 12}, {slot1(kSlotPeak), 80}}), to({{type, 3}})},
        {"stack Optical to empty", only({{type, 3}, {slot1(kSlotPeak), 80}}), to({{type, 0}})},
        {"stack empty to Saturation", only({{slot1(kSlotDrive), 18}}), to({{type, 4}})},
        {"stack Saturation to empty", only({{type, 4}, {slot1(kSlotDrive), 18}}), to({{type, 0}})},
        {"stack EQ to Saturation", only({{type, 1}, {slot1(kSlotBell), 9}, {slot1(kSlotDrive), 18}}), to({{type, 4}})},
        {"stack FET ratio to All Buttons", only({{type, 2}, {slot1(kSlotInput), 12}}), to({{slot1(kSlotRatio), 4}})},
        {"stack saturation Tube to Tape", only({{type, 4}, {slot1(kSlotDrive), 18}}), to({{slot1(kSlotSatmode), 1}})},
        {"stack saturation Tape to Soft Clip", only({{type, 4}, {slot1(kSlotDrive), 18}, {slot1(kSlotSatmode), 1}}),
         to({{slot1(kSlotSatmode), 2}})},
        {"sat_mode Tube to Tape", only({{kSatOn, 1}, {kSatDrive, 18}}), to({{kSatMode, 1}})},
        {"sat_mode Tape to Soft Clip", only({{kSatOn, 1}, {kSatDrive, 18}, {kSatMode, 1}}), to({{kSatMode, 2}})},
        {"fet_ratio 4:1 to All Buttons", only({{kCompressorOn, 1}, {kCompModel, 1}, {kFetInput, 12}}),
         to({{kFetRatio, 4}})},
        {"fet_ratio All Buttons to 8:1", only({{kCompressorOn, 1}, {kCompModel, 1}, {kFetInput, 12}, {kFetRatio, 4}}),
         to({{kFetRatio, 1}})},
        {"comp_model Classic to FET", only({{kCompressorOn, 1}, {kCompress, 80}, {kFetInput, 12}}),
         to({{kCompModel, 1}})},
        {"opto_mode Compress to Limit", only({{kOptoOn, 1}, {kOptoPeak, 90}}), to({{kOptoMode, 1}})},
        {"enhance_voice to Lift", only({{kEnhancerOn, 1}, {kEnhanceAmount, 80}}), to({{kEnhanceVoice, 3}})},
    };
    // Every chain loaded over the defaults, and over another chain. Between
    // chains, the rider, the de-plosive and the delay time are the new chain's
    // already: the rider's gain steps on control ticks as it starts to ride and
    // a delay's time glides with a pitch sweep, both as they are defined and
    // not a part of the change of configuration.
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p) {
        const std::function<void(Engine&)> load = [p](Engine& e) { applyFactoryPreset(e, p); };
        cases.push_back({"factory " + std::to_string(p) + " loaded over the defaults", [](Engine&) {}, load});
        const uint32_t from = (p + 5) % kFactoryPresetCount;
        cases.push_back({"factory " + std::to_string(p) + " loaded over factory " + std::to_string(from),
                         [from, p](Engine& e) {
                             applyFactoryPreset(e, from);
                             float to[kParameterCount];
                             buildFactoryPreset(p, to);
                             for (const uint32_t i : {kRiderOn, kRiderAmount, kRiderTarget, kRiderSpeed, kPlosiveOn,
                                                      kPlosiveAmount, kDelayTime})
                                 e.setParameterValue(i, to[i]);
                         },
                         load});
    }
    for (const Case& c : cases) {
        const double db = clickDb(c.before, c.change);
        EXPECT_LE(db, kCleanDb) << c.name << ": +" << db << " dB";
    }
}
