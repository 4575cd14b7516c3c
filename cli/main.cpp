// tuvo: renders audio files through the vocal chain, as a host would.
//
//   tuvo render [--preset NAME|NUMBER|FILE] [--set SYMBOL=VALUE]... [--analyze] [--block FRAMES]
//               [--format NAME] [--bits 16|24|32|float] [--dither] [--tail SECONDS|auto]
//               [--report FILE.json] INPUT OUTPUT
//   tuvo analyze INPUT
//   tuvo params
//   tuvo presets
//   tuvo preset export NAME|NUMBER OUT.tuvopreset
//
// Exit codes: 0 success, 1 runtime failure (input, output), 2 usage, 128 + N
// ended by signal N.
#include "AudioFile.hpp"
#include "AudioWriter.hpp"
#include "Engine.hpp"
#include "FactoryPresets.hpp"
#include "OutputFile.hpp"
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
    "                   [--format NAME] [--bits 16|24|32|float] [--dither] [--tail SECONDS|auto]\n"
    "                   [--report FILE.json] INPUT OUTPUT\n"
    "       tuvo analyze INPUT\n"
    "       tuvo params\n"
    "       tuvo presets\n"
    "       tuvo preset export NAME|NUMBER OUT.tuvopreset\n"
    "\n"
    "INPUT and OUTPUT may be '-' (standard input and output). The output format comes\n"
    "from OUTPUT's extension or --format (wav, flac, aiff, aif, w64, rf64, caf, ogg,\n"
    "opus, mp3; WAV for '-'); the input's sample format is kept where the format\n"
    "holds it, else FLAC gets 24 bits and the others float.\n";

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

// Input frames for the analysis and the render. While `keep` is on, what is
// read is kept and given again after `rewind`, so a stream is read once.
class FrameSource {
public:
    explicit FrameSource(AudioReader& reader) : reader_(reader) {}
    void keep(bool on) { keep_ = on; }
    void rewind() { pos_ = 0; }

    // Up to `frames` frames; fewer only at the end of the input.
    uint32_t read(float* left, float* right, uint32_t frames) {
        uint32_t done = 0;
        for (; done < frames && pos_ < keptLeft_.size(); ++done, ++pos_) {
            left[done] = keptLeft_[pos_];
            right[done] = keptRight_[pos_];
        }
        if (done == frames)
            return done;
        if (!keep_ && !keptLeft_.empty()) {
            std::vector<float>().swap(keptLeft_);
            std::vector<float>().swap(keptRight_);
            pos_ = 0;
        }
        const uint32_t got = reader_.read(left + done, right + done, frames - done);
        if (keep_) {
            keptLeft_.insert(keptLeft_.end(), left + done, left + done + got);
            keptRight_.insert(keptRight_.end(), right + done, right + done + got);
            pos_ = keptLeft_.size();
        }
        return done + got;
    }

private:
    AudioReader& reader_;
    bool keep_ = false;
    size_t pos_ = 0;
    std::vector<float> keptLeft_, keptRight_;
};

// Five-second vocal analysis as a host runs it: raise a request, then process
// the start of the input (silence after its end) until progress reads 1 or -1.
float measureVocal(Engine& engine, FrameSource& source, uint32_t block) {
    engine.setParameterValue(kAnalyzeVocal, 1.0f);
    std::vector<float> l(block), r(block);
    for (;;) {
        const uint32_t got = source.read(l.data(), r.data(), block);
        std::fill(l.begin() + got, l.end(), 0.0f);
        std::fill(r.begin() + got, r.end(), 0.0f);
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

// Opens INPUT and reads its first frame, so a file with no audio fails before
// anything is written.
bool openInput(const std::string& path, AudioReader& reader, FrameSource& source, std::string& error) {
    if (!reader.open(path, error))
        return false;
    float l = 0, r = 0;
    source.keep(true);
    const uint32_t got = source.read(&l, &r, 1);
    source.keep(false);
    source.rewind();
    if (got == 0) {
        error = (path == "-" ? std::string("standard input") : "input '" + path + "'") + " holds no audio";
        return false;
    }
    return true;
}

void warnShortfall(const AudioReader& reader) {
    const std::string warning = reader.shortfall();
    if (!warning.empty())
        std::fprintf(stderr, "tuvo: warning: %s\n", warning.c_str());
}

int commandAnalyze(int argc, char** argv) {
    if (argc != 1 || (argv[0][0] == '-' && argv[0][1] != '\0'))
        return usage("analyze takes one INPUT file");
    AudioReader reader;
    FrameSource source(reader);
    std::string error;
    if (!openInput(argv[0], reader, source, error))
        return runtimeError(error);
    auto engine = std::make_unique<Engine>(static_cast<double>(reader.sampleRate()));
    engine->activate();
    measureVocal(*engine, source, 512);
    warnShortfall(reader);
    printAnalysis(stdout, *engine);
    return 0;
}

struct RenderOptions {
    bool analyze = false;
    std::string preset;
    std::vector<std::pair<uint32_t, float>> sets;
    uint32_t block = 512;
    std::string report;
    std::string format;  // container name; empty: OUTPUT's extension
    int bits = -1;       // 16, 24, 32, 0 for float; -1: the input's
    bool dither = false;
    double tailSeconds = 0;  // silence fed after the input
    bool tailAuto = false;
    std::string input, output;
};

constexpr double kMaxTailSeconds = 3600.0;
constexpr double kAutoTailSeconds = 30.0;  // --tail auto: at most this much
constexpr double kAutoTailQuiet = 0.5;     // ... until this long below the floor
constexpr float kAutoTailFloor = 3.16227766e-5f;  // -90 dBFS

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
        } else if (arg == "--format") {
            o.format = value("--format");
            if (containerForName(o.format) == 0)
                throw UsageError{"unknown format '" + o.format + "' (" + containerNames() + ")"};
        } else if (arg == "--bits") {
            const std::string b = value("--bits");
            if (b != "16" && b != "24" && b != "32" && b != "float")
                throw UsageError{"--bits takes 16, 24, 32 or float, got '" + b + "'"};
            o.bits = b == "float" ? 0 : std::atoi(b.c_str());
        } else if (arg == "--dither") {
            o.dither = true;
        } else if (arg == "--tail") {
            const std::string t = value("--tail");
            float seconds = 0;
            o.tailAuto = t == "auto";
            if (!o.tailAuto && (!parseFinite(t.c_str(), seconds) || seconds < 0 || seconds > kMaxTailSeconds))
                throw UsageError{"--tail takes 'auto' or seconds from 0 to 3600, got '" + t + "'"};
            o.tailSeconds = seconds;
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
    const int percent = static_cast<int>(std::min<int64_t>(done, total) * 100 / total);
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

// What the render did besides the audio, for stderr and the report.
struct RenderSummary {
    int64_t frames = 0;
    int64_t clipped = 0;
    float peak = 0.0f;
    bool analyzed = false;
    bool analysisReady = false;
    float applied[kDeEss + 1] = {};
    bool fromSet[kDeEss + 1] = {};
};

bool writeReport(OutputFile& file, const Engine& engine, const RenderSummary& s, std::string& error) {
    const int fd = dup(file.fd());
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "w");
    if (f == nullptr) {
        if (fd >= 0)
            close(fd);
        error = std::string("cannot write the report: ") + std::strerror(errno);
        return false;
    }
    std::fprintf(f, "{\"sample_rate\": %.9g, \"frames\": %lld, \"clipped_samples\": %lld, ", engine.sampleRate(),
                 static_cast<long long>(s.frames), static_cast<long long>(s.clipped));
    printJsonMember(f, true, "peak_dbfs", 20.0f * std::log10(std::max(s.peak, 1e-10f)));
    if (s.analyzed) {
        std::fprintf(f, ", \"analysis\": {\"outcome\": \"%s\", \"applied\": {",
                     s.analysisReady ? "ready" : "too little signal");
        for (uint32_t k = kInput; s.analysisReady && k <= kDeEss; ++k)
            printJsonMember(f, k == kInput, parameterInfo(k).symbol, s.applied[k]);
        std::fprintf(f, "}, \"from_set\": [");
        bool first = true;
        for (uint32_t k = kInput; s.analysisReady && k <= kDeEss; ++k)
            if (s.fromSet[k]) {
                std::fprintf(f, "%s\"%s\"", first ? "" : ", ", parameterInfo(k).symbol);
                first = false;
            }
        std::fprintf(f, "]}");
    }
    std::fprintf(f, ", \"outputs\": {");
    bool first = true;
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (!isOutputParameter(i))
            continue;
        printJsonMember(f, first, parameterInfo(i).symbol, engine.getParameterValue(i));
        first = false;
    }
    std::fprintf(f, "}}\n");
    if (std::fclose(f) != 0) {
        error = std::string("error writing the report: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Measures, then applies the six suggestions (input .. de_ess) as the editor's
// "Apply Settings" does, except those the user set; restarts the chain.
void applyAnalysis(Engine& engine, FrameSource& source, const RenderOptions& o, RenderSummary& s) {
    s.analyzed = true;
    source.keep(true);
    s.analysisReady = measureVocal(engine, source, o.block) == 1.0f;
    source.keep(false);
    source.rewind();
    if (!s.analysisReady) {
        std::fprintf(stderr, "tuvo: too little signal for the vocal analysis; rendering without suggestions\n");
        engine.activate();
        return;
    }
    for (const auto& set : o.sets)
        if (set.first <= kDeEss)
            s.fromSet[set.first] = true;
    std::string line;
    for (uint32_t k = kInput; k <= kDeEss; ++k) {
        if (!s.fromSet[k])
            engine.setParameterValue(k, engine.getParameterValue(kSuggestedFirst + k));
        s.applied[k] = engine.getParameterValue(k);
        char text[64];
        std::snprintf(text, sizeof(text), " %s=%g%s", parameterInfo(k).symbol, static_cast<double>(s.applied[k]),
                      s.fromSet[k] ? " (--set)" : "");
        line += text;
    }
    std::fprintf(stderr, "tuvo: analysis applied:%s\n", line.c_str());
    engine.activate();
}

// Streams the input through the chain into the writer, in blocks of
// `o.block` frames whatever the I/O chunk, then the tail.
bool renderStream(Engine& engine, FrameSource& source, AudioWriter& writer, const RenderOptions& o, int64_t expected,
                  RenderSummary& s, std::string& error) {
    const uint32_t chunk = o.block * std::max<uint32_t>(1, 16384 / o.block);
    std::vector<float> l(chunk), r(chunk);
    const double rate = engine.sampleRate();
    const int64_t fixedTail = o.tailAuto ? 0 : static_cast<int64_t>(std::llround(o.tailSeconds * rate));
    const int64_t maxTail = o.tailAuto ? static_cast<int64_t>(std::llround(kAutoTailSeconds * rate)) : fixedTail;
    const int64_t quietNeeded = static_cast<int64_t>(std::llround(kAutoTailQuiet * rate));
    const bool progress = isatty(STDERR_FILENO) != 0;
    const int64_t total = expected < 0 ? -1 : expected + fixedTail;
    int lastPercent = -1;
    int64_t quiet = 0;  // frames since the output was last at or above the floor
    int64_t tail = 0;
    for (bool input = true;;) {
        uint32_t n = 0;
        if (input) {
            n = source.read(l.data(), r.data(), chunk);
            input = n > 0;
        }
        if (!input) {
            if (tail >= maxTail || (o.tailAuto && quiet >= quietNeeded))
                break;
            n = static_cast<uint32_t>(std::min<int64_t>(chunk, maxTail - tail));
            std::fill(l.begin(), l.begin() + n, 0.0f);
            std::fill(r.begin(), r.begin() + n, 0.0f);
        }
        for (uint32_t start = 0; start < n; start += o.block) {
            float* out[2] = {l.data() + start, r.data() + start};
            const float* in[2] = {out[0], out[1]};
            engine.run(in, out, std::min(o.block, n - start));  // in place, as many hosts do
        }
        uint32_t keep = n;
        if (o.tailAuto) {
            for (uint32_t i = 0; i < n; ++i) {
                quiet = std::fabs(l[i]) < kAutoTailFloor && std::fabs(r[i]) < kAutoTailFloor ? quiet + 1 : 0;
                if (!input && quiet >= quietNeeded) {
                    keep = i + 1;  // the tail ends once it stayed quiet long enough
                    break;
                }
            }
        }
        if (!input)
            tail += keep;
        if (!writer.write(l.data(), r.data(), keep, error))
            return false;
        s.frames += keep;
        showProgress(progress, s.frames, total, lastPercent);
    }
    if (progress && lastPercent >= 0 && lastPercent < 100)
        std::fputc('\n', stderr);
    return true;
}

int commandRender(int argc, char** argv) {
    RenderOptions o;
    try {
        parseRender(argc, argv, o);
    } catch (const UsageError& e) {
        return usage(e.message);
    }
    std::string error;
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

    // Every path is checked before anything is rendered or written. The
    // format comes from --format, else OUTPUT's extension; standard output, a
    // pipe or a device named without one gets WAV.
    OutputFile output, report;
    const bool resolved = output.resolve(o.output, "output", false, error);
    int container = !o.format.empty() ? containerForName(o.format) : containerForPath(o.output);
    const size_t slash = o.output.find_last_of('/');
    const bool extension = o.output.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
    if (container == 0 && !extension && (!resolved || output.streaming() || o.output == "-")) {
        if (!resolved)
            return runtimeError(error);
        container = containerForName("wav");
    }
    if (container == 0)
        return usage("cannot tell the format from the name '" + o.output + "'; use a known extension (" +
                     containerNames() + ") or --format");
    if (outputFormat(container, o.bits, 0, error) == 0)
        return usage(error);
    if (!resolved)
        return runtimeError(error);
    if (!o.report.empty() && !report.resolve(o.report, "report", true, error))
        return runtimeError(error);
    FileId inputId;
    const bool haveInputId = inputFileId(o.input, inputId);
    if (haveInputId && inputId == output.id())
        return runtimeError("OUTPUT is INPUT; name another file for the output");
    if (!o.report.empty() && ((haveInputId && inputId == report.id()) || output.id() == report.id()))
        return runtimeError("the report would replace " + std::string(inputId == report.id() ? "INPUT" : "OUTPUT") +
                            "; name another file for it");
    if (output.streaming() && !containerStreams(container))
        return runtimeError(containerTitle(container) + " cannot be written to a pipe or a device (its header is "
                            "completed at the end); use WAV or FLAC there, or a file name");

    AudioReader reader;
    FrameSource frames(reader);
    if (!openInput(o.input, reader, frames, error))
        return runtimeError(error);
    const int format = outputFormat(container, o.bits, reader.format(), error);
    const std::string rateProblem = rateError(container, reader.sampleRate());
    if (!rateProblem.empty())
        return runtimeError(rateProblem);

    // Set up as a host does: construct at the file's rate, set values, activate.
    auto engine = std::make_unique<Engine>(static_cast<double>(reader.sampleRate()));
    if (havePreset) {
        ParameterEdit edits[kPresetParameterCount];
        const uint32_t count = vectorEdits(vector, source, edits);
        for (uint32_t e = 0; e < count; ++e)
            engine->setParameterValue(edits[e].index, edits[e].value);
    }
    for (const auto& s : o.sets)
        engine->setParameterValue(s.first, s.second);
    engine->activate();

    RenderSummary summary;
    if (o.analyze)
        applyAnalysis(*engine, frames, o, summary);

    const std::string outputName = o.output == "-" ? "standard output" : "output '" + o.output + "'";
    AudioWriter writer;
    if (!output.open(error) ||
        !writer.open(output.fd(), output.streaming(), format, reader.sampleRate(), o.dither, outputName, error) ||
        !renderStream(*engine, frames, writer, o, reader.expectedFrames(), summary, error) || !writer.close(error))
        return runtimeError(error);
    summary.clipped = writer.clipped();
    summary.peak = writer.peak();
    warnShortfall(reader);
    if (summary.clipped > 0)
        std::fprintf(stderr, "tuvo: clipped %lld samples; peak %+.1f dBFS\n", static_cast<long long>(summary.clipped),
                     20.0 * std::log10(static_cast<double>(summary.peak)));

    // All or nothing: the report is complete before the audio takes its place.
    if (!o.report.empty() && (!report.open(error) || !writeReport(report, *engine, summary, error)))
        return runtimeError(error);
    if (!output.commit(error))
        return runtimeError(error);
    if (!o.report.empty() && !report.commit(error))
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
    try {
        if (command == "params")
            return argc == 2 ? commandParams() : usage("params takes no arguments");
        if (command == "render") {
            installSignalCleanup();
            return commandRender(argc - 2, argv + 2);
        }
        if (command == "analyze")
            return commandAnalyze(argc - 2, argv + 2);
        if (command == "presets")
            return argc == 2 ? commandPresets() : usage("presets takes no arguments");
        if (command == "preset") {
            if (argc >= 3 && std::string(argv[2]) == "export")
                return commandPresetExport(argc - 3, argv + 3);
            return usage("preset takes 'export NAME|NUMBER OUT.tuvopreset'");
        }
    } catch (const std::bad_alloc&) {
        removeTemporaries();
        return runtimeError("out of memory");
    } catch (const std::exception& e) {
        removeTemporaries();
        return runtimeError(e.what());
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return usage("unknown command '" + command + "'");
}
