// tuvo: renders audio files through the vocal chain, as a host would.
//
//   tuvo render [--preset NAME|NUMBER|FILE] [--set SYMBOL=VALUE]... [--analyze] [--block FRAMES]
//               [--report FILE.json] INPUT OUTPUT
//   tuvo analyze INPUT
//   tuvo params
//   tuvo presets
//   tuvo preset export NAME|NUMBER OUT.tuvopreset
//
// Exit codes: 0 success, 1 runtime failure (input, output), 2 usage.
#include "AudioFile.hpp"
#include "Engine.hpp"
#include "FactoryPresets.hpp"
#include "Parameters.hpp"
#include "PresetFile.hpp"
#include "ValueVector.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tuvo {
namespace cli {
namespace {

constexpr int kExitRuntime = 1;
constexpr int kExitUsage = 2;

const char* const kUsage =
    "usage: tuvo render [--preset NAME|NUMBER|FILE] [--set SYMBOL=VALUE]... [--analyze] [--block FRAMES]\n"
    "                   [--report FILE.json] INPUT OUTPUT\n"
    "       tuvo analyze INPUT\n"
    "       tuvo params\n"
    "       tuvo presets\n"
    "       tuvo preset export NAME|NUMBER OUT.tuvopreset\n";

struct UsageError {
    std::string message;
};

int usage(const std::string& message) {
    std::fprintf(stderr, "tuvo: %s (see 'tuvo --help')\n", message.c_str());
    return kExitUsage;
}

int runtimeError(const std::string& message) {
    std::fprintf(stderr, "tuvo: %s\n", message.c_str());
    return kExitRuntime;
}

// Strict float parse: the whole text must be a finite number.
bool parseFinite(const char* text, float& value) {
    if (text == nullptr || *text == '\0')
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 3.4e38)
        return false;
    value = static_cast<float>(v);
    return true;
}

int commandParams() {
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const ParameterInfo& p = parameterInfo(i);
        std::printf("%u\t%s\t%s\t%s\t%.9g\t%.9g\t%.9g\t0x%02x\n", i, p.symbol, p.name, p.unit,
                    static_cast<double>(p.min), static_cast<double>(p.max), static_cast<double>(p.def), p.hints);
    }
    return 0;
}

// A factory chain by number (0..11) or by name (case-insensitive); -1 when none matches.
int32_t findFactoryPreset(const std::string& text) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0')
        return n >= 0 && n < static_cast<long>(kFactoryPresetCount) ? static_cast<int32_t>(n) : -1;
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p) {
        const std::string name = factoryPresetName(p);
        if (name.size() == text.size() &&
            std::equal(name.begin(), name.end(), text.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return static_cast<int32_t>(p);
    }
    return -1;
}

int commandPresets() {
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p)
        std::printf("%u\t%s\t%s\t%s\n", p, factoryPresetGroup(p), factoryPresetName(p),
                    factoryPresetDescription(p) != nullptr ? factoryPresetDescription(p) : "");
    return 0;
}

int commandPresetExport(int argc, char** argv) {
    if (argc != 2)
        return usage("preset export takes NAME|NUMBER and OUT.tuvopreset");
    const int32_t preset = findFactoryPreset(argv[0]);
    if (preset < 0)
        return usage(std::string("unknown factory preset '") + argv[0] + "' (see 'tuvo presets')");
    float vector[kParameterCount];
    buildFactoryPreset(static_cast<uint32_t>(preset), vector);
    const std::filesystem::path out = presetPathFromUtf8(argv[1]);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(out, ec)))
        return runtimeError(std::string("'") + argv[1] + "' already exists; not replacing it");
    if (!writePresetFile(out, vector))
        return runtimeError(std::string("could not save the preset file '") + argv[1] + "'");
    return 0;
}

// Five-second vocal analysis as a host runs it: raise a request, then process
// the start of the file (silence after its end) until progress reads 1 or -1.
float measureVocal(Engine& engine, const AudioData& audio, uint32_t block) {
    engine.setParameterValue(kAnalyzeVocal, 1.0f);
    std::vector<float> l(block), r(block);
    for (int64_t pos = 0;; pos += block) {
        for (uint32_t i = 0; i < block; ++i) {
            const int64_t at = pos + i;
            l[i] = at < audio.frames() ? audio.left[static_cast<size_t>(at)] : 0.0f;
            r[i] = at < audio.frames() ? audio.right[static_cast<size_t>(at)] : 0.0f;
        }
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {l.data(), r.data()};
        engine.run(in, out, block);
        const float progress = engine.getParameterValue(kAnalysisProgress);
        if (progress == 1.0f || progress == -1.0f)
            return progress;
    }
}

// A JSON member "key": value; JSON has no NaN or infinity, so such a value is null.
void printJsonMember(FILE* f, bool first, const char* key, float value) {
    if (std::isfinite(value))
        std::fprintf(f, "%s\"%s\": %.9g", first ? "" : ", ", key, static_cast<double>(value));
    else
        std::fprintf(f, "%s\"%s\": null", first ? "" : ", ", key);
}

void printAnalysis(FILE* f, const Engine& engine) {
    const float progress = engine.getParameterValue(kAnalysisProgress);
    std::fprintf(f, "{\"outcome\": \"%s\", \"progress\": %g, \"suggested\": {",
                 progress == 1.0f ? "ready" : "too little signal", static_cast<double>(progress));
    for (uint32_t k = 0; k < 10; ++k)
        printJsonMember(f, k == 0, parameterInfo(k).symbol, engine.getParameterValue(kSuggestedFirst + k));
    std::fprintf(f, "}}\n");
}

int commandAnalyze(int argc, char** argv) {
    if (argc != 1 || argv[0][0] == '-')
        return usage("analyze takes one INPUT file");
    AudioData audio;
    std::string error;
    std::string warning;
    if (!readAudioFile(argv[0], audio, error, warning))
        return runtimeError(error);
    if (!warning.empty())
        std::fprintf(stderr, "tuvo: warning: %s\n", warning.c_str());
    auto engine = std::make_unique<Engine>(static_cast<double>(audio.sampleRate));
    engine->activate();
    measureVocal(*engine, audio, 512);
    printAnalysis(stdout, *engine);
    return 0;
}

struct RenderOptions {
    bool analyze = false;
    std::string preset;
    std::vector<std::pair<uint32_t, float>> sets;
    uint32_t block = 512;
    std::string report;
    std::string input, output;
};

void parseRender(int argc, char** argv, RenderOptions& o) {
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> std::string {
            if (i + 1 >= argc)
                throw UsageError{std::string(name) + " needs a value"};
            return argv[++i];
        };
        if (arg == "--set") {
            const std::string kv = value("--set");
            const size_t eq = kv.find('=');
            if (eq == std::string::npos)
                throw UsageError{"--set takes SYMBOL=VALUE, got '" + kv + "'"};
            const std::string symbol = kv.substr(0, eq);
            const int32_t index = findParameter(symbol.c_str());
            if (index < 0)
                throw UsageError{"unknown parameter '" + symbol + "' (see 'tuvo params')"};
            if (isOutputParameter(static_cast<uint32_t>(index)))
                throw UsageError{"parameter '" + symbol + "' is an output and cannot be set"};
            float v = 0;
            if (!parseFinite(kv.c_str() + eq + 1, v))
                throw UsageError{"value for '" + symbol + "' is not a finite number: '" + kv.substr(eq + 1) + "'"};
            o.sets.emplace_back(static_cast<uint32_t>(index), v);
        } else if (arg == "--analyze") {
            o.analyze = true;
        } else if (arg == "--preset") {
            o.preset = value("--preset");
        } else if (arg == "--block") {
            const std::string b = value("--block");
            char* end = nullptr;
            const long n = std::strtol(b.c_str(), &end, 10);
            if (b.empty() || *end != '\0' || n < 1 || n > 1048576)
                throw UsageError{"--block takes a frame count from 1 to 1048576, got '" + b + "'"};
            o.block = static_cast<uint32_t>(n);
        } else if (arg == "--report") {
            o.report = value("--report");
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError{"unknown option '" + arg + "'"};
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2)
        throw UsageError{"render needs INPUT and OUTPUT"};
    o.input = positional[0];
    o.output = positional[1];
}

void showProgress(bool enabled, int64_t done, int64_t total, int& lastPercent) {
    if (!enabled || total <= 0)
        return;
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", kWidth - filled, "",
                 percent);
    if (done >= total)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool writeReport(const std::string& path, const Engine& engine, int64_t frames, std::string& error) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(&temp[0]);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "w");
    if (f == nullptr) {
        error = "cannot write report '" + path + "': " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
            std::remove(temp.c_str());
        }
        return false;
    }
    std::fprintf(f, "{\"sample_rate\": %.9g, \"frames\": %lld, \"outputs\": {", engine.sampleRate(),
                 static_cast<long long>(frames));
    bool first = true;
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (!isOutputParameter(i))
            continue;
        printJsonMember(f, first, parameterInfo(i).symbol, engine.getParameterValue(i));
        first = false;
    }
    std::fprintf(f, "}}\n");
    const bool ok = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
    if (std::fclose(f) != 0 || !ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write report '" + path + "': " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int commandRender(int argc, char** argv) {
    RenderOptions o;
    try {
        parseRender(argc, argv, o);
    } catch (const UsageError& e) {
        return usage(e.message);
    }

    // A preset is a vector of values applied as the editor applies it: every
    // preset parameter in index order, before the --set values.
    float vector[kParameterCount];
    bool havePreset = false;
    VectorSource source = VectorSource::FactoryPreset;
    if (!o.preset.empty()) {
        const int32_t factory = findFactoryPreset(o.preset);
        if (factory >= 0) {
            buildFactoryPreset(static_cast<uint32_t>(factory), vector);
        } else {
            std::error_code ec;
            const std::filesystem::path path = presetPathFromUtf8(o.preset);
            if (!std::filesystem::exists(path, ec))
                return usage("unknown preset '" + o.preset + "': not a factory chain (see 'tuvo presets') or a file");
            if (!readPresetFile(path, vector))
                return runtimeError("'" + o.preset + "' is not a valid preset file");
            source = VectorSource::PresetFile;
        }
        havePreset = true;
    }

    AudioData audio;
    std::string error;
    std::string warning;
    if (!readAudioFile(o.input, audio, error, warning))
        return runtimeError(error);
    if (!warning.empty())
        std::fprintf(stderr, "tuvo: warning: %s\n", warning.c_str());

    // Set up as a host does: construct at the file's rate, set values, activate.
    auto engine = std::make_unique<Engine>(static_cast<double>(audio.sampleRate));
    if (havePreset) {
        ParameterEdit edits[kPresetParameterCount];
        const uint32_t count = vectorEdits(vector, source, edits);
        for (uint32_t e = 0; e < count; ++e)
            engine->setParameterValue(edits[e].index, edits[e].value);
    }
    for (const auto& s : o.sets)
        engine->setParameterValue(s.first, s.second);
    engine->activate();

    if (o.analyze) {
        // Measure, then apply the six suggestions (input .. de_ess) as the
        // editor's "Apply Settings" does, and start the render afresh.
        if (measureVocal(*engine, audio, o.block) == 1.0f) {
            for (uint32_t k = kInput; k <= kDeEss; ++k)
                engine->setParameterValue(k, engine->getParameterValue(kSuggestedFirst + k));
        } else {
            std::fprintf(stderr, "tuvo: too little signal for the vocal analysis; rendering without suggestions\n");
        }
        engine->activate();
    }

    const int64_t total = audio.frames();
    const bool progress = isatty(STDERR_FILENO) != 0;
    int lastPercent = -1;
    for (int64_t start = 0; start < total; start += o.block) {
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(o.block, total - start));
        float* out[2] = {audio.left.data() + start, audio.right.data() + start};
        const float* in[2] = {out[0], out[1]};
        engine->run(in, out, n);  // in place, as many hosts do
        showProgress(progress, start + n, total, lastPercent);
    }

    if (!writeAudioFileAtomic(o.output, audio.sampleRate, audio.format, audio.left, audio.right, error))
        return runtimeError(error);
    if (!o.report.empty() && !writeReport(o.report, *engine, total, error))
        return runtimeError(error);
    return 0;
}

}  // namespace
}  // namespace cli
}  // namespace tuvo

int main(int argc, char** argv) {
    using namespace tuvo::cli;
    if (argc < 2)
        return usage("missing command");
    const std::string command = argv[1];
    if (command == "params")
        return argc == 2 ? commandParams() : usage("params takes no arguments");
    if (command == "render")
        return commandRender(argc - 2, argv + 2);
    if (command == "analyze")
        return commandAnalyze(argc - 2, argv + 2);
    if (command == "presets")
        return argc == 2 ? commandPresets() : usage("presets takes no arguments");
    if (command == "preset") {
        if (argc >= 3 && std::string(argv[2]) == "export")
            return commandPresetExport(argc - 3, argv + 3);
        return usage("preset takes 'export NAME|NUMBER OUT.tuvopreset'");
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return usage("unknown command '" + command + "'");
}
