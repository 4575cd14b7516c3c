/*
 * Stores the built-in chains as one constant table, a row per parameter and a column per preset,
 * and expands a column into a full parameter vector on request. buildFactoryPreset lays down the
 * declared defaults and then writes the rows over them; factoryPresetMatches builds the same
 * vector again and compares the current values with it. The texts are looked up by the same preset
 * number that selects the column, so both tables must keep one order. There is no mutable state,
 * so the functions can be called in any order.
 */
#include "FactoryPresets.hpp"

#include "Parameters.hpp"

#include <cmath>

namespace tuvo {

// The header declares both group names extern, which gives these const pointers external linkage.
// HostPresets.cpp also derives the LV2 bank URIs from the text ("TUVO DEFAULTS" becomes
// "tuvo-defaults"), so rewording a name changes the URI of its bank.
const char* const kFactoryGroupDefaults = "TUVO DEFAULTS";
const char* const kFactoryGroupArtist = "ARTIST-INSPIRED CHAINS";

namespace {

// The name is more than a label: HostPresets.cpp forms the VST3 file name and the LV2 preset URI
// from it, so names must stay distinct even after lowercasing and replacing punctuation. A chain
// without a description holds "" and not nullptr, because the LV2 writer reads the first character
// without a null check.
struct PresetText {
    const char* name;
    const char* description;
};

// Indexed by preset number, in the column order of kRows. The first kFactoryDefaultsCount entries
// make up the defaults group, so a chain added to that group has to be inserted before "Fennick"
// here, in every row below, and in both counts. An entry left out would still compile and leave
// null pointers at the end.
constexpr PresetText kTexts[kFactoryPresetCount] = {
    {"Clean Lead", ""},
    {"Close Rap", ""},
    {"Airy Stack", ""},
    {"Warm Take", ""},
    {"Blue Spark", ""},
    {"Fennick", "Dry, tightly compressed lead"},
    {"Velmo", "Light body / breath and air"},
    {"Kindra", "Fast peaks / crisp attack"},
    {"Saffel", "Warm / soft optical leveling"},
    {"Pellow", "Close / open dynamics"},
    {"Drusk", "Dense / clipped texture"},
    {"Marrick", "Grainy / open top end"},
};

// One row per preset parameter that some chain moves away from its default;
// columns in preset order. Parameters without a row keep their declared
// default in every chain, which leaves all three stack slots empty.
struct PresetRow {
    // The position in a vector of kParameterCount floats, used unchecked as a subscript by
    // buildFactoryPreset. In the value array beside it, switches are 0 or 1 and choices are whole
    // numbers; a row with too few values compiles, and its last chains silently get 0.
    uint32_t index;
    float value[kFactoryPresetCount];
};

// clang-format off
constexpr PresetRow kRows[] = {
    //              Clean  Close  Airy   Warm   Blue   Fenn.  Velmo  Kindra Saffel Pellow Drusk  Marrick
    {kInput,         {0,     1,     0,     0,     2,     2,     1,     2,     0,     0,     2.5f,  1}},
    {kCleanup,       {83,    92,    109,   69,    101,   118,   128,   89,    73,    68,    92,    82}},
    {kBody,          {-1.3f, -1.6f, -2.6f, 1,     -2,    -4,    -4.3f, -2.4f, 1,     1.9f,  -2,    -1.5f}},
    {kAir,           {1.8f,  1.2f,  3.4f,  -0.4f, 2.8f,  2,     5.5f,  4.2f,  -2.2f, 1.3f,  4,     5.6f}},
    {kCompress,      {32,    52,    42,    40,    77,    68,    44,    72,    42,    35,    76,    40}},
    {kDeEss,         {29,    36,    43,    26,    37,    32,    36,    35,    26,    23,    45,    27}},
    {kDrive,         {4,     7,     4,     7,     0,     0,     0,     0,     0,     0,     0,     0}},
    {kSpace,         {0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0}},
    {kOutput,        {-1,    -1,    -1,    -1,    -1,    -1.6f, -1.4f, -1.8f, -1.3f, -1.5f, -2.1f, -1.6f}},
    {kLowMidFreq,    {355,   400,   425,   310,   810,   620,   760,   940,   720,   495,   515,   615}},
    {kLowMidGain,    {-2.4f, -2.9f, -3.6f, -1.8f, 2.2f,  -3.6f, -4.8f, -5.8f, -2.1f, -3.6f, -4.5f, -5.1f}},
    {kPresenceFreq,  {2850,  2750,  3350,  2400,  2860,  3150,  1740,  4050,  3100,  1030,  3600,  1560}},
    {kPresenceGain,  {2.4f,  3.7f,  2.9f,  1.7f,  4.6f,  2.2f,  1.7f,  3,     -2.4f, -2.1f, 1.2f,  1.1f}},
    {kBodyFrequency, {215,   215,   215,   215,   220,   232,   330,   410,   190,   174,   255,   310}},
    {kAirFrequency,  {6700,  6000,  5700,  7200,  5600,  6600,  5100,  4900,  6600,  8300,  5500,  4200}},
    {kLowMidQ,       {1.1f,  1.1f,  1.1f,  1.1f,  0.9f,  0.92f, 0.78f, 0.75f, 1.1f,  1.2f,  0.82f, 0.92f}},
    {kPresenceQ,     {1.1f,  1.1f,  1.1f,  1.1f,  0.8f,  1.1f,  1.5f,  1.12f, 1.1f,  1.15f, 1.1f,  1.6f}},
    {kRelease,       {105,   105,   105,   105,   80,    105,   105,   105,   105,   105,   105,   105}},
    {kEssFrequency,  {6500,  6500,  6500,  6500,  6400,  6500,  6500,  6500,  6500,  6500,  6500,  6500}},
    {kRoomDecay,     {45,    45,    45,    45,    40,    45,    45,    45,    45,    45,    45,    45}},
    {kMakeup,        {8.6f,  6.1f,  9,     8.6f,  5.9f,  7,     7.5f,  8,     6,     7.5f,  5.5f,  7.5f}},
    {kCeiling,       {-1.2f, -1.2f, -1.2f, -1.2f, -1.2f, -1.2f, -1.2f, -1.2f, -1.2f, -1.2f, -1.2f, -1.2f}},
    {kLimiter,       {100,   100,   100,   100,   100,   100,   100,   100,   100,   100,   100,   100}},
    {kEnhanceAmount, {0,     0,     8,     0,     0,     0,     0,     0,     0,     0,     0,     0}},
    {kEnhanceVoice,  {0,     0,     0,     0,     2,     0,     0,     0,     0,     0,     0,     0}},
    {kDelayTime,     {85,    85,    180,   85,    85,    168,   168,   168,   168,   168,   168,   168}},
    {kDelayFeedback, {12,    12,    12,    12,    12,    23,    23,    23,    23,    23,    23,    23}},
    {kDelayTone,     {3800,  3800,  3800,  3800,  5900,  3800,  3800,  3800,  3800,  3800,  3800,  3800}},
    {kDelayMix,      {0,     3,     6,     0,     0,     0,     0,     0,     0,     0,     0,     0}},
    {kRiderAmount,   {31,    31,    31,    31,    38,    58,    58,    58,    58,    58,    58,    58}},
    {kRiderTarget,   {-23,   -23,   -23,   -23,   -23,   -21,   -21,   -21,   -21,   -21,   -21,   -21}},
    {kRiderSpeed,    {300,   300,   300,   300,   170,   300,   300,   300,   300,   300,   300,   300}},
    {kPlosiveAmount, {32,    32,    32,    32,    32,    62,    62,    62,    62,    62,    62,    62}},
    {kDoubleMix,     {0,     0,     15,    0,     0,     0,     0,     0,     0,     0,     0,     0}},
    {kDoubleTime,    {23,    23,    23,    23,    20,    23,    23,    23,    23,    23,    23,    23}},
    {kChorusMix,     {23,    23,    23,    23,    0,     0,     0,     0,     0,     0,     0,     0}},
    {kStereoWidth,   {138,   138,   138,   138,   118,   138,   138,   138,   138,   138,   138,   138}},
    {kPlateMix,      {3,     0,     11,    7,     0,     0,     0,     0,     0,     0,     0,     0}},
    {kPlateDecay,    {24,    24,    42,    24,    24,    58,    58,    58,    58,    58,    58,    58}},
    {kPlateTone,     {5900,  5900,  5900,  5900,  6300,  5900,  5900,  5900,  5900,  5900,  5900,  5900}},
    {kCompressorOn,  {1,     1,     1,     1,     1,     1,     0,     1,     0,     0,     1,     1}},
    {kSpaceOn,       {0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     0}},
    {kGateOn,        {1,     1,     1,     1,     1,     0,     0,     0,     0,     0,     0,     0}},
    {kDelayOn,       {0,     1,     1,     0,     0,     0,     0,     0,     0,     0,     0,     0}},
    {kRiderOn,       {0,     1,     0,     0,     1,     0,     0,     0,     0,     0,     0,     0}},
    {kPlosiveOn,     {0,     1,     0,     0,     1,     0,     0,     0,     0,     0,     0,     0}},
    {kDoublerOn,     {0,     0,     1,     0,     0,     0,     0,     0,     0,     0,     0,     0}},
    {kPlateOn,       {1,     0,     1,     1,     0,     0,     0,     0,     0,     0,     0,     0}},
    {kCompModel,     {1,     1,     1,     1,     1,     1,     0,     1,     0,     0,     1,     1}},
    {kFetInput,      {6,     10,    6,     5,     8,     17,    6,     12,    6,     6,     8,     3}},
    {kFetAttack,     {415,   190,   415,   415,   290,   170,   250,   390,   250,   250,   260,   680}},
    {kFetRelease,    {104,   78,    125,   154,   86,    82,    110,   58,    110,   110,   96,    175}},
    {kFetMix,        {72,    83,    66,    55,    82,    100,   100,   96,    100,   100,   68,    44}},
    {kFetRatio,      {0,     1,     0,     0,     1,     1,     0,     2,     0,     0,     4,     0}},
    {kSatDrive,      {4,     7,     3,     9,     5,     12,    12,    12,    6,     12,    12,    9}},
    {kSatOutput,     {0,     0,     0,     0,     0,     0,     0,     0,     0,     0,     -4,    -2}},
    {kSatMix,        {23,    23,    23,    38,    23,    70,    70,    70,    34,    70,    48,    39}},
    {kSatMode,       {0,     1,     0,     1,     0,     0,     0,     0,     1,     0,     2,     0}},
    {kSatOn,         {1,     1,     1,     1,     0,     0,     0,     0,     1,     0,     1,     1}},
    {kOptoPeak,      {28,    27,    36,    46,    30,    65,    88,    55,    43,    15,    55,    55}},
    {kOptoGain,      {1.2f,  1.2f,  1.2f,  1.2f,  1.2f,  2,     3,     2,     2,     2,     2,     2}},
    {kOptoMix,       {54,    54,    54,    68,    45,    82,    95,    100,   83,    30,    100,   100}},
    {kOptoOn,        {1,     1,     1,     1,     1,     1,     1,     0,     1,     1,     0,     0}},
};
// clang-format on

// The bank highlights a chain while every preset parameter is closer than
// this to the chain's value.
constexpr float kMatchTolerance = 0.08f;

}  // namespace

// The pointer refers to constant text that lives as long as the program, so callers neither copy
// nor free it.
const char* factoryPresetName(uint32_t preset) { return preset < kFactoryPresetCount ? kTexts[preset].name : nullptr; }

const char* factoryPresetGroup(uint32_t preset) {
    if (preset >= kFactoryPresetCount)
        return nullptr;
    // The group follows from the number alone: preset 4, "Blue Spark", is the last of the
    // defaults, and preset 5, "Fennick", the first of the second group.
    return preset < kFactoryDefaultsCount ? kFactoryGroupDefaults : kFactoryGroupArtist;
}

const char* factoryPresetDescription(uint32_t preset) {
    return preset < kFactoryPresetCount ? kTexts[preset].description : nullptr;
}

bool buildFactoryPreset(uint32_t preset, float* vector) {
    // Tested before anything is written, so a caller's vector keeps its contents when the number
    // is refused.
    if (preset >= kFactoryPresetCount)
        return false;
    // The first pass gives every entry a value, so a caller may hand over uninitialised memory.
    // Entries that are not preset parameters get 0 rather than their declared default.
    for (uint32_t i = 0; i < kParameterCount; ++i)
        vector[i] = isPresetParameter(i) ? parameterInfo(i).def : 0.0f;
    // The second pass must follow the first, or the defaults would overwrite the chain. For preset
    // 2, "Airy Stack", it takes the third value of each row: kDelayTime becomes 180, kDelayMix 6
    // and kDelayOn 1. Should two rows name the same index, the later one wins.
    for (const PresetRow& row : kRows)
        vector[row.index] = row.value[preset];
    return true;
}

// At most one chain can match at a time: the kLowMidFreq values of the twelve columns all differ,
// the closest two being 620 and 615, far more than the tolerance.
bool factoryPresetMatches(uint32_t preset, const float* current) {
    // Stays unset until buildFactoryPreset succeeds, and a refused number returns before it is
    // read. It lives on the stack, so a comparison allocates nothing.
    float chain[kParameterCount];
    if (!buildFactoryPreset(preset, chain))
        return false;
    // The first difference ends the search. The tolerance is absolute and the same for every unit:
    // against a chain value of 1.8, a current 1.85 matches and 1.9 does not, while a frequency
    // must agree within 0.08 Hz and a switch in the other position is always a mismatch. Outputs
    // and analyze_vocal are skipped, so their values cannot clear the highlight.
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        // Written as "not below" so that a NaN in the mirror never matches.
        if (isPresetParameter(i) && !(std::fabs(current[i] - chain[i]) < kMatchTolerance))
            return false;
    }
    return true;
}

}  // namespace tuvo
