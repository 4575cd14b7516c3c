/*
 * Describes the parameters in one table and answers lookups by index or symbol from it. The table
 * is built once, on first use, from hand-written rows and three generated families whose names are
 * composed at run time and owned by the table. Lookups then hand out references and pointers into
 * that table, which stay valid while the program runs. conformValue uses the same entries to bring
 * a raw value into its parameter's range, and parameterChoices supplies labels for the parameters
 * that select from a list.
 */
#include "Parameters.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace tuvo {
namespace {

// Hint combinations for the rows below. analyze_vocal uses kHintInteger alone, so it is not marked
// automatable.
constexpr uint32_t A = kHintAutomatable;
constexpr uint32_t B = kHintAutomatable | kHintBoolean;
constexpr uint32_t I = kHintAutomatable | kHintInteger;
constexpr uint32_t O = kHintOutput;

// Carries its index explicitly because the hand-written numbering has gaps, such as 13 to 22. Each
// index below kParameterCount must be filled by a row or by a generated family, since
// findParameter compares the symbol of each entry it passes.
struct Row {
    uint32_t index;
    ParameterInfo info;
};

// Hand-declared rows; the suggested, spectrum and stack families are generated below.
constexpr Row kRows[] = {
    {0, {"input", "Input", "dB", -18, 18, 0, A}},
    {1, {"cleanup", "Low Cut", "Hz", 20, 220, 75, A}},
    {2, {"body", "Body", "dB", -9, 9, -1, A}},
    {3, {"air", "Air", "dB", -6, 12, 3, A}},
    {4, {"compress", "Compression", "%", 0, 100, 32, A}},
    {5, {"de_ess", "De-ess", "%", 0, 100, 28, A}},
    {6, {"drive", "Drive", "%", 0, 100, 6, A}},
    {7, {"space", "Space", "%", 0, 100, 8, A}},
    {8, {"mix", "Mix", "%", 0, 100, 100, A}},
    {9, {"output", "Output", "dB", -18, 12, -1, A}},
    {10, {"left_peak", "Left Peak", "dBFS", -60, 6, -60, O}},
    {11, {"right_peak", "Right Peak", "dBFS", -60, 6, -60, O}},
    {12, {"analyze_vocal", "Analyze Vocal", "", 0, 2, 0, kHintInteger}},
    {23, {"analysis_progress", "Vocal Analysis Progress", "", -1, 1, 0, O}},
    {24, {"low_mid_freq", "Low Mid Freq", "Hz", 100, 1600, 330, A}},
    {25, {"low_mid_gain", "Low Mid Gain", "dB", -12, 12, 0, A}},
    {26, {"presence_freq", "Presence Freq", "Hz", 700, 10000, 2900, A}},
    {27, {"presence_gain", "Presence Gain", "dB", -12, 12, 0, A}},
    {28, {"body_frequency", "Body Freq", "Hz", 80, 850, 215, A}},
    {29, {"air_frequency", "Air Freq", "Hz", 2500, 16000, 7200, A}},
    {30, {"low_mid_q", "Low Mid Q", "Q", 0.35f, 8, 1.1f, A}},
    {31, {"presence_q", "Presence Q", "Q", 0.35f, 8, 1.1f, A}},
    {32, {"attack", "Attack", "ms", 1, 45, 9, A}},
    {33, {"release", "Release", "ms", 25, 260, 105, A}},
    {34, {"ess_frequency", "De-ess Freq", "Hz", 3200, 10500, 6500, A}},
    {35, {"room_decay", "Room Decay", "%", 0, 100, 45, A}},
    {36, {"makeup", "Makeup", "dB", 0, 18, 0, A}},
    {37, {"ceiling", "Ceiling", "dB", -9, 0, -1, A}},
    {38, {"limiter", "Limiter", "%", 0, 100, 0, A}},
    {39, {"compressor_reduction", "Compressor Reduction", "dB", 0, 30, 0, O}},
    {40, {"limiter_reduction", "Limiter Reduction", "dB", 0, 30, 0, O}},
    {81, {"enhance_amount", "Enhancer Amount", "%", 0, 100, 0, A}},
    {82, {"enhance_voice", "Enhancer Voice", "", 0, 3, 0, I}},
    {83, {"gate_threshold", "Gate Threshold", "dB", -75, -20, -52, A}},
    {84, {"gate_range", "Gate Range", "dB", 0, 36, 0, A}},
    {85, {"gate_release", "Gate Release", "ms", 40, 450, 150, A}},
    {86, {"delay_time", "Delay Time", "ms", 45, 900, 168, A}},
    {87, {"delay_feedback", "Delay Feedback", "%", 0, 72, 23, A}},
    {88, {"delay_tone", "Delay Tone", "Hz", 1000, 10500, 3800, A}},
    {89, {"delay_mix", "Delay Mix", "%", 0, 60, 0, A}},
    {90, {"rider_amount", "Rider Amount", "%", 0, 100, 58, A}},
    {91, {"rider_target", "Target", "dB", -32, -12, -21, A}},
    {92, {"rider_speed", "Speed", "ms", 100, 850, 300, A}},
    {93, {"plosive_amount", "Plosive Cut", "%", 0, 100, 62, A}},
    {94, {"plosive_frequency", "Low Band", "Hz", 75, 220, 118, A}},
    {95, {"double_mix", "Double Mix", "%", 0, 70, 27, A}},
    {96, {"double_time", "Offset", "ms", 12, 42, 23, A}},
    {97, {"chorus_mix", "Chorus Mix", "%", 0, 70, 23, A}},
    {98, {"chorus_rate", "Rate", "Hz", 0.15f, 3.5f, 0.72f, A}},
    {99, {"chorus_depth", "Depth", "ms", 1, 12, 5, A}},
    {100, {"stereo_width", "Stereo Width", "%", 0, 180, 138, A}},
    {101, {"plate_mix", "Plate Mix", "%", 0, 65, 25, A}},
    {102, {"plate_decay", "Decay", "%", 0, 100, 58, A}},
    {103, {"plate_tone", "Damping", "Hz", 1200, 9000, 5900, A}},
    {104, {"input_on", "Input Enabled", "", 0, 1, 1, B}},
    {105, {"eq_on", "EQ Enabled", "", 0, 1, 1, B}},
    {106, {"compressor_on", "Compressor Enabled", "", 0, 1, 1, B}},
    {107, {"deesser_on", "De-esser Enabled", "", 0, 1, 1, B}},
    {108, {"drive_on", "Drive Enabled", "", 0, 1, 1, B}},
    {109, {"enhancer_on", "Enhancer Enabled", "", 0, 1, 1, B}},
    {110, {"space_on", "Space Enabled", "", 0, 1, 1, B}},
    {111, {"output_on", "Output Enabled", "", 0, 1, 1, B}},
    {112, {"gate_on", "Gate Enabled", "", 0, 1, 1, B}},
    {113, {"delay_on", "Delay Enabled", "", 0, 1, 1, B}},
    {114, {"rider_on", "Rider Enabled", "", 0, 1, 0, B}},
    {115, {"plosive_on", "De-plosive Enabled", "", 0, 1, 0, B}},
    {116, {"doubler_on", "Doubler Enabled", "", 0, 1, 0, B}},
    {117, {"chorus_on", "Chorus Enabled", "", 0, 1, 0, B}},
    {118, {"width_on", "Width Enabled", "", 0, 1, 0, B}},
    {119, {"plate_on", "Plate Enabled", "", 0, 1, 0, B}},
    {120, {"comp_model", "Compressor Model", "", 0, 1, 0, I}},
    {121, {"fet_input", "FET Input", "dB", -12, 24, 6, A}},
    {122, {"fet_output", "FET Output", "dB", -18, 18, 0, A}},
    {123, {"fet_attack", "FET Attack", "us", 20, 800, 250, A}},
    {124, {"fet_release", "FET Release", "ms", 50, 1100, 110, A}},
    {125, {"fet_mix", "FET Mix", "%", 0, 100, 100, A}},
    {126, {"fet_ratio", "FET Ratio", "", 0, 4, 0, I}},
    {127, {"sat_drive", "Saturation Drive", "dB", 0, 30, 12, A}},
    {128, {"sat_tone", "Saturation Tone", "%", -100, 100, 0, A}},
    {129, {"sat_output", "Saturation Output", "dB", -18, 12, 0, A}},
    {130, {"sat_mix", "Saturation Mix", "%", 0, 100, 70, A}},
    {131, {"sat_mode", "Saturation Mode", "", 0, 2, 0, I}},
    {132, {"sat_on", "Saturation Enabled", "", 0, 1, 0, I}},
    {133, {"opto_peak", "Peak Reduction", "%", 0, 100, 55, A}},
    {134, {"opto_gain", "Opto Gain", "dB", -18, 24, 2, A}},
    {135, {"opto_mix", "Opto Mix", "%", 0, 100, 100, A}},
    {136, {"opto_mode", "Opto Mode", "", 0, 1, 0, I}},
    {137, {"opto_on", "Opto Enabled", "", 0, 1, 0, I}},
    {138, {"opto_reduction", "Optical Reduction", "dB", 0, 32, 0, O}},
    {199, {"body_dyn_threshold", "Body Dynamic Threshold", "dB", -65, 0, -30, A}},
    {200, {"body_dyn_range", "Body Dynamic Range", "dB", -15, 15, 0, A}},
    {201, {"low_mid_dyn_threshold", "Low Mid Dynamic Threshold", "dB", -65, 0, -30, A}},
    {202, {"low_mid_dyn_range", "Low Mid Dynamic Range", "dB", -15, 15, 0, A}},
    {203, {"presence_dyn_threshold", "Presence Dynamic Threshold", "dB", -65, 0, -30, A}},
    {204, {"presence_dyn_range", "Presence Dynamic Range", "dB", -15, 15, 0, A}},
    {205, {"air_dyn_threshold", "Air Dynamic Threshold", "dB", -65, 0, -30, A}},
    {206, {"air_dyn_range", "Air Dynamic Range", "dB", -15, 15, 0, A}},
};

// One field of a stack slot, described once and repeated for each slot by the Table constructor,
// which puts the slot number into the symbol and name.
struct FieldRow {
    const char* symbol;
    const char* name;
    const char* unit;
    float min, max, def;
    uint32_t hints;
};

// The position of a row is its field number, as given to stackIndex and tested in
// parameterChoices, so the order must agree with the kSlot constants. A kStackFields larger than
// the list would leave null strings for the constructor to append.
constexpr FieldRow kStackFieldRows[kStackFields] = {
    {"type", "Effect", "", 0, 4, 0, I},
    {"enabled", "Enabled", "", 0, 1, 1, I},
    {"freq", "Bell Frequency", "Hz", 80, 10000, 1000, A},
    {"bell", "Bell Gain", "dB", -12, 12, 0, A},
    {"q", "Q", "Q", 0.35f, 8, 1, A},
    {"lowcut", "Low Cut", "Hz", 20, 250, 20, A},
    {"input", "FET Input", "dB", -12, 24, 6, A},
    {"output", "FET Output", "dB", -18, 18, 0, A},
    {"attack", "FET Attack", "us", 20, 800, 250, A},
    {"release", "FET Release", "ms", 50, 1100, 110, A},
    {"ratio", "FET Ratio", "", 0, 4, 0, I},
    {"mix", "FET Mix", "%", 0, 100, 100, A},
    {"peak", "Peak Reduction", "%", 0, 100, 55, A},
    {"gain", "Opto Gain", "dB", -18, 24, 0, A},
    {"optomix", "Opto Mix", "%", 0, 100, 100, A},
    {"drive", "Drive", "dB", 0, 30, 9, A},
    {"tone", "Tone", "%", -100, 100, 0, A},
    {"satout", "Output", "dB", -18, 12, 0, A},
    {"satmix", "Saturation Mix", "%", 0, 100, 70, A},
    {"satmode", "Saturation Mode", "", 0, 2, 0, I},
};

// The generated entries of info point into names and symbols of the same object. A copied Table
// would therefore still point at the strings of its source, so it is used only through the single
// instance in table().
struct Table {
    std::array<ParameterInfo, kParameterCount> info{};
    // Owned storage for generated names and symbols.
    std::array<std::string, kParameterCount> names, symbols;

    // Hand-written rows must go in first, because the suggested family reads the first ten of them
    // back. Pointers to the strings are set last, when no string changes any more.
    Table() {
        for (const Row& r : kRows)
            info[r.index] = r.info;
        // Mirrors parameters 0 to 9, input to output, as output values with the same range and
        // default but an empty unit. k = 4 gives suggested_compress, "Suggested Compression", 0 to
        // 100 with default 32.
        for (uint32_t k = 0; k < 10; ++k) {
            const ParameterInfo& m = info[k];
            const uint32_t i = kSuggestedFirst + k;
            names[i] = std::string("Suggested ") + m.name;
            symbols[i] = std::string("suggested_") + m.symbol;
            info[i] = {nullptr, nullptr, "", m.min, m.max, m.def, O};
        }
        // Band numbers count from 1 while the indices start at kSpectrumFirst, hence the - 1:
        // spectrum_1 sits at kSpectrumFirst itself. The bands rest at their minimum, -90.
        for (uint32_t n = 1; n <= kSpectrumBands; ++n) {
            const uint32_t i = kSpectrumFirst + n - 1;
            names[i] = "Spectrum " + std::to_string(n);
            symbols[i] = "spectrum_" + std::to_string(n);
            info[i] = {nullptr, nullptr, "", -90, 0, -90, O};
        }
        // Slots count from 0 in stackIndex but from 1 in the text, so s = 0 and f = 2 give
        // stack_1_freq and "Stack 1 Bell Frequency".
        for (uint32_t s = 0; s < kStackSlots; ++s) {
            for (uint32_t f = 0; f < kStackFields; ++f) {
                const FieldRow& r = kStackFieldRows[f];
                const uint32_t i = stackIndex(s, f);
                names[i] = "Stack " + std::to_string(s + 1) + " " + r.name;
                symbols[i] = "stack_" + std::to_string(s + 1) + "_" + r.symbol;
                // The unit can be shared by all slots because it points to a string literal; only
                // the composed symbol and name need storage of their own.
                info[i] = {nullptr, nullptr, r.unit, r.min, r.max, r.def, r.hints};
            }
        }
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            // A non-empty symbol marks a generated entry. Hand-written entries have none here and
            // keep the literals from their row.
            if (!symbols[i].empty()) {
                info[i].symbol = symbols[i].c_str();
                info[i].name = names[i].c_str();
            }
        }
    }
};

const Table& table() {
    // A local static is initialised on the first call, once even if several threads arrive
    // together. That call allocates the strings; later ones only return the reference.
    static const Table t;
    return t;
}

}  // namespace

// The index is not checked, so callers must keep it below kParameterCount; conformValue passes its
// own index straight on to here.
const ParameterInfo& parameterInfo(uint32_t index) { return table().info[index]; }

// Linear search with an exact, case-sensitive match: "air" gives 3, "Air" gives -1, as does a null
// symbol. If two entries shared a symbol, the lower index would win.
int32_t findParameter(const char* symbol) {
    if (symbol == nullptr)
        return -1;
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(table().info[i].symbol, symbol) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// A label's position is the parameter value it stands for, so each list needs one label for each
// whole number in the range: fet_ratio runs from 0 to 4 and has five. The arrays are static
// because the result only points to them. A null pointer with count 0 means the parameter has no
// list, which is also the answer for an unknown index.
ParameterChoices parameterChoices(uint32_t index) {
    static const char* const kModels[] = {"Classic", "FET '76"};
    static const char* const kRatios[] = {"4:1", "8:1", "12:1", "20:1", "All Buttons"};
    static const char* const kSatModes[] = {"Tube", "Tape", "Soft Clip"};
    static const char* const kOptoModes[] = {"Compress", "Limit"};
    static const char* const kVoices[] = {"Focus", "Warm", "Lift", "Dense"};
    static const char* const kEffects[] = {"Empty", "EQ", "FET", "Optical", "Saturation"};
    // Taking the array by reference keeps its length for std::size; by value it would decay to a
    // pointer.
    auto choices = [](const auto& labels) { return ParameterChoices{labels, static_cast<uint32_t>(std::size(labels))}; };
    if (index >= kStackFirst && index < kStackFirst + kStackSlots * kStackFields) {
        // The remainder gives the field whichever slot the index falls in, which relies on
        // stackIndex keeping the fields of a slot together, in order.
        switch ((index - kStackFirst) % kStackFields) {
        case kSlotType: return choices(kEffects);
        case kSlotRatio: return choices(kRatios);
        case kSlotSatmode: return choices(kSatModes);
        default: return {nullptr, 0};
        }
    }
    switch (index) {
    case kCompModel: return choices(kModels);
    case kFetRatio: return choices(kRatios);
    case kSatMode: return choices(kSatModes);
    case kOptoMode: return choices(kOptoModes);
    case kEnhanceVoice: return choices(kVoices);
    default: return {nullptr, 0};
    }
}

// Halves go away from zero whatever the current rounding mode: 2.5 gives 3 and -2.5 gives -3.
float roundHalfAway(float v) { return std::round(v); }

// Boolean parameters snap at 0.5 and skip the clamp, as the result can only be 0 or 1. The others
// are clamped to their range, and integer ones are then rounded.
float conformValue(uint32_t index, float value) {
    const ParameterInfo& p = parameterInfo(index);
    if (p.hints & kHintBoolean)
        return value >= 0.5f ? 1.0f : 0.0f;
    float v = value;
    if (v > p.max) v = p.max;
    if (v < p.min) v = p.min;
    // Rounding after the clamp cannot leave the range, because the integer rows have whole-number
    // limits. For fet_ratio, 3.5 gives 4, and 7 is clamped to 4 first.
    if (p.hints & kHintInteger)
        v = roundHalfAway(v);
    return v;
}

}  // namespace tuvo
