/*
 * Converts the factory chains into the forms that hosts read: single parameter values, a saved
 * state wrapped in a VST3 preset file, and Turtle text for LV2. Each form starts from
 * buildFactoryPreset and passes the preset values through vectorEditValue, so they agree with one
 * another. The LV2 texts refer to each other by URIs built from the plug-in URI and the names, so
 * both must be generated with the same pluginUri.
 */
#include "HostPresets.hpp"

#include "FactoryPresets.hpp"
#include "Parameters.hpp"
#include "ValueVector.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tuvo {
namespace {

// Shortest-form general notation at this precision, whatever the locale.
std::string numberText(double value, int precision) {
    // Ample for the precisions used here: 12 digits with sign, point, leading zeros or exponent
    // stay below 20 characters, so the result needs no error check.
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    return std::string(text, result.ptr);
}

// Lowercases ASCII letters, keeps digits and turns each run of other characters into one hyphen,
// with none at either end: "ARTIST-INSPIRED CHAINS" gives "artist-inspired-chains".
std::string slug(const char* text) {
    std::string out;
    for (const char* c = text; *c != '\0'; ++c) {
        const char lower = (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
        const bool plain = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9');
        if (plain)
            out += lower;
        else if (!out.empty() && out.back() != '-')
            out += '-';
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out;
}

std::string bankUri(const char* pluginUri, const char* group) {
    return std::string(pluginUri) + "#bank-" + slug(group);
}

// A Turtle string literal.
std::string quoted(const char* text) {
    // Only quotes and backslashes are escaped, so the text must be a single line.
    std::string out = "\"";
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out + "\"";
}

// Shifting makes the byte order independent of the machine: 48 in 8 bytes is 0x30 followed by
// seven zeros.
void putLittleEndian(std::string& out, uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k)
        out += static_cast<char>((value >> (8 * k)) & 0xFF);
}

}  // namespace

float factoryPresetValue(uint32_t preset, uint32_t index) {
    float vector[kParameterCount];
    if (!buildFactoryPreset(preset, vector))
        return 0.0f;
    return vectorEditValue(index, vector[index], VectorSource::FactoryPreset);
}

// The number must be below kFactoryPresetCount, since the vector is filled only then.
std::string factoryPresetState(uint32_t preset) {
    float vector[kParameterCount];
    buildFactoryPreset(preset, vector);
    // The explicit length, 24 characters plus the terminator, keeps the NUL that a plain C string
    // would lose; it must change with the text.
    std::string state("__dpf_parameters_begin__", 25);  // with its NUL
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (isOutputParameter(i))
            continue;
        // analyze_vocal is an input outside the chains, so it is still written, as 0.
        const float value = isPresetParameter(i) ? vectorEditValue(i, vector[i], VectorSource::FactoryPreset) : 0.0f;
        const bool integer = (parameterInfo(i).hints & kHintInteger) != 0;
        state += parameterInfo(i).symbol;
        state += '\0';
        // Rounded before the cast, which would truncate 2.9999 to 2.
        state += integer ? std::to_string(static_cast<int>(roundHalfAway(value))) : numberText(value, 12);
        state += '\0';
    }
    state.append("__dpf_parameters_end__", 23);
    state += '\xfe';
    state += '\0';
    return state;
}

std::string factoryVst3Preset(uint32_t preset, const char* classId) {
    // 4 + 4 + 32 + 8 bytes. With a state of 1000 bytes the list starts at 1048 and the file ends
    // at 1076.
    constexpr uint64_t kHeaderSize = 48;  // "VST3", version, 32-digit class id, list offset
    const std::string state = factoryPresetState(preset);
    std::string file = "VST3";
    putLittleEndian(file, 1, 4);
    // Copies exactly 32 characters, so classId must hold at least that many.
    file.append(classId, 32);
    putLittleEndian(file, kHeaderSize + state.size(), 8);
    file += state;
    file += "List";
    putLittleEndian(file, 1, 4);
    file += "Comp";
    putLittleEndian(file, kHeaderSize, 8);
    putLittleEndian(file, state.size(), 8);
    return file;
}

std::string factoryVst3PresetName(uint32_t preset) { return std::string(factoryPresetName(preset)) + ".vstpreset"; }

std::string factoryLv2PresetUri(const char* pluginUri, uint32_t preset) {
    return std::string(pluginUri) + "#preset-" + slug(factoryPresetName(preset));
}

std::string factoryLv2Presets(const char* pluginUri) {
    std::string ttl =
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const char* group : {kFactoryGroupDefaults, kFactoryGroupArtist})
        ttl += "\n<" + bankUri(pluginUri, group) + ">\n    a pset:Bank ;\n    rdfs:label " + quoted(group) + " .\n";
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p) {
        ttl += "\n<" + factoryLv2PresetUri(pluginUri, p) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" +
               std::string(pluginUri) + "> ;\n    rdfs:label " + quoted(factoryPresetName(p)) + " ;\n";
        if (*factoryPresetDescription(p) != '\0')
            ttl += "    rdfs:comment " + quoted(factoryPresetDescription(p)) + " ;\n";
        ttl += "    pset:bank <" + bankUri(pluginUri, factoryPresetGroup(p)) + "> ;\n    lv2:port";
        const char* separator = " ";
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            if (!isPresetParameter(i))
                continue;
            // Nine significant digits are enough to read back the same float.
            std::string value = numberText(factoryPresetValue(p, i), 9);
            // Turtle reads 3 as an integer, so it becomes 3.0; a value with a point or an exponent
            // is already no integer.
            if (value.find_first_of(".e") == std::string::npos)
                value += ".0";  // a decimal, not an integer literal
            ttl += std::string(separator) + "[\n        lv2:symbol \"" + parameterInfo(i).symbol +
                   "\" ;\n        pset:value " + value + "\n    ]";
            separator = " , ";
        }
        ttl += " .\n";
    }
    return ttl;
}

// The lv2: prefix is used but not declared, so this text has to follow a manifest that declares
// it. The result of factoryLv2Presets must be stored as presets.ttl beside that manifest.
std::string factoryLv2ManifestEntries(const char* pluginUri) {
    std::string ttl =
        "\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p)
        ttl += "\n<" + factoryLv2PresetUri(pluginUri, p) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" +
               std::string(pluginUri) + "> ;\n    rdfs:seeAlso <presets.ttl> .\n";
    return ttl;
}

}  // namespace tuvo
