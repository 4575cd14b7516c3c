/*
 * Rebuilds each factory chain from an independent text description and checks that the preset
 * builder, the name and group lookups and the matcher agree with it. The expected values start
 * from the parameter defaults and are overwritten by a row's change list; the builder's own output
 * starts from a junk-filled buffer, and the two are then compared exactly. The preset number is
 * the row index in the table, so the order of rows is part of what is tested. The later tests
 * reuse the same helpers to check refusal of a number past the end, and the tolerance with which a
 * current setting is recognised as a chain.
 */
#include "FactoryPresets.hpp"
#include "Parameters.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <locale>
#include <sstream>
#include <string>

using namespace tuvo;

namespace {

using Vector = std::array<float, kParameterCount>;

// Each chain written out as the parameters it moves away from their
// defaults, keyed by symbol, so a value in the wrong row or column of the
// builder's table shows up as a mismatch here.
struct ChainCase {
    const char* name;
    const char* group;
    const char* description;
    // Whitespace-separated pairs of symbol and value, in no required order. A preset parameter
    // left out is expected at its default, and a symbol given twice keeps its last value.
    const char* changes;
};

// Row p describes preset number p, so inserting or moving a row here must go with the same change
// in the builder. A row too many does not compile, while a row too few leaves null pointers in the
// last entry. Row 4 is also the base for the tolerance test at the end.
const ChainCase kChains[kFactoryPresetCount] = {
    {"Clean Lead", "TUVO DEFAULTS", "",
     "cleanup 83 body -1.3 air 1.8 de_ess 29 drive 4 space 0 low_mid_freq 355 "
     "low_mid_gain -2.4 presence_freq 2850 presence_gain 2.4 air_frequency 6700 "
     "makeup 8.6 ceiling -1.2 limiter 100 delay_time 85 delay_feedback 12 rider_amount 31 "
     "rider_target -23 plosive_amount 32 double_mix 0 plate_mix 3 plate_decay 24 "
     "space_on 0 delay_on 0 plate_on 1 comp_model 1 fet_attack 415 fet_release 104 "
     "fet_mix 72 sat_drive 4 sat_mix 23 sat_on 1 opto_peak 28 opto_gain 1.2 opto_mix 54 "
     "opto_on 1"},
    {"Close Rap", "TUVO DEFAULTS", "",
     "input 1 cleanup 92 body -1.6 air 1.2 compress 52 de_ess 36 drive 7 space 0 "
     "low_mid_freq 400 low_mid_gain -2.9 presence_freq 2750 presence_gain 3.7 "
     "air_frequency 6000 makeup 6.1 ceiling -1.2 limiter 100 delay_time 85 "
     "delay_feedback 12 delay_mix 3 rider_amount 31 rider_target -23 plosive_amount 32 "
     "double_mix 0 plate_mix 0 plate_decay 24 space_on 0 rider_on 1 plosive_on 1 "
     "comp_model 1 fet_input 10 fet_attack 190 fet_release 78 fet_mix 83 fet_ratio 1 "
     "sat_drive 7 sat_mix 23 sat_mode 1 sat_on 1 opto_peak 27 opto_gain 1.2 opto_mix 54 "
     "opto_on 1"},
    {"Airy Stack", "TUVO DEFAULTS", "",
     "cleanup 109 body -2.6 air 3.4 compress 42 de_ess 43 drive 4 space 0 "
     "low_mid_freq 425 low_mid_gain -3.6 presence_freq 3350 presence_gain 2.9 "
     "air_frequency 5700 makeup 9 ceiling -1.2 limiter 100 enhance_amount 8 "
     "delay_time 180 delay_feedback 12 delay_mix 6 rider_amount 31 rider_target -23 "
     "plosive_amount 32 double_mix 15 plate_mix 11 plate_decay 42 space_on 0 doubler_on 1 "
     "plate_on 1 comp_model 1 fet_attack 415 fet_release 125 fet_mix 66 sat_drive 3 "
     "sat_mix 23 sat_on 1 opto_peak 36 opto_gain 1.2 opto_mix 54 opto_on 1"},
    {"Warm Take", "TUVO DEFAULTS", "",
     "cleanup 69 body 1 air -0.4 compress 40 de_ess 26 drive 7 space 0 low_mid_freq 310 "
     "low_mid_gain -1.8 presence_freq 2400 presence_gain 1.7 makeup 8.6 ceiling -1.2 "
     "limiter 100 delay_time 85 delay_feedback 12 rider_amount 31 rider_target -23 "
     "plosive_amount 32 double_mix 0 plate_mix 7 plate_decay 24 space_on 0 delay_on 0 "
     "plate_on 1 comp_model 1 fet_input 5 fet_attack 415 fet_release 154 fet_mix 55 "
     "sat_drive 9 sat_mix 38 sat_mode 1 sat_on 1 opto_peak 46 opto_gain 1.2 opto_mix 68 "
     "opto_on 1"},
    {"Blue Spark", "TUVO DEFAULTS", "",
     "input 2 cleanup 101 body -2 air 2.8 compress 77 de_ess 37 drive 0 space 0 "
     "low_mid_freq 810 low_mid_gain 2.2 presence_freq 2860 presence_gain 4.6 "
     "body_frequency 220 air_frequency 5600 low_mid_q 0.9 presence_q 0.8 release 80 "
     "ess_frequency 6400 room_decay 40 makeup 5.9 ceiling -1.2 limiter 100 "
     "enhance_voice 2 delay_time 85 delay_feedback 12 delay_tone 5900 rider_amount 38 "
     "rider_target -23 rider_speed 170 plosive_amount 32 double_mix 0 double_time 20 "
     "chorus_mix 0 stereo_width 118 plate_mix 0 plate_decay 24 plate_tone 6300 space_on 0 "
     "delay_on 0 rider_on 1 plosive_on 1 comp_model 1 fet_input 8 fet_attack 290 "
     "fet_release 86 fet_mix 82 fet_ratio 1 sat_drive 5 sat_mix 23 opto_peak 30 "
     "opto_gain 1.2 opto_mix 45 opto_on 1"},
    {"Fennick", "ARTIST-INSPIRED CHAINS", "Dry, tightly compressed lead",
     "input 2 cleanup 118 body -4 air 2 compress 68 de_ess 32 drive 0 space 0 output -1.6 "
     "low_mid_freq 620 low_mid_gain -3.6 presence_freq 3150 presence_gain 2.2 "
     "body_frequency 232 air_frequency 6600 low_mid_q 0.92 makeup 7 ceiling -1.2 "
     "limiter 100 double_mix 0 chorus_mix 0 plate_mix 0 space_on 0 gate_on 0 delay_on 0 "
     "comp_model 1 fet_input 17 fet_attack 170 fet_release 82 fet_ratio 1 opto_peak 65 "
     "opto_mix 82 opto_on 1"},
    {"Velmo", "ARTIST-INSPIRED CHAINS", "Light body / breath and air",
     "input 1 cleanup 128 body -4.3 air 5.5 compress 44 de_ess 36 drive 0 space 0 "
     "output -1.4 low_mid_freq 760 low_mid_gain -4.8 presence_freq 1740 presence_gain 1.7 "
     "body_frequency 330 air_frequency 5100 low_mid_q 0.78 presence_q 1.5 makeup 7.5 "
     "ceiling -1.2 limiter 100 double_mix 0 chorus_mix 0 plate_mix 0 compressor_on 0 "
     "space_on 0 gate_on 0 delay_on 0 opto_peak 88 opto_gain 3 opto_mix 95 opto_on 1"},
    {"Kindra", "ARTIST-INSPIRED CHAINS", "Fast peaks / crisp attack",
     "input 2 cleanup 89 body -2.4 air 4.2 compress 72 de_ess 35 drive 0 space 0 "
     "output -1.8 low_mid_freq 940 low_mid_gain -5.8 presence_freq 4050 presence_gain 3 "
     "body_frequency 410 air_frequency 4900 low_mid_q 0.75 presence_q 1.12 makeup 8 "
     "ceiling -1.2 limiter 100 double_mix 0 chorus_mix 0 plate_mix 0 space_on 0 gate_on 0 "
     "delay_on 0 comp_model 1 fet_input 12 fet_attack 390 fet_release 58 fet_mix 96 "
     "fet_ratio 2"},
    {"Saffel", "ARTIST-INSPIRED CHAINS", "Warm / soft optical leveling",
     "cleanup 73 body 1 air -2.2 compress 42 de_ess 26 drive 0 space 0 output -1.3 "
     "low_mid_freq 720 low_mid_gain -2.1 presence_freq 3100 presence_gain -2.4 "
     "body_frequency 190 air_frequency 6600 makeup 6 ceiling -1.2 limiter 100 "
     "double_mix 0 chorus_mix 0 plate_mix 0 compressor_on 0 space_on 0 gate_on 0 "
     "delay_on 0 sat_drive 6 sat_mix 34 sat_mode 1 sat_on 1 opto_peak 43 opto_mix 83 "
     "opto_on 1"},
    {"Pellow", "ARTIST-INSPIRED CHAINS", "Close / open dynamics",
     "cleanup 68 body 1.9 air 1.3 compress 35 de_ess 23 drive 0 space 0 output -1.5 "
     "low_mid_freq 495 low_mid_gain -3.6 presence_freq 1030 presence_gain -2.1 "
     "body_frequency 174 air_frequency 8300 low_mid_q 1.2 presence_q 1.15 makeup 7.5 "
     "ceiling -1.2 limiter 100 double_mix 0 chorus_mix 0 plate_mix 0 compressor_on 0 "
     "space_on 0 gate_on 0 delay_on 0 opto_peak 15 opto_mix 30 opto_on 1"},
    {"Drusk", "ARTIST-INSPIRED CHAINS", "Dense / clipped texture",
     "input 2.5 cleanup 92 body -2 air 4 compress 76 de_ess 45 drive 0 space 0 "
     "output -2.1 low_mid_freq 515 low_mid_gain -4.5 presence_freq 3600 presence_gain 1.2 "
     "body_frequency 255 air_frequency 5500 low_mid_q 0.82 makeup 5.5 ceiling -1.2 "
     "limiter 100 double_mix 0 chorus_mix 0 plate_mix 0 space_on 0 gate_on 0 delay_on 0 "
     "comp_model 1 fet_input 8 fet_attack 260 fet_release 96 fet_mix 68 fet_ratio 4 "
     "sat_output -4 sat_mix 48 sat_mode 2 sat_on 1"},
    {"Marrick", "ARTIST-INSPIRED CHAINS", "Grainy / open top end",
     "input 1 cleanup 82 body -1.5 air 5.6 compress 40 de_ess 27 drive 0 space 0 "
     "output -1.6 low_mid_freq 615 low_mid_gain -5.1 presence_freq 1560 presence_gain 1.1 "
     "body_frequency 310 air_frequency 4200 low_mid_q 0.92 presence_q 1.6 makeup 7.5 "
     "ceiling -1.2 limiter 100 double_mix 0 chorus_mix 0 plate_mix 0 space_on 0 gate_on 0 "
     "delay_on 0 comp_model 1 fet_input 3 fet_attack 680 fet_release 175 fet_mix 44 "
     "sat_drive 9 sat_output -2 sat_mix 39 sat_on 1"},
};

// Parameters that are not part of a preset are expected as 0, not as their own default. The chain
// test compares the whole vector, so this also fixes what the builder must write at those indexes.
Vector defaultsVector() {
    Vector v{};
    for (uint32_t i = 0; i < kParameterCount; ++i)
        v[i] = isPresetParameter(i) ? parameterInfo(i).def : 0.0f;
    return v;
}

// Lays the change list over the defaults. For row 0, "body -1.3" replaces the default at the index
// found for body and leaves its neighbours alone.
Vector expectedChain(const ChainCase& chain) {
    Vector v = defaultsVector();
    std::istringstream in(chain.changes);
    // A new stream takes the global locale. With a decimal comma, "-1.3" would be read as -1, then
    // ".3" as the next symbol, and the loop would stop at "air", which is no number.
    in.imbue(std::locale::classic());
    std::string symbol;
    float value = 0;
    while (in >> symbol >> value) {
        const int32_t index = findParameter(symbol.c_str());
        // Catches a misspelt symbol, and also a real one that presets do not store, such as a
        // meter.
        EXPECT_TRUE(index >= 0 && isPresetParameter(static_cast<uint32_t>(index))) << symbol;
        // The expectation above records a failure but does not stop the function, so an index of
        // -1 still gets here. Cast to unsigned it would write far outside the array.
        if (index >= 0)
            v[static_cast<uint32_t>(index)] = value;
    }
    // The loop ends both at the end of the text and at a value that does not parse. Only the first
    // should set the end-of-file flag, so a word in place of a number is reported instead of
    // silently dropping the rest of the list.
    EXPECT_TRUE(in.eof()) << chain.name << ": unreadable change list";
    return v;
}

Vector built(uint32_t preset) {
    Vector v;
    // A marker that no row uses: an index the builder forgets to write keeps it and fails the
    // comparison, where a zeroed buffer could hide the gap.
    v.fill(-12345.0f);
    // Has to be an EXPECT, since the fatal ASSERT forms can only be used in functions that return
    // void.
    EXPECT_TRUE(buildFactoryPreset(preset, v.data()));
    return v;
}

}  // namespace

TEST(FactoryPresets, ChainsMatchTheirTables) {
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p) {
        const ChainCase& chain = kChains[p];
        // Adds the chain name to failures raised inside the helpers too, where only a symbol would
        // be printed otherwise.
        SCOPED_TRACE(chain.name);
        EXPECT_STREQ(factoryPresetName(p), chain.name);
        EXPECT_STREQ(factoryPresetGroup(p), chain.group);
        EXPECT_STREQ(factoryPresetDescription(p), chain.description);

        const Vector expected = expectedChain(chain);
        const Vector v = built(p);
        // Exact equality, without the matcher's tolerance: the text and the builder's values must
        // round to the same float.
        for (uint32_t i = 0; i < kParameterCount; ++i)
            EXPECT_EQ(v[i], expected[i]) << parameterInfo(i).symbol;

        // What every chain shares: full limiter, room off, three empty slots.
        EXPECT_EQ(v[kLimiter], 100.0f);
        EXPECT_EQ(v[kCeiling], -1.2f);
        EXPECT_EQ(v[kSpace], 0.0f);
        EXPECT_EQ(v[kSpaceOn], 0.0f);
        for (uint32_t s = 0; s < kStackSlots; ++s)
            EXPECT_EQ(v[stackIndex(s, kSlotType)], 0.0f);
    }
}

TEST(FactoryPresets, OutOfRangeNumberIsRefused) {
    Vector v;
    // The buffer is filled first so that the loop below can show that a refused call writes
    // nothing, not even defaults. The count itself is the first invalid number, which catches an
    // off-by-one in the range check.
    v.fill(7.0f);
    EXPECT_FALSE(buildFactoryPreset(kFactoryPresetCount, v.data()));
    for (float x : v)
        EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(factoryPresetName(kFactoryPresetCount), nullptr);
    EXPECT_EQ(factoryPresetGroup(kFactoryPresetCount), nullptr);
    EXPECT_FALSE(factoryPresetMatches(kFactoryPresetCount, defaultsVector().data()));
}

TEST(FactoryPresets, CurrentChainMatch) {
    // Fresh parameters (all defaults) match no chain.
    const Vector defaults = defaultsVector();
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p)
        EXPECT_FALSE(factoryPresetMatches(p, defaults.data())) << p;

    // Each chain matches itself only, whatever the meters and analyze_vocal read.
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p) {
        // Starts as an exact copy of chain p, so the readings set next are the only differences.
        // They are far beyond the tolerance, and a matcher that compared them would fail even for
        // p == q.
        Vector current = built(p);
        current[kLeftPeak] = -60;
        current[kAnalyzeVocal] = 1;
        current[spectrumIndex(3)] = -90;
        // Comparing each pair also demands that two chains differ somewhere by more than the
        // tolerance. A new chain too close to an existing one fails here.
        for (uint32_t q = 0; q < kFactoryPresetCount; ++q)
            EXPECT_EQ(factoryPresetMatches(q, current.data()), p == q) << p << " vs " << q;
    }

    // Tolerance 0.08 on any one preset parameter, either direction.
    struct Nudge {
        uint32_t index;
        float delta;
        bool stillMatches;
    };
    // Chain 4 has air_frequency 5600, where floats lie about 0.0005 apart, so 0.07 and 0.09 stay
    // clearly on their sides of 0.08 after rounding. Choices get no special treatment:
    // enhance_voice going from 2 to 3 is simply a difference of 1. The drive of slot 2 counts
    // although the slot is empty. NaN compares false with everything, so a matcher that only
    // rejects differences above the tolerance would let it through.
    const Nudge nudges[] = {
        {kAirFrequency, 0.07f, true},
        {kAirFrequency, -0.09f, false},
        {kOutput, -0.07f, true},
        {kOutput, 0.09f, false},
        {kEnhanceVoice, 1.0f, false},
        {kPlateOn, 1.0f, false},
        {stackIndex(2, kSlotDrive), 0.07f, true},
        {stackIndex(2, kSlotDrive), 0.09f, false},
        {kAirDynRange, 0.1f, false},
        {kMix, NAN, false},
    };
    for (const Nudge& n : nudges) {
        // Built afresh for each entry, so that nudges do not add up and exactly one parameter is
        // off.
        Vector current = built(4);
        current[n.index] += n.delta;
        EXPECT_EQ(factoryPresetMatches(4, current.data()), n.stillMatches)
            << parameterInfo(n.index).symbol << " " << n.delta;
    }
}
