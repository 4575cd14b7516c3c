/*
 * Maps parameter values to knob positions and back, and supplies the card's label, unit and value
 * text. Ranges, names and units come from the parameter table. isLogarithmic picks the scale for
 * both mapping directions, so they remain inverses as long as both ask it. A logarithmic parameter
 * needs a minimum above zero.
 */
#include "Knobs.hpp"

#include "Parameters.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace tuvo {
namespace ui {
namespace {

// Frequencies are shown on a log scale; the Low Cut macro keeps a linear one.
bool isLogarithmic(uint32_t index) { return index != kCleanup && std::strcmp(parameterInfo(index).unit, "Hz") == 0; }

}  // namespace

// count must be at least 1, since count - 1 would wrap at zero. The ends are tested before the
// cast, so a negative value or NaN gives entry 0; with four names, 2.7 gives entry 2.
const char* choiceName(const char* const* names, uint32_t count, float v) {
    uint32_t k = 0;
    if (v >= static_cast<float>(count - 1))
        k = count - 1;
    else if (v > 0.0f)
        k = static_cast<uint32_t>(v);
    return names[k];
}

float normalizedValue(uint32_t index, float value) {
    const ParameterInfo& p = parameterInfo(index);
    // With a range of 20 to 20000, a value of 200 gives log 10 / log 1000, one third of the sweep.
    if (isLogarithmic(index))
        return std::log(value / p.min) / std::log(p.max / p.min);
    return (value - p.min) / (p.max - p.min);
}

float knobPosition(uint32_t index, float value) {
    const float n = normalizedValue(index, value);
    // Written as a negation so that NaN, which fails every ordered comparison, also ends at 0.
    if (!(n > 0.0f))
        return 0.0f;
    return n > 1.0f ? 1.0f : n;
}

float valueAtPosition(uint32_t index, float t) {
    const ParameterInfo& p = parameterInfo(index);
    // On a range of 20 to 20000, t = 0.5 gives about 632, the geometric middle and not the
    // arithmetic one.
    if (isLogarithmic(index))
        return p.min * std::pow(p.max / p.min, t);
    return p.min + (p.max - p.min) * t;
}

const char* knobLabel(uint32_t index) {
    // Stack parameters are named by field, so the same field reads alike in each slot.
    if (isStackParameter(index))
        return stackFieldName(stackFieldOf(index));
    switch (index) {
    case kEnhanceAmount: return "Amount";
    case kGateThreshold: return "Threshold";
    case kGateRange: return "Range";
    case kGateRelease: return "Release";
    case kDelayTime: return "Time";
    case kDelayFeedback: return "Feedback";
    case kDelayTone: return "Tone";
    case kBodyDynThreshold:
    case kLowMidDynThreshold:
    case kPresenceDynThreshold:
    case kAirDynThreshold: return "Threshold";
    case kBodyDynRange:
    case kLowMidDynRange:
    case kPresenceDynRange:
    case kAirDynRange: return "Range";
    default: return parameterInfo(index).name;
    }
}

const char* knobUnit(uint32_t index) { return parameterInfo(index).unit; }

void formatKnobValue(uint32_t index, float value, char* out, size_t size) {
    if (size == 0)
        return;
    // Cards use the short labels, whereas formatHostValue prints the full ones.
    const ParameterChoices choices = parameterChoices(index);
    if (choices.count > 0) {
        std::snprintf(out, size, "%s", choiceName(choices.shortLabels, choices.count, value));
        return;
    }
    const char* unit = knobUnit(index);
    // Decimals follow the first letter of the unit, and an empty unit falls through to whole
    // numbers. The chorus rate is tested first because a rate such as 0.72 would otherwise round
    // to 1.
    int decimals = 0;
    if (index == kChorusRate)
        decimals = 2;
    else if (unit[0] == 'd' || unit[0] == 'Q')
        decimals = 1;
    std::snprintf(out, size, "%.*f", decimals, static_cast<double>(value));
}

}  // namespace ui
}  // namespace tuvo
