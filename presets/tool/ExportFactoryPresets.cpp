// Writes the factory chains as hosts' preset files at build time:
//   tuvo_export_presets lv2 BUNDLE_DIR PLUGIN_URI
//     presets.ttl into the LV2 bundle, and its entries added to the bundle's
//     manifest.ttl (once: a manifest that has them is left as it is);
//   tuvo_export_presets vst3 OUT_DIR CLASS_ID
//     one .vstpreset per chain into OUT_DIR;
//   tuvo_export_presets values PLUGIN_URI
//     for the tests: "PRESET_URI SYMBOL VALUE" for every value of every chain.
#include "FactoryPresets.hpp"
#include "HostPresets.hpp"
#include "Parameters.hpp"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& bytes, std::ios::openmode mode) {
    std::ofstream out(path, std::ios::binary | mode);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        std::fprintf(stderr, "tuvo_export_presets: cannot write %s\n", path.string().c_str());
    return static_cast<bool>(out);
}

int exportLv2(const std::filesystem::path& bundle, const char* uri) {
    if (!writeFile(bundle / "presets.ttl", tuvo::factoryLv2Presets(uri), std::ios::trunc))
        return 1;
    std::ifstream in(bundle / "manifest.ttl", std::ios::binary);
    const std::string manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::fprintf(stderr, "tuvo_export_presets: cannot read the bundle's manifest.ttl\n");
        return 1;
    }
    if (manifest.find("<presets.ttl>") != std::string::npos)
        return 0;
    return writeFile(bundle / "manifest.ttl", tuvo::factoryLv2ManifestEntries(uri), std::ios::app) ? 0 : 1;
}

int exportVst3(const std::filesystem::path& dir, const char* classId) {
    if (std::strlen(classId) != 32) {
        std::fprintf(stderr, "tuvo_export_presets: a class id has 32 hex digits\n");
        return 2;
    }
    std::filesystem::create_directories(dir);
    for (uint32_t p = 0; p < tuvo::kFactoryPresetCount; ++p)
        if (!writeFile(dir / tuvo::factoryVst3PresetName(p), tuvo::factoryVst3Preset(p, classId), std::ios::trunc))
            return 1;
    return 0;
}

int printValues(const char* uri) {
    for (uint32_t p = 0; p < tuvo::kFactoryPresetCount; ++p)
        for (uint32_t i = 0; i < tuvo::kParameterCount; ++i)
            if (tuvo::isPresetParameter(i))
                std::printf("%s %s %.9g\n", tuvo::factoryLv2PresetUri(uri, p).c_str(), tuvo::parameterInfo(i).symbol,
                            static_cast<double>(tuvo::factoryPresetValue(p, i)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "lv2") == 0)
        return exportLv2(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "vst3") == 0)
        return exportVst3(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "values") == 0)
        return printValues(argv[2]);
    std::fprintf(stderr, "usage: tuvo_export_presets lv2 BUNDLE_DIR PLUGIN_URI | vst3 OUT_DIR CLASS_ID | values URI\n");
    return 2;
}
