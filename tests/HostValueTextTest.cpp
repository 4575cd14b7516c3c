// Value text for hosts: the knob cards' numbers with units, labels and on/off,
// and the reading of typed text with the same rules.
#include "HostValueText.hpp"
#include "Knobs.hpp"
#include "Parameters.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tuvo::ui {
namespace {

// Copies the text out of a 64-byte buffer into a std::string, so that EXPECT_EQ compares
// characters rather than addresses. The copy relies on formatHostValue leaving a terminated
// string.
std::string hostText(uint32_t index, float value) {
    char text[64];
    formatHostValue(index, value, text, sizeof text);
    return text;
}

// Decimals depend on the parameter: 0.72 Hz keeps two, -1.0 dB one, and the attack none, so
// 250.000015 prints as 250. Choices print their full label and switches On or Off. The micro sign
// is spelled as its two UTF-8 bytes; the s after \xB5 is no hex digit, so the escape ends there.
TEST(HostValueText, PrintsTheKnobNumberWithItsUnit) {
    const struct {
        uint32_t index;
        float value;
        const char* text;
    } cases[] = {
        {kBody, -1.0f, "-1.0 dB"},
        {kFetAttack, 250.000015f, "250 \xC2\xB5s"},
        {kChorusRate, 0.72f, "0.72 Hz"},
        {kLowMidQ, 1.1f, "1.1 Q"},
        {kCompress, 32.0f, "32 %"},
        {kLeftPeak, -60.0f, "-60.0 dBFS"},
        {kAnalyzeVocal, 0.0f, "0"},
        {kAnalysisProgress, 0.5f, "0.50"},
        {kSuggestedFirst + kCleanup, 83.0f, "83 Hz"},  // reads as the macro it mirrors
        {kSatMode, 1.0f, "Tape"},
        {kFetRatio, 4.0f, "All Buttons"},  // the full label, where the knob says "All"
        {stackIndex(2, kSlotSatmode), 2.0f, "Soft Clip"},
        {stackIndex(0, kSlotType), 3.0f, "Optical"},
        {kCompModel, 1.0f, "FET '76"},
        {kEnhanceVoice, 2.0f, "Lift"},
        {kPlateOn, 1.0f, "On"},
        {kSatOn, 0.0f, "Off"},
        {stackIndex(1, kSlotEnabled), 1.0f, "On"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostText(c.index, c.value), c.text) << parameterInfo(c.index).symbol;
}

TEST(HostValueText, NumberIsTheKnobCardsOwn) {
    // The constants are converted to uint32_t because a braced list in a range-for needs one
    // element type. These parameters print numbers; a choice could fail the check below, since the
    // knob's "Clip" does not begin the host's "Soft Clip".
    for (uint32_t index : {uint32_t{kInput}, uint32_t{kCleanup}, uint32_t{kChorusRate}, uint32_t{kFetAttack},
                           uint32_t{kDelayTone}, stackIndex(0, kSlotQ)}) {
        const ParameterInfo& p = parameterInfo(index);
        for (float value : {p.min, p.def, p.max, 0.5f * (p.min + p.max)}) {
            char knob[32];
            formatKnobValue(index, value, knob, sizeof knob);
            // rfind with position 0 can match at the start alone, so this is a prefix test: the
            // knob's "250" must open the host's "250 µs".
            EXPECT_EQ(hostText(index, value).rfind(knob, 0), 0u) << p.symbol << " " << value;
        }
    }
}

// Case, outer spaces and the unit are optional, and k multiplies a frequency by 1000, so "1.2k"
// gives 1200. A choice is accepted by its full label, its short knob label or its number: "soft
// clip", "Clip" and "2" all give 2.
TEST(HostValueText, ReadsWhatHostsLetUsersType) {
    const struct {
        uint32_t index;
        const char* text;
        float value;
    } cases[] = {
        {kBody, "-1.0 dB", -1.0f},
        {kBody, "  2.5db ", 2.5f},
        {kBody, "+3", 3.0f},
        {kMix, "1e2", 100.0f},
        {kMix, "55 %", 55.0f},
        {kPresenceFreq, "1.2k", 1200.0f},
        {kPresenceFreq, "1.2 kHz", 1200.0f},
        {kPresenceFreq, "2900 Hz", 2900.0f},
        {kFetAttack, "300 us", 300.0f},
        {kFetAttack, "300\xC2\xB5s", 300.0f},
        {kSatMode, "Tape", 1.0f},
        {kSatMode, "soft clip", 2.0f},
        {kSatMode, "Clip", 2.0f},
        {kSatMode, "2", 2.0f},
        {kFetRatio, "all", 4.0f},
        {stackIndex(0, kSlotType), "saturation", 4.0f},
        {kPlateOn, "on", 1.0f},
        {kPlateOn, "OFF", 0.0f},
        {kOptoOn, "On", 1.0f},
        {kInput, "40", 40.0f},  // not clamped here
        {kSuggestedFirst + kCleanup, "83 Hz", 83.0f},
    };
    for (const auto& c : cases) {
        // No case expects -123, so a reader that returned true without storing a value would fail
        // the comparison.
        float value = -123.0f;
        EXPECT_TRUE(readHostValue(c.index, c.text, value)) << parameterInfo(c.index).symbol << " '" << c.text << "'";
        EXPECT_EQ(value, c.value) << parameterInfo(c.index).symbol << " '" << c.text << "'";
    }
}

// A general float parser would take "inf", "nan" and "0x10", and would stop quietly at the comma
// of "1,5"; here the whole text must be a plain number with a fitting unit. "3 ms" is refused for
// a microsecond parameter, not converted, and "1e39" exceeds the largest float, about 3.4e38.
TEST(HostValueText, RefusesTextThatIsNoValue) {
    const struct {
        uint32_t index;
        const char* text;
    } cases[] = {
        {kSatMode, "Tapes"},
        {kSatMode, "Tube Tape"},
        {kOptoMode, "Tape"},
        {kBody, ""},
        {kBody, "   "},
        {kBody, "dB"},
        {kBody, "1 Hz"},
        {kBody, "1 dB x"},
        {kBody, "1,5"},
        {kBody, "inf"},
        {kBody, "nan"},
        {kBody, "--1"},
        {kBody, "0x10"},
        {kMix, "1k"},
        {kPresenceFreq, "1.2 kdB"},
        {kPlateOn, "yes"},
        {kBody, "on"},
        {kInput, "1e39"},
        {kFetAttack, "3 ms"},
    };
    for (const auto& c : cases) {
        float value = -123.0f;
        EXPECT_FALSE(readHostValue(c.index, c.text, value)) << parameterInfo(c.index).symbol << " '" << c.text << "'";
        // A refusal must leave the caller's variable untouched, so the old value survives bad
        // input.
        EXPECT_EQ(value, -123.0f);
    }
}

// Compares texts, not values, because printing drops digits: 250.000015 prints as 250 and reads
// back as exactly 250, which prints the same again. The loop runs over all indices, meters
// included, so a new parameter needs text that readHostValue accepts at its minimum, default and
// maximum.
TEST(HostValueText, EveryInputReadsBackItsOwnText) {
    for (uint32_t index = 0; index < kParameterCount; ++index) {
        const ParameterInfo& p = parameterInfo(index);
        for (float v : {p.min, p.def, p.max}) {
            const std::string text = hostText(index, v);
            float read = 0.0f;
            ASSERT_TRUE(readHostValue(index, text.c_str(), read)) << p.symbol << " '" << text << "'";
            EXPECT_EQ(hostText(index, read), text) << p.symbol;
        }
    }
}

}  // namespace
}  // namespace tuvo::ui
