// Named chain configurations shared by the benchmarks and the realtime checks.
#pragma once

#include "Engine.hpp"
#include "Parameters.hpp"

#include <utility>
#include <vector>

namespace tuvo {
namespace bench {

using Settings = std::vector<std::pair<const char*, float>>;

// Pairs are set in list order, so when a symbol occurs twice the later value is the last one the
// engine receives. Lists can therefore be layered, overrides at the end.
inline void apply(Engine& engine, const Settings& settings) {
    for (const auto& s : settings)
        engine.setParameterValue(static_cast<uint32_t>(findParameter(s.first)), s.second);
}

// Every module switch off, nothing in the stack: the frame's bare cost.
inline Settings allOff() {
    Settings s;
    // The loop counts on the switches lying side by side from kInputOn to kPlateOn, both ends
    // included. A parameter inserted between them would be zeroed here and set to 1 in
    // everyModuleOn().
    for (uint32_t i = kInputOn; i <= kPlateOn; ++i)
        s.emplace_back(parameterInfo(i).symbol, 0.0f);
    s.emplace_back("sat_on", 0.0f);
    s.emplace_back("opto_on", 0.0f);
    // No stack slot is written, so the stack stays as the engine already has it.
    return s;
}

// Every module on and working: FET model, three filled stack slots, all effects audible.
inline Settings everyModuleOn() {
    Settings s;
    for (uint32_t i = kInputOn; i <= kPlateOn; ++i)
        s.emplace_back(parameterInfo(i).symbol, 1.0f);
    // Appended after the switches, so these values are applied last.
    const Settings extra = {
        {"sat_on", 1},
        {"opto_on", 1},
        {"comp_model", 1},
        {"compress", 60},
        {"drive", 40},
        {"gate_range", 20},
        {"enhance_amount", 60},
        {"enhance_voice", 3},
        {"delay_mix", 30},
        {"space", 40},
        {"limiter", 100},
        {"makeup", 6},
        {"body_dyn_range", -6},
        {"low_mid_dyn_range", 4},
        {"presence_dyn_range", -5},
        {"air_dyn_range", 3},
        {"stack_1_type", 1},
        {"stack_1_bell", 4},
        {"stack_2_type", 2},
        {"stack_3_type", 4},
    };
    s.insert(s.end(), extra.begin(), extra.end());
    return s;
}

// One benchmark row, holding just what differs from allOff().
struct Module {
    const char* name;
    Settings settings;  // applied on top of allOff()
};

// For "compressor_fet", allOff() first sets compressor_on to 0, then the row sets it to 1 and
// comp_model to 1. Rows that name just a switch run with the amounts the engine already has. The
// stack rows have no switch: filling slot 1 is what puts them to work.
inline std::vector<Module> singleModules() {
    return {
        {"input", {{"input_on", 1}, {"rider_on", 1}, {"plosive_on", 1}}},
        {"eq", {{"eq_on", 1}, {"body_dyn_range", -6}, {"presence_dyn_range", -6}}},
        {"gate", {{"gate_on", 1}, {"gate_range", 20}}},
        {"deesser", {{"deesser_on", 1}}},
        {"compressor_classic", {{"compressor_on", 1}}},
        {"compressor_fet", {{"compressor_on", 1}, {"comp_model", 1}}},
        {"drive", {{"drive_on", 1}, {"drive", 50}}},
        {"optical", {{"opto_on", 1}}},
        {"saturation", {{"sat_on", 1}}},
        {"stack_eq", {{"stack_1_type", 1}, {"stack_1_bell", 4}}},
        {"stack_fet", {{"stack_1_type", 2}}},
        {"stack_optical", {{"stack_1_type", 3}}},
        {"stack_saturation", {{"stack_1_type", 4}}},
        {"enhancer", {{"enhancer_on", 1}, {"enhance_amount", 60}}},
        {"width", {{"width_on", 1}}},
        {"doubler", {{"doubler_on", 1}}},
        {"chorus", {{"chorus_on", 1}}},
        {"plate", {{"plate_on", 1}}},
        {"delay", {{"delay_on", 1}, {"delay_mix", 30}}},
        {"room", {{"space_on", 1}, {"space", 40}}},
        {"output", {{"output_on", 1}, {"limiter", 100}, {"makeup", 6}}},
    };
}

}  // namespace bench
}  // namespace tuvo
