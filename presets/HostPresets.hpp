// The factory chains as hosts' own preset files, so that they appear in a
// host's preset browser: LV2 presets (Turtle, grouped in two banks) and VST3
// preset files. Each carries, for every preset parameter, the value the
// editor's Preset Bank sends for that chain (factoryPresetValue). The
// plug-in declares no programs and its saved state is unchanged.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

// The value the Preset Bank applies to preset parameter `index` for factory
// preset 0..11 (its vector entry in stored form, see ValueVector.hpp).
float factoryPresetValue(uint32_t preset, uint32_t index);

// The plug-in's saved state with this chain's values: the framework's text of
// symbol/value pairs for every input parameter in index order (integers as
// "%d", others as "%.12g", analyze_vocal 0), as hosts store it.
std::string factoryPresetState(uint32_t preset);

// A VST3 preset file ("VST3", version 1, the class id as 32 hex digits, the
// chunk list's offset; the state as its one "Comp" chunk; the chunk list).
std::string factoryVst3Preset(uint32_t preset, const char* classId);
// Its file name: the chain's name and ".vstpreset".
std::string factoryVst3PresetName(uint32_t preset);

// LV2: the presets and their two banks as one Turtle file (presets.ttl), and
// the manifest's entries that point hosts to it.
std::string factoryLv2Presets(const char* pluginUri);
std::string factoryLv2ManifestEntries(const char* pluginUri);
// URI of one chain's LV2 preset: the plug-in's URI, "#preset-" and the name in
// lower case with each other character a '-' ("#preset-clean-lead").
std::string factoryLv2PresetUri(const char* pluginUri, uint32_t preset);

}  // namespace tuvo
