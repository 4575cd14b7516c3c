/*
 * Builds one table of parameter metadata and uses it to look up, name and conform parameter
 * values. Compile-time rows give the hand-declared parameters and one set of stack fields; the
 * table's constructor places them by index and generates the suggested, spectrum and per-slot
 * entries. The table is built on first use and then only read, so the pointers handed out stay
 * valid until the program ends. Lookups and value conforming go through it, while choice labels
 * live in separate static arrays. The static_asserts stop the build when the rows break the order
 * or the count that the rest relies on.
 */
#include "Parameters.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace tuvo {
namespace {

// One-letter hint sets keep the rows to one line each. The first three are all automatable and
// differ in whether the value is continuous, a switch or a whole number; O carries the output hint
// alone.
constexpr uint32_t A = kHintAutomatable;
constexpr uint32_t B = kHintAutomatable | kHintBoolean;
constexpr uint32_t I = kHintAutomatable | kHintInteger;
constexpr uint32_t O = kHintOutput;

// The index is stored beside the info because the table is filled by index, not by row position.
// The generated families can therefore sit between or after the hand-declared rows.
struct Row {
    uint32_t index;
    ParameterInfo info;
};

// Hand-declared rows; the suggested, spectrum and stack families are generated below.
constexpr Row kRows[] = {
    {kInput, {"input", "Input", "dB", -18, 18, 0, A}},
    {kCleanup, {"cleanup", "Low Cut", "Hz", 20, 220, 75, A}},
    {kBody, {"body", "Body", "dB", -9, 9, -1, A}},
    {kAir, {"air", "Air", "dB", -6, 12, 3, A}},
    {kCompress, {"compress", "Compression", "%", 0, 100, 32, A}},
    {kDeEss, {"de_ess", "De-ess", "%", 0, 100, 28, A}},
    {kDrive, {"drive", "Drive", "%", 0, 100, 6, A}},
    {kSpace, {"space", "Space", "%", 0, 100, 8, A}},
    {kMix, {"mix", "Mix", "%", 0, 100, 100, A}},
    {kOutput, {"output", "Output", "dB", -18, 12, -1, A}},
    {kLeftPeak, {"left_peak", "Left Peak", "dBFS", -60, 6, -60, O}},
    {kRightPeak, {"right_peak", "Right Peak", "dBFS", -60, 6, -60, O}},
    {kAnalyzeVocal, {"analyze_vocal", "Analyze Vocal", "", 0, 2, 0, kHintInteger}},
    {kAnalysisProgress, {"analysis_progress", "Vocal Analysis Progress", "", -1, 1, 0, O}},
    {kLowMidFreq, {"low_mid_freq", "Low Mid Freq", "Hz", 100, 1600, 330, A}},
    {kLowMidGain, {"low_mid_gain", "Low Mid Gain", "dB", -12, 12, 0, A}},
    {kPresenceFreq, {"presence_freq", "Presence Freq", "Hz", 700, 10000, 2900, A}},
    {kPresenceGain, {"presence_gain", "Presence Gain", "dB", -12, 12, 0, A}},
    {kBodyFrequency, {"body_frequency", "Body Freq", "Hz", 80, 850, 215, A}},
    {kAirFrequency, {"air_frequency", "Air Freq", "Hz", 2500, 16000, 7200, A}},
    {kLowMidQ, {"low_mid_q", "Low Mid Q", "Q", 0.35f, 8, 1.1f, A}},
    {kPresenceQ, {"presence_q", "Presence Q", "Q", 0.35f, 8, 1.1f, A}},
    {kAttack, {"attack", "Attack", "ms", 1, 45, 9, A}},
    {kRelease, {"release", "Release", "ms", 25, 260, 105, A}},
    {kEssFrequency, {"ess_frequency", "De-ess Freq", "Hz", 3200, 10500, 6500, A}},
    {kRoomDecay, {"room_decay", "Room Decay", "%", 0, 100, 45, A}},
    {kMakeup, {"makeup", "Makeup", "dB", 0, 18, 0, A}},
    {kCeiling, {"ceiling", "Ceiling", "dB", -9, 0, -1, A}},
    {kLimiter, {"limiter", "Limiter", "%", 0, 100, 0, A}},
    {kCompressorReduction, {"compressor_reduction", "Compressor Reduction", "dB", 0, 30, 0, O}},
    {kLimiterReduction, {"limiter_reduction", "Limiter Reduction", "dB", 0, 30, 0, O}},
    {kEnhanceAmount, {"enhance_amount", "Enhancer Amount", "%", 0, 100, 0, A}},
    {kEnhanceVoice, {"enhance_voice", "Enhancer Voice", "", 0, 3, 0, I}},
    {kGateThreshold, {"gate_threshold", "Gate Threshold", "dB", -75, -20, -52, A}},
    {kGateRange, {"gate_range", "Gate Range", "dB", 0, 36, 0, A}},
    {kGateRelease, {"gate_release", "Gate Release", "ms", 40, 450, 150, A}},
    {kDelayTime, {"delay_time", "Delay Time", "ms", 45, 900, 168, A}},
    {kDelayFeedback, {"delay_feedback", "Delay Feedback", "%", 0, 72, 23, A}},
    {kDelayTone, {"delay_tone", "Delay Tone", "Hz", 1000, 10500, 3800, A}},
    {kDelayMix, {"delay_mix", "Delay Mix", "%", 0, 60, 0, A}},
    {kRiderAmount, {"rider_amount", "Rider Amount", "%", 0, 100, 58, A}},
    {kRiderTarget, {"rider_target", "Target", "dB", -32, -12, -21, A}},
    {kRiderSpeed, {"rider_speed", "Speed", "ms", 100, 850, 300, A}},
    {kPlosiveAmount, {"plosive_amount", "Plosive Cut", "%", 0, 100, 62, A}},
    {kPlosiveFrequency, {"plosive_frequency", "Low Band", "Hz", 75, 220, 118, A}},
    {kDoubleMix, {"double_mix", "Double Mix", "%", 0, 70, 27, A}},
    {kDoubleTime, {"double_time", "Offset", "ms", 12, 42, 23, A}},
    {kChorusMix, {"chorus_mix", "Chorus Mix", "%", 0, 70, 23, A}},
    {kChorusRate, {"chorus_rate", "Rate", "Hz", 0.15f, 3.5f, 0.72f, A}},
    {kChorusDepth, {"chorus_depth", "Depth", "ms", 1, 12, 5, A}},
    {kStereoWidth, {"stereo_width", "Stereo Width", "%", 0, 180, 138, A}},
    {kPlateMix, {"plate_mix", "Plate Mix", "%", 0, 65, 25, A}},
    {kPlateDecay, {"plate_decay", "Decay", "%", 0, 100, 58, A}},
    {kPlateTone, {"plate_tone", "Damping", "Hz", 1200, 9000, 5900, A}},
    {kInputOn, {"input_on", "Input Enabled", "", 0, 1, 1, B}},
    {kEqOn, {"eq_on", "EQ Enabled", "", 0, 1, 1, B}},
    {kCompressorOn, {"compressor_on", "Compressor Enabled", "", 0, 1, 1, B}},
    {kDeesserOn, {"deesser_on", "De-esser Enabled", "", 0, 1, 1, B}},
    {kDriveOn, {"drive_on", "Drive Enabled", "", 0, 1, 1, B}},
    {kEnhancerOn, {"enhancer_on", "Enhancer Enabled", "", 0, 1, 1, B}},
    {kSpaceOn, {"space_on", "Space Enabled", "", 0, 1, 1, B}},
    {kOutputOn, {"output_on", "Output Enabled", "", 0, 1, 1, B}},
    {kGateOn, {"gate_on", "Gate Enabled", "", 0, 1, 1, B}},
    {kDelayOn, {"delay_on", "Delay Enabled", "", 0, 1, 1, B}},
    {kRiderOn, {"rider_on", "Rider Enabled", "", 0, 1, 0, B}},
    {kPlosiveOn, {"plosive_on", "De-plosive Enabled", "", 0, 1, 0, B}},
    {kDoublerOn, {"doubler_on", "Doubler Enabled", "", 0, 1, 0, B}},
    {kChorusOn, {"chorus_on", "Chorus Enabled", "", 0, 1, 0, B}},
    {kWidthOn, {"width_on", "Width Enabled", "", 0, 1, 0, B}},
    {kPlateOn, {"plate_on", "Plate Enabled", "", 0, 1, 0, B}},
    {kCompModel, {"comp_model", "Compressor Model", "", 0, 1, 0, I}},
    {kFetInput, {"fet_input", "FET Input", "dB", -12, 24, 6, A}},
    {kFetOutput, {"fet_output", "FET Output", "dB", -18, 18, 0, A}},
    {kFetAttack, {"fet_attack", "FET Attack", "us", 20, 800, 250, A}},
    {kFetRelease, {"fet_release", "FET Release", "ms", 50, 1100, 110, A}},
    {kFetMix, {"fet_mix", "FET Mix", "%", 0, 100, 100, A}},
    {kFetRatio, {"fet_ratio", "FET Ratio", "", 0, 4, 0, I}},
    {kSatDrive, {"sat_drive", "Saturation Drive", "dB", 0, 30, 12, A}},
    {kSatTone, {"sat_tone", "Saturation Tone", "%", -100, 100, 0, A}},
    {kSatOutput, {"sat_output", "Saturation Output", "dB", -18, 12, 0, A}},
    {kSatMix, {"sat_mix", "Saturation Mix", "%", 0, 100, 70, A}},
    {kSatMode, {"sat_mode", "Saturation Mode", "", 0, 2, 0, I}},
    {kSatOn, {"sat_on", "Saturation Enabled", "", 0, 1, 0, I}},
    {kOptoPeak, {"opto_peak", "Peak Reduction", "%", 0, 100, 55, A}},
    {kOptoGain, {"opto_gain", "Opto Gain", "dB", -18, 24, 2, A}},
    {kOptoMix, {"opto_mix", "Opto Mix", "%", 0, 100, 100, A}},
    {kOptoMode, {"opto_mode", "Opto Mode", "", 0, 1, 0, I}},
    {kOptoOn, {"opto_on", "Opto Enabled", "", 0, 1, 0, I}},
    {kOptoReduction, {"opto_reduction", "Optical Reduction", "dB", 0, 32, 0, O}},
    {kBodyDynThreshold, {"body_dyn_threshold", "Body Dynamic Threshold", "dB", -65, 0, -30, A}},
    {kBodyDynRange, {"body_dyn_range", "Body Dynamic Range", "dB", -15, 15, 0, A}},
    {kLowMidDynThreshold, {"low_mid_dyn_threshold", "Low Mid Dynamic Threshold", "dB", -65, 0, -30, A}},
    {kLowMidDynRange, {"low_mid_dyn_range", "Low Mid Dynamic Range", "dB", -15, 15, 0, A}},
    {kPresenceDynThreshold, {"presence_dyn_threshold", "Presence Dynamic Threshold", "dB", -65, 0, -30, A}},
    {kPresenceDynRange, {"presence_dyn_range", "Presence Dynamic Range", "dB", -15, 15, 0, A}},
    {kAirDynThreshold, {"air_dyn_threshold", "Air Dynamic Threshold", "dB", -65, 0, -30, A}},
    {kAirDynRange, {"air_dyn_range", "Air Dynamic Range", "dB", -15, 15, 0, A}},
};

// One field as it applies to every slot. Symbol and name are fragments: the table's constructor
// puts the slot number in front, so they must be unique within a slot only.
struct FieldRow {
    StackField field;
    const char* symbol;
    const char* name;
    const char* unit;
    float min, max, def;
    uint32_t hints;
};

// The position of a row is its field number, and both the constructor and stackFieldName index by
// it. Ranges and defaults are independent of the hand-declared counterparts: drive defaults to 9
// dB here but to 12 dB in sat_drive.
constexpr FieldRow kStackFieldRows[kStackFields] = {
    {kSlotType, "type", "Effect", "", 0, 4, 0, I},
    {kSlotEnabled, "enabled", "Enabled", "", 0, 1, 1, I},
    {kSlotFreq, "freq", "Bell Frequency", "Hz", 80, 10000, 1000, A},
    {kSlotBell, "bell", "Bell Gain", "dB", -12, 12, 0, A},
    {kSlotQ, "q", "Q", "Q", 0.35f, 8, 1, A},
    {kSlotLowcut, "lowcut", "Low Cut", "Hz", 20, 250, 20, A},
    {kSlotInput, "input", "FET Input", "dB", -12, 24, 6, A},
    {kSlotOutput, "output", "FET Output", "dB", -18, 18, 0, A},
    {kSlotAttack, "attack", "FET Attack", "us", 20, 800, 250, A},
    {kSlotRelease, "release", "FET Release", "ms", 50, 1100, 110, A},
    {kSlotRatio, "ratio", "FET Ratio", "", 0, 4, 0, I},
    {kSlotMix, "mix", "FET Mix", "%", 0, 100, 100, A},
    {kSlotPeak, "peak", "Peak Reduction", "%", 0, 100, 55, A},
    {kSlotGain, "gain", "Opto Gain", "dB", -18, 24, 0, A},
    {kSlotOptomix, "optomix", "Opto Mix", "%", 0, 100, 100, A},
    {kSlotDrive, "drive", "Drive", "dB", 0, 30, 9, A},
    {kSlotTone, "tone", "Tone", "%", -100, 100, 0, A},
    {kSlotSatout, "satout", "Output", "dB", -18, 12, 0, A},
    {kSlotSatmix, "satmix", "Saturation Mix", "%", 0, 100, 70, A},
    {kSlotSatmode, "satmode", "Saturation Mode", "", 0, 2, 0, I},
};

// Rows ascend by index (so none is declared twice), switches and only they
// carry the boolean hint, and the field rows stand at their fields.
constexpr bool rowsConsistent() {
    // The first row has no predecessor, so the order test starts at the second. Strict ascent
    // rejects a repeated index as well as a swapped pair.
    for (size_t r = 0; r < std::size(kRows); ++r) {
        if (r > 0 && kRows[r].index <= kRows[r - 1].index)
            return false;
        // Checked in both directions, because conformValue picks its switch rule from
        // isModuleSwitch while the hint is what the metadata shows. Rows such as sat_on and
        // opto_on, which use the integer hint with a range of 0 to 1, must therefore not count as
        // module switches.
        if (((kRows[r].info.hints & kHintBoolean) != 0) != isModuleSwitch(kRows[r].index))
            return false;
    }
    // A row left out of the list would leave a zero-filled one at the end of the array, whose
    // field does not match its position, so this catches omissions as well as swaps.
    for (uint32_t f = 0; f < kStackFields; ++f)
        if (kStackFieldRows[f].field != f)
            return false;
    return true;
}
static_assert(rowsConsistent(), "parameter rows out of order, a switch without its hint, or a field row misplaced");

// The preset parameters of the table: every input, hand-declared or a stack field, but analyze_vocal.
constexpr uint32_t presetParametersInTable() {
    // Starts from the generated stack fields, 20 for each slot, since they have no rows in kRows.
    // The suggested and spectrum families are outputs and add nothing.
    uint32_t n = kStackSlots * kStackFields;
    for (const Row& r : kRows)
        if ((r.info.hints & kHintOutput) == 0 && r.index != kAnalyzeVocal)
            ++n;
    return n;
}
// Adding or removing an input row, a stack field or a slot changes this sum, so the constant has
// to change with it.
static_assert(presetParametersInTable() == kPresetParameterCount, "kPresetParameterCount differs from the table");

// The info entries of generated parameters point into the strings held here. A copied or moved
// Table would keep pointers into the old object, so it is built in place once and handed out by
// reference only.
struct Table {
    std::array<ParameterInfo, kParameterCount> info{};
    // Owned storage for generated names and symbols.
    std::array<std::string, kParameterCount> names, symbols;

    // Hand-declared rows go in first because the suggested entries are derived from them, and
    // pointers to generated text are taken last, once no string will change again.
    Table() {
        for (const Row& r : kRows)
            info[r.index] = r.info;
        // Each suggested output mirrors the range and default of the parameter at index k, so the
        // first kMacroCount indices must be hand-declared: their name and symbol are read here and
        // cannot be null. Index k maps to kSuggestedFirst + k, which turns "Input" and "input"
        // into "Suggested Input" and "suggested_input" if that row stands at k.
        for (uint32_t k = 0; k < kMacroCount; ++k) {
            const ParameterInfo& m = info[k];
            const uint32_t i = kSuggestedFirst + k;
            names[i] = std::string("Suggested ") + m.name;
            symbols[i] = std::string("suggested_") + m.symbol;
            // Name and symbol stay null until the final loop fills them in. The unit is left blank
            // rather than copied, and the hint is output whatever the source parameter has.
            info[i] = {nullptr, nullptr, "", m.min, m.max, m.def, O};
        }
        // Bands are numbered from 1 in the text but from 0 in the index, so "spectrum_1" lands on
        // kSpectrumFirst itself.
        for (uint32_t n = 1; n <= kSpectrumBands; ++n) {
            const uint32_t i = kSpectrumFirst + n - 1;
            names[i] = "Spectrum " + std::to_string(n);
            symbols[i] = "spectrum_" + std::to_string(n);
            info[i] = {nullptr, nullptr, "", -90, 0, -90, O};
        }
        // Slots count from 0 in the index and from 1 in the text: slot 0 with the ratio field
        // becomes "Stack 1 FET Ratio" and "stack_1_ratio".
        for (uint32_t s = 0; s < kStackSlots; ++s) {
            for (uint32_t f = 0; f < kStackFields; ++f) {
                const FieldRow& r = kStackFieldRows[f];
                const uint32_t i = stackIndex(s, f);
                names[i] = "Stack " + std::to_string(s + 1) + " " + r.name;
                symbols[i] = "stack_" + std::to_string(s + 1) + "_" + r.symbol;
                info[i] = {nullptr, nullptr, r.unit, r.min, r.max, r.def, r.hints};
            }
        }
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            // An empty symbol marks a hand-declared row, which keeps its string literals. Pointers
            // are taken only now because assigning to a string afterwards could move its
            // characters and leave them dangling.
            if (!symbols[i].empty()) {
                info[i].symbol = symbols[i].c_str();
                info[i].name = names[i].c_str();
            }
        }
    }
};

// Construction on first call avoids any dependence on static initialisation order between source
// files, and the language makes it thread-safe. It allocates strings, but the Engine constructor
// already reads defaults through parameterInfo, so setting a value on an Engine later finds the
// table built.
const Table& table() {
    static const Table t;
    return t;
}

}  // namespace

// There is no bounds check: the index must be below kParameterCount, as setParameterValue ensures
// before it calls conformValue.
const ParameterInfo& parameterInfo(uint32_t index) { return table().info[index]; }

// Gives the bare field name without the "Stack 1 " prefix. The field must be below kStackFields.
const char* stackFieldName(StackField field) { return kStackFieldRows[field].name; }

// An exact, case-sensitive linear search that returns -1 for null or an unknown symbol. Each index
// needs a symbol, from a row or a generated family, because strcmp cannot take a null pointer.
int32_t findParameter(const char* symbol) {
    if (symbol == nullptr)
        return -1;
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(table().info[i].symbol, symbol) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

// Labels are listed in value order, so a stored value is also the index of its label: a FET ratio
// of 2 reads "12:1". Label counts have to match the ranges in the rows, for example five ratios
// for 0 to 4. Parameters without named values get null pointers and a count of 0. The arrays are
// static so the returned pointers outlive the call.
ParameterChoices parameterChoices(uint32_t index) {
    static const char* const kModels[] = {"Classic", "FET '76"};
    static const char* const kRatios[] = {"4:1", "8:1", "12:1", "20:1", "All Buttons"};
    static const char* const kShortRatios[] = {"4:1", "8:1", "12:1", "20:1", "All"};
    static const char* const kSatModes[] = {"Tube", "Tape", "Soft Clip"};
    static const char* const kShortSatModes[] = {"Tube", "Tape", "Clip"};
    static const char* const kOptoModes[] = {"Compress", "Limit"};
    static const char* const kVoices[] = {"Focus", "Warm", "Lift", "Dense"};
    static const char* const kEffects[] = {"Empty", "EQ", "FET", "Optical", "Saturation"};
    // Taking the array by reference keeps its length for std::size; a pointer parameter would lose
    // it. The full labels double as the short ones.
    auto choices = [](const auto& labels) {
        return ParameterChoices{labels, static_cast<uint32_t>(std::size(labels)), labels};
    };
    auto shortened = [](const auto& labels, const auto& shortLabels) {
        // Both are arrays of pointers, so equal sizes mean equal counts, and one count can serve
        // both lists.
        static_assert(sizeof labels == sizeof shortLabels, "one short label per label");
        return ParameterChoices{labels, static_cast<uint32_t>(std::size(labels)), shortLabels};
    };
    // Handled by field, so one case covers that field in all slots.
    if (isStackParameter(index)) {
        switch (stackFieldOf(index)) {
        case kSlotType: return choices(kEffects);
        case kSlotRatio: return shortened(kRatios, kShortRatios);
        case kSlotSatmode: return shortened(kSatModes, kShortSatModes);
        default: return {nullptr, 0, nullptr};
        }
    }
    switch (index) {
    case kCompModel: return choices(kModels);
    case kFetRatio: return shortened(kRatios, kShortRatios);
    case kSatMode: return shortened(kSatModes, kShortSatModes);
    case kOptoMode: return choices(kOptoModes);
    case kEnhanceVoice: return choices(kVoices);
    default: return {nullptr, 0, nullptr};
    }
}

// Halves move away from zero whatever the current rounding mode: 2.5 gives 3 and -2.5 gives -3.
float roundHalfAway(float v) { return std::round(v); }

int32_t enhancerVoiceOf(float value) {
    // Clamping comes before the conversion because casting an out-of-range float to an integer is
    // undefined. The second test is written as >= so that a NaN falls through to voice 0; 2.5
    // gives 3, and infinity also gives 3.
    const float clamped = value > 3.0f ? 3.0f : (value >= 0.0f ? value : 0.0f);  // a NaN fails both
    return static_cast<int32_t>(roundHalfAway(clamped));
}

// Turns any requested value into one the parameter can hold: switches snap to 0 or 1, the voice
// goes through its own NaN-proof rounding, and the rest are clamped and, if integer, rounded. An
// input gain of 25 dB becomes 18, and a FET ratio of 2.6 becomes 3.
float conformValue(uint32_t index, float value) {
    const ParameterInfo& p = parameterInfo(index);
    // The threshold replaces clamping, so 0.49 is off, 7 is on and a NaN is off.
    if (isModuleSwitch(index))
        return value >= 0.5f ? 1.0f : 0.0f;
    if (index == kEnhanceVoice)
        return static_cast<float>(enhancerVoiceOf(value));
    float v = value;
    // A NaN fails both comparisons and would pass through unchanged, so callers must filter it out
    // first, as setParameterValue does.
    if (v > p.max)
        v = p.max;
    if (v < p.min)
        v = p.min;
    // Rounding after the clamp cannot leave the range, because the integer rows have whole-number
    // limits: 4.7 for a maximum of 4 is already 4 here.
    if (p.hints & kHintInteger)
        v = roundHalfAway(v);
    return v;
}

}  // namespace tuvo
