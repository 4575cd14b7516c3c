// Tuvo parameter table: the single declaration of all 207 parameters.
// The plug-in shell, the editor, presets and the command-line tool all derive
// their view of the parameters from here.
#pragma once

#include "StackField.hpp"

#include <cstdint>

namespace tuvo {

constexpr uint32_t kParameterCount = 207;
constexpr uint32_t kMacroCount = 10;  // the overview's knobs, indices 0..9
constexpr uint32_t kStackSlots = 3;
constexpr uint32_t kSpectrumBands = 40;

// Host hint bits (same values as the framework's).
enum ParameterHint : uint32_t {
    kHintAutomatable = 0x01,
    kHintBoolean = 0x02,
    kHintInteger = 0x04,
    kHintOutput = 0x10,
};

struct ParameterInfo {
    const char* symbol;
    const char* name;
    const char* unit;
    float min;
    float max;
    float def;
    uint32_t hints;
};

// Named indices. Families (suggested, spectrum, stack) are addressed through
// the helpers below.
// clang-format off
enum ParameterIndex : uint32_t {
    kInput = 0, kCleanup, kBody, kAir, kCompress, kDeEss, kDrive, kSpace, kMix, kOutput,
    kLeftPeak = 10, kRightPeak = 11, kAnalyzeVocal = 12,
    kSuggestedFirst = 13,  // 13..22 mirror the macros
    kAnalysisProgress = 23,
    kLowMidFreq = 24, kLowMidGain, kPresenceFreq, kPresenceGain, kBodyFrequency, kAirFrequency,
    kLowMidQ, kPresenceQ, kAttack, kRelease, kEssFrequency, kRoomDecay, kMakeup, kCeiling, kLimiter,
    kCompressorReduction = 39, kLimiterReduction = 40,
    kSpectrumFirst = 41,  // 41..80
    kEnhanceAmount = 81, kEnhanceVoice = 82,
    kGateThreshold = 83, kGateRange, kGateRelease, kDelayTime, kDelayFeedback, kDelayTone, kDelayMix,
    kRiderAmount, kRiderTarget, kRiderSpeed, kPlosiveAmount, kPlosiveFrequency, kDoubleMix, kDoubleTime,
    kChorusMix, kChorusRate, kChorusDepth, kStereoWidth, kPlateMix, kPlateDecay, kPlateTone,
    kInputOn = 104, kEqOn, kCompressorOn, kDeesserOn, kDriveOn, kEnhancerOn, kSpaceOn, kOutputOn,
    kGateOn, kDelayOn, kRiderOn, kPlosiveOn, kDoublerOn, kChorusOn, kWidthOn, kPlateOn,
    kCompModel = 120, kFetInput, kFetOutput, kFetAttack, kFetRelease, kFetMix, kFetRatio,
    kSatDrive = 127, kSatTone, kSatOutput, kSatMix, kSatMode, kSatOn,
    kOptoPeak = 133, kOptoGain, kOptoMix, kOptoMode, kOptoOn,
    kOptoReduction = 138,
    kStackFirst = 139,  // 139..198, 20 fields per slot
    kBodyDynThreshold = 199, kBodyDynRange, kLowMidDynThreshold, kLowMidDynRange,
    kPresenceDynThreshold, kPresenceDynRange, kAirDynThreshold, kAirDynRange,
};
// clang-format on

constexpr uint32_t stackIndex(uint32_t slot /* 0..2 */, uint32_t field) {
    return kStackFirst + kStackFields * slot + field;
}
constexpr bool isStackParameter(uint32_t index) {
    return index >= kStackFirst && index < kStackFirst + kStackSlots * kStackFields;
}
// Field of a stack parameter.
constexpr StackField stackFieldOf(uint32_t index) { return StackField((index - kStackFirst) % kStackFields); }
constexpr uint32_t spectrumIndex(uint32_t band /* 0..39 */) { return kSpectrumFirst + band; }

// Descriptor of one parameter; index must be below kParameterCount.
const ParameterInfo& parameterInfo(uint32_t index);

// A stack field's name without its slot ("Bell Frequency"), as its knob shows it.
const char* stackFieldName(StackField field);

// Index of the parameter with this symbol, or -1.
int32_t findParameter(const char* symbol);

inline bool isOutputParameter(uint32_t index) { return (parameterInfo(index).hints & kHintOutput) != 0; }
inline bool isBooleanParameter(uint32_t index) { return (parameterInfo(index).hints & kHintBoolean) != 0; }
// The sixteen module switches (input_on .. plate_on): booleans, used by the
// chain as smoothed weights. sat_on and opto_on are integers, not switches.
constexpr bool isModuleSwitch(uint32_t index) { return index >= kInputOn && index <= kPlateOn; }
inline bool isIntegerParameter(uint32_t index) {
    return (parameterInfo(index).hints & kHintInteger) != 0 && !isBooleanParameter(index);
}
// The 150 values that factory presets and preset files carry: every input but analyze_vocal.
inline bool isPresetParameter(uint32_t index) {
    return index < kParameterCount && !isOutputParameter(index) && index != kAnalyzeVocal;
}
// How many there are (the table is checked against it when it is built).
constexpr uint32_t kPresetParameterCount = 150;

// Labels of an integer parameter that selects among named choices, as the
// editor shows them: labels[v] names value v, for v in 0..count-1, and
// shortLabels[v] the same in a knob's read-out ("All", "Clip"). count is 0 for
// every other parameter.
struct ParameterChoices {
    const char* const* labels;
    uint32_t count;
    const char* const* shortLabels;
};
ParameterChoices parameterChoices(uint32_t index);

// Nearest integer, halves away from zero (so hosts' 0.5 steps round up).
float roundHalfAway(float v);

// analyze_vocal carries 0 (no request) or one of two request values, 1 and 2,
// which the editor alternates so that every press leaves a new value (hosts
// hand the parameter over as a value, see AnalyzeRequestFilter.hpp). Any value
// reads as the nearest of the three; a request value is above 0.5.
inline int32_t analyzeRequestValue(float value) { return !(value > 0.5f) ? 0 : value < 1.5f ? 1 : 2; }

// The stored form of a value, as the plug-in, presets and the editor keep it:
// module switches 1 from 0.5 up, else 0; enhance_voice the voice it selects
// (enhancerVoiceOf); every other value clamped to the declared range, integers
// rounded half away from zero. Not meaningful for outputs or analyze_vocal.
float conformValue(uint32_t index, float value);

// The enhancer voice a value selects: clamped to 0..3 (a NaN to 0), rounded
// half away from zero.
int32_t enhancerVoiceOf(float value);

}  // namespace tuvo
