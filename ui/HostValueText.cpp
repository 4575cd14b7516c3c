/*
 * Converts parameter values to host text and typed text back to values. Both directions try on/off
 * values first, then choice labels, then a number with its unit, so formatted text follows the
 * same path when it is read again. Both also go through shownAs, which gives a suggested value the
 * format and unit of its macro. Reading stores a result only once the whole text has been
 * accepted.
 */
#include "HostValueText.hpp"

#include "Knobs.hpp"
#include "Parameters.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tuvo {
namespace ui {
namespace {

// The hex escape ends before the s because s is not a hexadecimal digit, so the literal needs no
// split.
constexpr const char* kMicroseconds = "\xC2\xB5s";  // µs

bool isOnOff(uint32_t index) {
    return isModuleSwitch(index) || index == kSatOn || index == kOptoOn ||
           (isStackParameter(index) && stackFieldOf(index) == kSlotEnabled);
}

// The suggested values carry the macros' values and read as them.
uint32_t shownAs(uint32_t index) {
    // Relies on the macros being parameters 0 to kMacroCount - 1: kSuggestedFirst + 2 is shown as
    // parameter 2.
    return index >= kSuggestedFirst && index < kSuggestedFirst + kMacroCount ? index - kSuggestedFirst : index;
}

const char* shownUnit(uint32_t index) {
    const char* unit = knobUnit(index);
    return std::strcmp(unit, "us") == 0 ? kMicroseconds : unit;
}

// Returns a narrower view of the same characters without copying, so the original text must
// outlive it.
std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, which keeps the result independent of the locale; other bytes must
// match exactly.
bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[k]) != lower(b[k]))
            return false;
    }
    return true;
}

// The number at the start of `s` (an optional sign, digits, point, exponent);
// `s` keeps what follows it.
bool takeNumber(std::string_view& s, double& number) {
    // The sign is taken by hand because std::from_chars does not accept a leading plus.
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s.front())) || s.front() == '.'))
        return false;  // no "inf", "nan", hexadecimal or second sign
    // from_chars ignores the locale, so the decimal separator is a point. It stops at the first
    // character that does not fit: "0x10" yields 0 and leaves "x10", which the unit check then
    // refuses.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), number, std::chars_format::general);
    if (error != std::errc())
        return false;
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    if (negative)
        number = -number;
    return std::isfinite(number);
}

}  // namespace

void formatHostValue(uint32_t index, float value, char* out, size_t size) {
    if (size == 0)
        return;
    if (isOnOff(index)) {
        std::snprintf(out, size, "%s", value >= 0.5f ? "On" : "Off");
        return;
    }
    const ParameterChoices choices = parameterChoices(index);
    if (choices.count > 0) {
        std::snprintf(out, size, "%s", choiceName(choices.labels, choices.count, value));
        return;
    }
    const uint32_t shown = shownAs(index);
    char number[32];
    // Progress moves between 0 and 1, so it gets two decimals of its own.
    if (index == kAnalysisProgress)
        std::snprintf(number, sizeof number, "%.2f", static_cast<double>(value));
    else
        formatKnobValue(shown, value, number, sizeof number);
    const char* unit = shownUnit(shown);
    std::snprintf(out, size, "%s%s%s", number, *unit != '\0' ? " " : "", unit);
}

bool readHostValue(uint32_t index, const char* text, float& value) {
    if (text == nullptr)
        return false;
    std::string_view s = trimmed(text);
    // Other text for an on/off value falls through, so a typed "1" is still read as a number.
    if (isOnOff(index) && (sameWord(s, "on") || sameWord(s, "off"))) {
        value = sameWord(s, "on") ? 1.0f : 0.0f;
        return true;
    }
    const ParameterChoices choices = parameterChoices(index);
    // Labels are tried before numbers, so a label made of digits yields its position in the list
    // and not the number it spells.
    for (uint32_t k = 0; k < choices.count; ++k) {
        if (sameWord(s, choices.labels[k]) || sameWord(s, choices.shortLabels[k])) {
            value = static_cast<float>(k);
            return true;
        }
    }
    double number = 0.0;
    if (!takeNumber(s, number))
        return false;
    const uint32_t shown = shownAs(index);
    const std::string_view unit = knobUnit(shown);
    s = trimmed(s);
    // "1.2 kHz" becomes 1200 with "Hz" left for the unit check, while "1.2k" leaves nothing, which
    // is accepted too.
    if (unit == "Hz" && !s.empty() && (s.front() == 'k' || s.front() == 'K')) {
        number *= 1000.0;
        s = trimmed(s.substr(1));
    }
    // The float conversion is tested as well because a number such as 1e39 is finite as a double
    // but too large for a float.
    const bool unitRead = s.empty() || (!unit.empty() && sameWord(s, unit)) || (unit == "us" && s == kMicroseconds);
    if (!unitRead || !std::isfinite(static_cast<float>(number)))
        return false;
    value = static_cast<float>(number);
    return true;
}

}  // namespace ui
}  // namespace tuvo
