// The twelve built-in vocal chains. A factory preset is nothing but a
// parameter value vector (kParameterCount floats in index order); applying it
// is the caller's business (see ValueVector.hpp).
#pragma once

#include <cstdint>

namespace tuvo {

constexpr uint32_t kFactoryPresetCount = 12;
// Presets 0..4 form the first group of the bank, 5..11 the second.
constexpr uint32_t kFactoryDefaultsCount = 5;

extern const char* const kFactoryGroupDefaults;  // "TUVO DEFAULTS"
extern const char* const kFactoryGroupArtist;    // "ARTIST-INSPIRED CHAINS"

// Bank texts by preset number 0..11; nullptr for any other number.
const char* factoryPresetName(uint32_t preset);
const char* factoryPresetGroup(uint32_t preset);
// One-line description; empty for the five chains of the defaults group.
const char* factoryPresetDescription(uint32_t preset);

// Fills all kParameterCount entries of `vector` for preset 0..11: the chain's
// values, the declared defaults for every other preset parameter, 0 at the
// outputs and at analyze_vocal. Allocates nothing. A number outside 0..11
// leaves `vector` untouched and returns false.
bool buildFactoryPreset(uint32_t preset, float* vector);

// Whether the current values (kParameterCount floats, the editor's mirror with
// switches as 0/1 and enhance_voice as a float) count as this preset: every
// preset parameter lies within 0.08 of the preset's entry.
bool factoryPresetMatches(uint32_t preset, const float* current);

}  // namespace tuvo
