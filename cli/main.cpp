// tuvo: renders audio files through the vocal chain, as a host would.
//
//   tuvo render [--preset NAME|NUMBER|FILE] [--set SYMBOL=VALUE]... [--analyze] [--block FRAMES]
//               [--format NAME] [--bits 16|24|32|float] [--dither] [--tail SECONDS|auto]
//               [--quality 0..10] [--rate HZ] [--channels 1|2] [--oversample 2|4]
//               [--report FILE.json] [--loudness LUFS [--true-peak DBTP] [--strict]] INPUT OUTPUT
//   tuvo render [OPTIONS] INPUT... --out-dir DIR [--suffix TEXT] [--jobs N] [--skip-existing]
//   tuvo analyze INPUT
//   tuvo params [--json]
//   tuvo presets [--json]
//   tuvo preset show NAME|NUMBER|FILE [--json]
//   tuvo preset export NAME|NUMBER OUT.tuvopreset
//   tuvo help [COMMAND], tuvo COMMAND --help, tuvo --version
//
// Exit codes: 0 success, 1 runtime failure (input, output), 2 usage, 128 + N
// ended by signal N.
#include "AudioFile.hpp"
#include "AudioWriter.hpp"
#include "BatchRender.hpp"
#include "Engine.hpp"
#include "FactoryPresets.hpp"
#include "FastMath.hpp"
#include "FrameSpool.hpp"
#include "OutputFile.hpp"
#include "Parameters.hpp"
#include "PresetFile.hpp"
#include "Progress.hpp"
#include "RenderMeter.hpp"
#include "Resampler.hpp"
#include "TruePeakLimiter.hpp"
#include "ValueVector.hpp"

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tuvo {
namespace cli {
namespace {

constexpr int kExitRuntime = 1;
constexpr int kExitUsage = 2;

// Help: the synopsis of every command, then each command's page.
const char* const kUsage =
    "usage: tuvo render [OPTIONS] INPUT OUTPUT    render a file through the vocal chain\n"
    "       tuvo render [OPTIONS] INPUT... --out-dir DIR\n"
    "       tuvo analyze INPUT                    suggest the six macro settings for a take\n"
    "       tuvo params [--json]                  list the parameters --set takes\n"
    "       tuvo presets [--json]                 list the factory chains\n"
    "       tuvo preset show NAME|NUMBER|FILE [--json]\n"
    "       tuvo preset export NAME|NUMBER OUT.tuvopreset\n"
    "       tuvo help [COMMAND]                   this text, or a command's options\n"
    "       tuvo --version\n"
    "\n"
    "Options take their value as '--block 256' or '--block=256'; '--' ends the\n"
    "options. Exit codes: 0 success, 1 failure (input, output, preset file),\n"
    "2 wrong usage, 128+N ended by signal N.\n";

struct CommandHelp {
    const char* command;
    const char* text;
};

const CommandHelp kCommandHelp[] = {
    {"render",
     "usage: tuvo render [OPTIONS] INPUT OUTPUT\n"
     "       tuvo render [OPTIONS] INPUT... --out-dir DIR [--suffix TEXT] [--jobs N]\n"
     "\n"
     "Renders INPUT through the chain into OUTPUT, as a host plays the file.\n"
     "INPUT and OUTPUT may be '-' (standard input and output). The output format\n"
     "comes from OUTPUT's extension or --format (wav, flac, aiff, aif, w64, rf64,\n"
     "caf, ogg, opus, mp3; WAV for '-'); the input's sample format is kept where\n"
     "the format holds it, else FLAC gets 24 bits, an 8-bit, u-law or A-law input\n"
     "16 bits, and the others float.\n"
     "\n"
     "  --preset NAME|NUMBER|FILE  start from a factory chain or a .tuvopreset file\n"
     "  --set SYMBOL=VALUE         set a parameter after the preset (repeatable);\n"
     "                             VALUE is a number, a choice's label or on/off\n"
     "                             (see 'tuvo params')\n"
     "  --analyze                  measure the first five seconds and apply the\n"
     "                             suggested settings (an explicit --set wins)\n"
     "  --block FRAMES             frames per processing block, 1 to 1048576 (512)\n"
     "  --format NAME              output container, whatever OUTPUT's extension\n"
     "  --bits 16|24|32|float      output sample format\n"
     "  --dither                   TPDF dither when reducing to 16 or 24 bits\n"
     "  --quality 0..10            MP3, Opus or Vorbis encoder quality, 0 smallest\n"
     "                             file to 10 best sound (the encoder's default)\n"
     "  --rate HZ                  the output's sample rate, 8000 to 384000: the\n"
     "                             input is resampled before the chain (libsoxr,\n"
     "                             high quality), which runs at this rate. Without\n"
     "                             it, a format that holds only some rates (Opus:\n"
     "                             8, 12, 16, 24, 48 kHz; MP3: up to 48 kHz) gets\n"
     "                             the nearest above the input's, said on stderr\n"
     "  --channels 1|2             2 (stereo) or 1: mono, the mean of the chain's\n"
     "                             two channels after processing (--loudness and\n"
     "                             --report measure the mono file)\n"
     "  --oversample 2|4           run the chain at 2 or 4 times the input's rate,\n"
     "                             resampled up before it and down after it: the\n"
     "                             saturation and the other nonlinear stages alias\n"
     "                             far less, for about 2 or 4 times the time\n"
     "  --tail SECONDS|auto        render silence after the input (auto: until the\n"
     "                             output stays below -90 dBFS, at most 30 s)\n"
     "  --report FILE.json         write what describes the render as JSON (below)\n"
     "  --loudness LUFS            bring the output to this integrated loudness, -70\n"
     "                             to 0: podcast -16, streaming -14, broadcast -23;\n"
     "                             a gain after the chain, then a true-peak limiter\n"
     "                             where the gain would cross the ceiling (the chain\n"
     "                             renders once into a temporary file in $TMPDIR,\n"
     "                             16 bytes a frame; the gain is corrected over it)\n"
     "  --true-peak DBTP           the ceiling of the true peak, -20 to 0 (-1); the\n"
     "                             limiter holds 4x oversampled peaks 0.1 dB under it\n"
     "  --strict                   a file short of the target (silent, too faint to\n"
     "                             measure, or out of reach under the ceiling) fails\n"
     "                             and leaves nothing, instead of being written\n"
     "\n"
     "The report holds the sample rate, frames, the samples clamped to full scale\n"
     "on writing, the written peak and the peak before that clamp; for \"input\"\n"
     "(as the chain reads it: a mono file as two channels) and \"output\" (as\n"
     "written: clamped to full scale in integer formats) the integrated loudness\n"
     "(LUFS), loudness range (LU) and short-term maximum (LUFS) after EBU R128\n"
     "(0.1 LU histograms), and per channel the sample peak (dBFS), true peak\n"
     "(dBTP) and clipped samples (|x| >= 1; for an integer input, both rails:\n"
     "+32767 and -32768 in 16 bits); \"gain_reduction\": the maximum and\n"
     "mean (dB) of each reduction meter over every block; \"loudness\" with\n"
     "--loudness; \"analysis\" with --analyze; \"outputs\": every meter as read\n"
     "after the last block, as the plug-in shows them. A figure with no value\n"
     "(the loudness or a peak of silence) is null. \"loudness\" holds the target,\n"
     "the ceiling, the render's loudness and true peak before the gain, the gain,\n"
     "the correcting passes, \"limiter\" (its threshold, maximum and mean gain\n"
     "reduction), the written file's loudness and true peak, \"at_target\" (within\n"
     "0.5 LU, the true peak under the ceiling) and \"short\": null or why not.\n"
     "--report prints the input's and the output's loudness on stderr too,\n"
     "--loudness the written file's against the target. An input clipped already\n"
     "(samples at full scale) is said on stderr.\n"
     "\n"
     "Many files: every INPUT is rendered with the same settings (--analyze\n"
     "measures each file) into DIR under the input's name, the suffix before the\n"
     "extension; --format gives the outputs their extension. A file that fails\n"
     "leaves nothing behind and the others go on; the summary names it. With\n"
     "--loudness the summary counts the files at the target and names each one\n"
     "short of it, with the reason. Interrupted (Ctrl-C), it says how many files\n"
     "were written; those are complete, and --skip-existing goes on from there.\n"
     "\n"
     "  --out-dir DIR              the folder for the outputs (made if missing)\n"
     "  --suffix TEXT              added to each name: take.wav -> take-mix.wav\n"
     "  --jobs N                   files rendered at once, 1 to 64 (the processors)\n"
     "  --skip-existing            leave out the files whose output (and report)\n"
     "                             is there already: resumes a batch\n"
     "  --report DIR               with --out-dir: a report per file in DIR, named\n"
     "                             after the output with .json added\n"
     "\n"
     "Exit codes: 0 written, 1 failed (nothing is left at OUTPUT; with --out-dir,\n"
     "any file failed; with --strict, a file short of the target), 2 wrong usage.\n"
     "\n"
     "example: tuvo render --preset Marrick --set sat_mode=tape --analyze take.wav take-out.flac\n"
     "         tuvo render --loudness -16 --report take.json take.wav take-out.flac\n"
     "         tuvo render --loudness -16 --suffix -16 --out-dir mixed takes/*.wav\n"},
    {"analyze",
     "usage: tuvo analyze INPUT\n"
     "\n"
     "Measures the first five seconds of INPUT ('-' for standard input) as the\n"
     "editor's Analyze Vocal does and prints the outcome and the suggested\n"
     "macro values as JSON.\n"
     "\n"
     "Exit codes: 0 measured (the outcome may be \"too little signal\"), 1 the\n"
     "input could not be read, 2 wrong usage.\n"
     "\n"
     "example: tuvo analyze take.wav\n"},
    {"params",
     "usage: tuvo params [--json]\n"
     "\n"
     "Lists every parameter: index, symbol (for --set), name, unit, range,\n"
     "default, kind (number, integer, switch, choice, output) and a choice's\n"
     "labels. Values print as the shortest text that reads back to the same float.\n"
     "\n"
     "  --json   the same as a JSON array, for scripts\n"
     "\n"
     "Exit codes: 0 listed, 2 wrong usage.\n"
     "\n"
     "example: tuvo params | grep comp_\n"},
    {"presets",
     "usage: tuvo presets [--json]\n"
     "\n"
     "Lists the factory chains by group: number, name and description.\n"
     "\n"
     "  --json   the same as a JSON array, for scripts\n"
     "\n"
     "Exit codes: 0 listed, 2 wrong usage.\n"
     "\n"
     "example: tuvo presets\n"},
    {"preset",
     "usage: tuvo preset show NAME|NUMBER|FILE [--json]\n"
     "       tuvo preset export NAME|NUMBER OUT.tuvopreset\n"
     "\n"
     "show prints the values of a factory chain or a preset file (every preset\n"
     "parameter, as 'tuvo params' prints them); a file that does not load is\n"
     "reported with its line and the reason, unknown keys are warned about.\n"
     "export writes a factory chain to a new preset file, to edit and load with\n"
     "render --preset; it never replaces an existing file.\n"
     "\n"
     "  --json   show: the values as a JSON object, for scripts\n"
     "\n"
     "Exit codes: 0 done, 1 the file could not be read or written, 2 wrong usage.\n"
     "\n"
     "example: tuvo preset export Velmo mine.tuvopreset && tuvo preset show mine.tuvopreset\n"},
};

const char* commandHelp(const std::string& command) {
    for (const CommandHelp& h : kCommandHelp)
        if (command == h.command)
            return h.text;
    return nullptr;
}

struct UsageError {
    std::string message;
    std::string hint;  // a command to run for more; empty: the command's help
};

// The command whose help the hints point to.
std::string gCommand;

// In a batch, the job of the file this thread renders: what the render says
// and why it fails go to the job, shown with the file's name.
thread_local BatchJob* tJob = nullptr;

// One line: the message and one hint, the command's help unless the message
// names a better one.
int usage(const std::string& message, const std::string& hint = "") {
    const std::string see = !hint.empty() ? hint : gCommand.empty() ? "tuvo --help" : "tuvo " + gCommand + " --help";
    if (tJob != nullptr) {
        tJob->error = message;
        return kExitUsage;
    }
    std::fprintf(stderr, "tuvo: %s (see '%s')\n", message.c_str(), see.c_str());
    return kExitUsage;
}

int usage(const UsageError& e) { return usage(e.message, e.hint); }

int runtimeError(const std::string& message) {
    if (tJob != nullptr)
        tJob->error = message;
    else
        std::fprintf(stderr, "tuvo: %s\n", message.c_str());
    return kExitRuntime;
}

// A line for the user while a file renders: on stderr, or the batch job's.
void say(const std::string& line) {
    if (tJob != nullptr)
        tJob->notes.push_back(line);
    else
        std::fprintf(stderr, "tuvo: %s\n", line.c_str());
}

// A command's arguments: options with their values (given as '--name value'
// or '--name=value') and the positional arguments, '--' ending the options.
class Arguments {
public:
    // `valued` lists the options that take a value, `flags` those that do not.
    Arguments(int argc, char** argv, std::initializer_list<const char*> valued,
              std::initializer_list<const char*> flags) {
        bool options = true;
        for (int i = 0; i < argc; ++i) {
            const std::string arg = argv[i];
            if (!options || arg.size() < 2 || arg[0] != '-') {
                positional.push_back(arg);
                continue;
            }
            if (arg == "--") {
                options = false;
                continue;
            }
            const size_t eq = arg.find('=');
            const std::string name = arg.substr(0, eq);
            const bool takesValue = std::any_of(valued.begin(), valued.end(), [&](const char* v) { return name == v; });
            const bool flag = std::any_of(flags.begin(), flags.end(), [&](const char* v) { return name == v; });
            if (!takesValue && !flag)
                throw UsageError{"unknown option '" + name + "'", ""};
            if (flag && eq != std::string::npos)
                throw UsageError{name + " takes no value", ""};
            if (flag)
                options_.emplace_back(name, "");
            else if (eq != std::string::npos)
                options_.emplace_back(name, arg.substr(eq + 1));
            else if (i + 1 < argc)
                options_.emplace_back(name, argv[++i]);
            else
                throw UsageError{name + " needs a value", ""};
        }
    }
    // Options in command-line order, as (name, value); value empty for a flag.
    const std::vector<std::pair<std::string, std::string>>& options() const { return options_; }
    bool has(const char* name) const {
        return std::any_of(options_.begin(), options_.end(), [&](const auto& o) { return o.first == name; });
    }
    std::vector<std::string> positional;

private:
    std::vector<std::pair<std::string, std::string>> options_;
};

// The shortest text that reads back to the same float ("0.35", not "0.349999994").
std::string floatText(float value) {
    char buf[32];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// A JSON number, or null: JSON has no NaN or infinity.
std::string jsonNumber(float value) { return std::isfinite(value) ? floatText(value) : "null"; }

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Rows of columns, aligned, the first row a header; nothing trails a row. A
// row of one column is a heading and sets no width.
void printTable(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> width;
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size() && row.size() > 1; ++c) {
            width.resize(std::max(width.size(), row.size()));
            width[c] = std::max(width[c], row[c].size());
        }
    for (const auto& row : rows) {
        size_t last = row.size();
        while (last > 0 && row[last - 1].empty())
            --last;
        std::string line;
        for (size_t c = 0; c < last; ++c) {
            line += row[c];
            if (c + 1 < last)
                line.append(width[c] - row[c].size() + 2, ' ');
        }
        std::printf("%s\n", line.c_str());
    }
}

bool sameText(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    return a.size() == n && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A switch: a boolean, or an integer 0..1 that names no choices (sat_on, stack_N_enabled).
bool isSwitch(uint32_t index) {
    const ParameterInfo& p = parameterInfo(index);
    return isBooleanParameter(index) ||
           (isIntegerParameter(index) && p.min == 0 && p.max == 1 && parameterChoices(index).count == 0);
}

const char* kindText(uint32_t index) {
    if (isOutputParameter(index))
        return "output";
    if (isSwitch(index))
        return "switch";
    if (parameterChoices(index).count > 0)
        return "choice";
    return isIntegerParameter(index) ? "integer" : "number";
}

// "0 Classic, 1 FET '76"; "0 off, 1 on" for a switch.
std::string choicesText(uint32_t index) {
    if (isSwitch(index))
        return "0 off, 1 on";
    const ParameterChoices c = parameterChoices(index);
    std::string text;
    for (uint32_t v = 0; v < c.count; ++v)
        text += (v == 0 ? "" : ", ") + std::to_string(v) + " " + c.labels[v];
    return text;
}

// A value as people read it: the number, and a choice's or a switch's label.
std::string valueText(uint32_t index, float value) {
    const ParameterChoices c = parameterChoices(index);
    const float v = std::round(value);
    if (c.count > 0 && v == value && v >= 0 && v < static_cast<float>(c.count))
        return floatText(value) + " (" + c.labels[static_cast<uint32_t>(v)] + ")";
    if (isSwitch(index) && (value == 0 || value == 1))
        return floatText(value) + (value == 1 ? " (on)" : " (off)");
    return floatText(value);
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

// A --set value: a finite number, a choice's label (any case) or on/off for a switch.
bool parseSetValue(uint32_t index, const std::string& text, float& value) {
    if (parseFinite(text.c_str(), value))
        return true;
    const ParameterChoices c = parameterChoices(index);
    for (uint32_t v = 0; v < c.count; ++v)
        if (sameText(text, c.labels[v])) {
            value = static_cast<float>(v);
            return true;
        }
    if (isSwitch(index) && (sameText(text, "on") || sameText(text, "off"))) {
        value = sameText(text, "on") ? 1.0f : 0.0f;
        return true;
    }
    return false;
}

int commandParams(int argc, char** argv) {
    const Arguments args(argc, argv, {}, {"--json"});
    if (!args.positional.empty())
        throw UsageError{"params takes no arguments", ""};
    if (args.has("--json")) {
        std::printf("[\n");
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            const ParameterInfo& p = parameterInfo(i);
            std::printf(
                "  {\"index\": %u, \"symbol\": %s, \"name\": %s, \"unit\": %s, \"min\": %s, \"max\": %s, "
                "\"default\": %s, \"kind\": \"%s\"",
                i, jsonString(p.symbol).c_str(), jsonString(p.name).c_str(), jsonString(p.unit).c_str(),
                jsonNumber(p.min).c_str(), jsonNumber(p.max).c_str(), jsonNumber(p.def).c_str(), kindText(i));
            const ParameterChoices c = parameterChoices(i);
            if (c.count > 0) {
                std::printf(", \"choices\": [");
                for (uint32_t v = 0; v < c.count; ++v)
                    std::printf("%s%s", v == 0 ? "" : ", ", jsonString(c.labels[v]).c_str());
                std::printf("]");
            }
            std::printf("}%s\n", i + 1 < kParameterCount ? "," : "");
        }
        std::printf("]\n");
        return 0;
    }
    std::vector<std::vector<std::string>> rows = {
        {"index", "symbol", "name", "unit", "min", "max", "default", "kind", "choices"}};
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const ParameterInfo& p = parameterInfo(i);
        rows.push_back({std::to_string(i), p.symbol, p.name, *p.unit != '\0' ? p.unit : "-", floatText(p.min),
                        floatText(p.max), floatText(p.def), kindText(i), choicesText(i)});
    }
    printTable(rows);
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
        if (name.size() == text.size() && std::equal(name.begin(), name.end(), text.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return static_cast<int32_t>(p);
    }
    return -1;
}

int commandPresets(int argc, char** argv) {
    const Arguments args(argc, argv, {}, {"--json"});
    if (!args.positional.empty())
        throw UsageError{"presets takes no arguments", ""};
    const bool json = args.has("--json");
    if (json)
        std::printf("[\n");
    std::vector<std::vector<std::string>> rows;
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p) {
        const char* description = factoryPresetDescription(p) != nullptr ? factoryPresetDescription(p) : "";
        if (json) {
            std::printf("  {\"number\": %u, \"group\": %s, \"name\": %s, \"description\": %s}%s\n", p,
                        jsonString(factoryPresetGroup(p)).c_str(), jsonString(factoryPresetName(p)).c_str(),
                        jsonString(description).c_str(), p + 1 < kFactoryPresetCount ? "," : "");
            continue;
        }
        if (p == 0 || std::strcmp(factoryPresetGroup(p), factoryPresetGroup(p - 1)) != 0)
            rows.push_back({factoryPresetGroup(p)});
        rows.push_back({"  " + std::to_string(p), factoryPresetName(p), description});
    }
    if (json)
        std::printf("]\n");
    else
        printTable(rows);
    return 0;
}

// A preset's values by name, number or file; false with a message when none loads.
bool loadPreset(const std::string& text, float* vector, VectorSource& source, std::string& error) {
    const int32_t factory = findFactoryPreset(text);
    if (factory >= 0) {
        buildFactoryPreset(static_cast<uint32_t>(factory), vector);
        source = VectorSource::FactoryPreset;
        return true;
    }
    std::error_code ec;
    const std::filesystem::path path = presetPathFromUtf8(text);
    if (!std::filesystem::exists(path, ec))
        throw UsageError{"unknown preset '" + text + "': not a factory chain or a file", "tuvo presets"};
    PresetDiagnosis diagnosis;
    const bool loaded = readPresetFile(path, vector, &diagnosis);
    for (const std::string& w : diagnosis.warnings)
        std::fprintf(stderr, "tuvo: warning: preset file '%s': %s\n", text.c_str(), w.c_str());
    if (!loaded)
        error = "preset file '" + text + "' does not load: " + diagnosis.error;
    source = VectorSource::PresetFile;
    return loaded;
}

int commandPresetShow(int argc, char** argv) {
    const Arguments args(argc, argv, {}, {"--json"});
    if (args.positional.size() != 1)
        throw UsageError{"preset show takes one NAME|NUMBER|FILE", ""};
    float vector[kParameterCount];
    VectorSource source;
    std::string error;
    if (!loadPreset(args.positional[0], vector, source, error))
        return runtimeError(error);
    const bool json = args.has("--json");
    std::vector<std::vector<std::string>> rows = {{"index", "symbol", "name", "value", "unit"}};
    if (json)
        std::printf("{");
    bool first = true;
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (!isPresetParameter(i))
            continue;
        const ParameterInfo& p = parameterInfo(i);
        if (json)
            std::printf("%s\n  %s: %s", first ? "" : ",", jsonString(p.symbol).c_str(), jsonNumber(vector[i]).c_str());
        else
            rows.push_back({std::to_string(i), p.symbol, p.name, valueText(i, vector[i]), p.unit});
        first = false;
    }
    if (json)
        std::printf("\n}\n");
    else
        printTable(rows);
    return 0;
}

int commandPresetExport(int argc, char** argv) {
    const Arguments args(argc, argv, {}, {});
    if (args.positional.size() != 2)
        throw UsageError{"preset export takes NAME|NUMBER and OUT.tuvopreset", ""};
    const std::string& name = args.positional[0];
    const std::string& file = args.positional[1];
    const int32_t preset = findFactoryPreset(name);
    if (preset < 0)
        throw UsageError{"unknown factory preset '" + name + "'", "tuvo presets"};
    float vector[kParameterCount];
    buildFactoryPreset(static_cast<uint32_t>(preset), vector);
    const std::filesystem::path out = presetPathFromUtf8(file);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(out, ec)))
        return runtimeError("'" + file + "' already exists; not replacing it");
    if (!writePresetFile(out, vector))
        return runtimeError("could not save the preset file '" + file + "'");
    return 0;
}

// Input frames for the analysis and the render. While `keep` is on, what is
// read is kept and given again after `rewind`, so a stream is read once.
class FrameSource {
public:
    explicit FrameSource(AudioReader& reader) : reader_(reader) {}
    void keep(bool on) { keep_ = on; }
    // The input resampled to the chain's rate on its way; what was kept is
    // resampled first.
    void resample(Resampler* resampler) {
        resampler_ = resampler;
        keptLeft_.swap(rawLeft_);
        keptRight_.swap(rawRight_);
        keptLeft_.clear();
        keptRight_.clear();
        pos_ = 0;
    }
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
        const uint32_t got =
            resampler_ == nullptr
                ? reader_.read(left + done, right + done, frames - done)
                : resampler_->pull(left + done, right + done, frames - done,
                                   [this](float* l, float* r, uint32_t n) { return readRaw(l, r, n); });
        if (keep_) {
            keptLeft_.insert(keptLeft_.end(), left + done, left + done + got);
            keptRight_.insert(keptRight_.end(), right + done, right + done + got);
            pos_ = keptLeft_.size();
        }
        return done + got;
    }

private:
    // The file's frames: those read before the resampler came, then the reader's.
    uint32_t readRaw(float* left, float* right, uint32_t frames) {
        uint32_t done = 0;
        for (; done < frames && rawPos_ < rawLeft_.size(); ++done, ++rawPos_) {
            left[done] = rawLeft_[rawPos_];
            right[done] = rawRight_[rawPos_];
        }
        return done + reader_.read(left + done, right + done, frames - done);
    }

    AudioReader& reader_;
    Resampler* resampler_ = nullptr;
    std::vector<float> rawLeft_, rawRight_;
    size_t rawPos_ = 0;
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
    for (uint32_t k = 0; k < kMacroCount; ++k)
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
        say("warning: " + warning);
}

int commandAnalyze(int argc, char** argv) {
    const Arguments args(argc, argv, {}, {});
    if (args.positional.size() != 1)
        throw UsageError{"analyze takes one INPUT file", ""};
    AudioReader reader;
    FrameSource source(reader);
    std::string error;
    if (!openInput(args.positional[0], reader, source, error))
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
    int quality = -1;        // lossy encoders: 0 smallest .. 10 best; -1: the library's default
    double tailSeconds = 0;  // silence fed after the input
    bool tailAuto = false;
    bool loudness = false;  // bring the output to `target`
    double target = 0;      // LUFS
    double ceiling = -1;    // dBTP
    bool ceilingGiven = false;
    bool strict = false;  // a file short of the target fails
    std::string input, output;
    bool havePreset = false;
    float presetValues[kParameterCount] = {};
    VectorSource presetSource = VectorSource::FactoryPreset;
    // Several inputs: the folder they go to, the text added to their names,
    // the files rendered at once; the job of the file being rendered.
    std::vector<std::string> inputs;
    std::string outDir, suffix;
    unsigned jobs = 0;
    bool skipExisting = false;  // leave out the files whose outputs exist
    int rate = 0;        // --rate: the output's sample rate; 0: the input's
    int channels = 2;    // written: 2, or 1 (the mean of the chain's two)
    int oversample = 1;  // the chain runs at this many times the input's rate
    // Set for the render: the rate written, and the resampler from the
    // chain's rate to it (none when they are the same).
    int outputRate = 0;
    Resampler* after = nullptr;
    BatchJob* job = nullptr;
};

constexpr double kMaxTailSeconds = 3600.0;
constexpr int kMaxChainRate = 768000;  // Hz: 4x 192 kHz
constexpr double kAutoTailSeconds = 30.0;         // --tail auto: at most this much
constexpr double kAutoTailQuiet = 0.5;            // ... until this long below the floor
constexpr float kAutoTailFloor = 3.16227766e-5f;  // -90 dBFS

// A level in decibels from `lowest` to 0.
float levelOption(const std::string& name, const std::string& value, const char* range, float lowest) {
    float level = 0;
    if (!parseFinite(value.c_str(), level) || level < lowest || level > 0)
        throw UsageError{name + " takes " + range + " to 0, got '" + value + "'", ""};
    return level;
}

// A whole number from `lowest` to `highest`, or a usage error that says `expected`.
long wholeOption(const std::string& value, long lowest, long highest, const std::string& expected) {
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || n < lowest || n > highest)
        throw UsageError{expected + ", got '" + value + "'", ""};
    return n;
}

void parseRender(int argc, char** argv, RenderOptions& o) {
    const Arguments args(argc, argv,
                         {"--set", "--preset", "--block", "--report", "--format", "--bits", "--quality", "--tail",
                          "--loudness", "--true-peak", "--out-dir", "--suffix", "--jobs", "--rate", "--channels",
                          "--oversample"},
                         {"--analyze", "--dither", "--strict", "--skip-existing"});
    o.jobs = std::max(1u, std::thread::hardware_concurrency());
    for (const auto& [name, value] : args.options()) {
        if (name == "--set") {
            const size_t eq = value.find('=');
            if (eq == std::string::npos)
                throw UsageError{"--set takes SYMBOL=VALUE, got '" + value + "'", ""};
            const std::string symbol = value.substr(0, eq);
            const int32_t index = findParameter(symbol.c_str());
            if (index < 0)
                throw UsageError{"unknown parameter '" + symbol + "'", "tuvo params"};
            if (isOutputParameter(static_cast<uint32_t>(index)))
                throw UsageError{"parameter '" + symbol + "' is an output and cannot be set", "tuvo params"};
            float v = 0;
            const std::string text = value.substr(eq + 1);
            if (!parseSetValue(static_cast<uint32_t>(index), text, v)) {
                const std::string labels = isSwitch(static_cast<uint32_t>(index)) ? ", on or off"
                                           : parameterChoices(static_cast<uint32_t>(index)).count > 0
                                               ? " or a label (" + choicesText(static_cast<uint32_t>(index)) + ")"
                                               : "";
                throw UsageError{"value for '" + symbol + "' is not a finite number" + labels + ": '" + text + "'",
                                 "tuvo params"};
            }
            const ParameterInfo& info = parameterInfo(static_cast<uint32_t>(index));
            if (v < info.min || v > info.max) {
                const float clamped = std::clamp(v, info.min, info.max);
                char text[160];
                std::snprintf(text, sizeof text, "warning: %s=%s is outside %g to %g%s%s: clamped to %g", symbol.c_str(),
                              value.substr(eq + 1).c_str(), info.min, info.max, *info.unit ? " " : "", info.unit,
                              clamped);
                say(text);
            }
            o.sets.emplace_back(static_cast<uint32_t>(index), v);
        } else if (name == "--analyze") {
            o.analyze = true;
        } else if (name == "--preset") {
            o.preset = value;
        } else if (name == "--block") {
            o.block =
                static_cast<uint32_t>(wholeOption(value, 1, 1048576, "--block takes a frame count from 1 to 1048576"));
        } else if (name == "--report") {
            o.report = value;
        } else if (name == "--format") {
            o.format = value;
            if (containerForName(o.format) == 0)
                throw UsageError{"unknown format '" + o.format + "' (" + containerNames() + ")", ""};
        } else if (name == "--bits") {
            if (value != "16" && value != "24" && value != "32" && value != "float")
                throw UsageError{"--bits takes 16, 24, 32 or float, got '" + value + "'", ""};
            o.bits = value == "float" ? 0 : std::atoi(value.c_str());
        } else if (name == "--dither") {
            o.dither = true;
        } else if (name == "--quality") {
            o.quality =
                static_cast<int>(wholeOption(value, 0, 10, "--quality takes 0 (smallest file) to 10 (best sound)"));
        } else if (name == "--strict") {
            o.strict = true;
        } else if (name == "--skip-existing") {
            o.skipExisting = true;
        } else if (name == "--rate") {
            o.rate = static_cast<int>(
                wholeOption(value, 8000, 384000, "--rate takes a sample rate from 8000 to 384000 Hz"));
        } else if (name == "--channels") {
            o.channels = static_cast<int>(wholeOption(value, 1, 2, "--channels takes 1 (mono) or 2 (stereo)"));
        } else if (name == "--oversample") {
            o.oversample = static_cast<int>(wholeOption(value, 1, 4, "--oversample takes 2 or 4"));
            if (o.oversample == 3)
                throw UsageError{"--oversample takes 2 or 4, got '3'", ""};
        } else if (name == "--tail") {
            float seconds = 0;
            o.tailAuto = value == "auto";
            if (!o.tailAuto && (!parseFinite(value.c_str(), seconds) || seconds < 0 || seconds > kMaxTailSeconds))
                throw UsageError{"--tail takes 'auto' or seconds from 0 to 3600, got '" + value + "'", ""};
            o.tailSeconds = seconds;
        } else if (name == "--loudness") {
            o.loudness = true;
            o.target = levelOption(name, value, "LUFS from -70", -70);
        } else if (name == "--true-peak") {
            o.ceiling = levelOption(name, value, "dBTP from -20", -20);
            o.ceilingGiven = true;
        } else if (name == "--out-dir") {
            if (value.empty())
                throw UsageError{"--out-dir needs a folder", ""};
            o.outDir = value;
        } else if (name == "--suffix") {
            if (value.find('/') != std::string::npos)
                throw UsageError{"--suffix is added to a file name and cannot hold '/'", ""};
            o.suffix = value;
        } else if (name == "--jobs") {
            o.jobs = static_cast<unsigned>(
                wholeOption(value, 1, static_cast<long>(BatchRender::kMaxJobs),
                            "--jobs takes a count from 1 to " + std::to_string(BatchRender::kMaxJobs)));
        }
    }
    if (o.ceilingGiven && !o.loudness)
        throw UsageError{"--true-peak is the ceiling of --loudness; give --loudness too", ""};
    if (o.strict && !o.loudness)
        throw UsageError{"--strict fails a file short of the --loudness target; give --loudness too", ""};
    if (!o.outDir.empty()) {
        if (args.positional.empty())
            throw UsageError{"render --out-dir needs at least one INPUT", ""};
        o.inputs = args.positional;
        o.jobs = std::min(o.jobs, BatchRender::kMaxJobs);
        return;
    }
    for (const char* batchOnly : {"--suffix", "--jobs", "--skip-existing"})
        if (args.has(batchOnly))
            throw UsageError{std::string(batchOnly) + " goes with --out-dir DIR", ""};
    if (args.positional.size() > 2)
        throw UsageError{"several inputs go into a folder: render INPUT... --out-dir DIR", ""};
    if (args.positional.size() != 2)
        throw UsageError{"render needs INPUT and OUTPUT", ""};
    o.input = args.positional[0];
    o.output = args.positional[1];
}

// The render's one progress line: "[####    ]  42%" redrawn in place on a
// terminal, or the batch job's share of the combined line. Each pass over the
// audio fills its part of the line; 100 % is drawn once the output is written.
class ProgressLine {
public:
    explicit ProgressLine(BatchJob* job) : job_(job), terminal_(job == nullptr && isatty(STDERR_FILENO) != 0) {
        if (job_ != nullptr)
            job_->total = kUnits;
    }
    ~ProgressLine() {
        if (lastPercent_ >= 0 && lastPercent_ < 100)
            std::fputc('\n', stderr);  // a failure's message on a line of its own
    }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The part of the line the next pass fills, as fractions of the whole.
    void pass(double from, double to) {
        from_ = from;
        to_ = to;
    }
    // `done` of the pass's `total` frames; nothing when the total is unknown.
    void show(int64_t done, int64_t total) {
        if (total <= 0)
            return;
        const double part = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
        put(std::min(from_ + (to_ - from_) * part, 0.999));
    }
    void finish() {
        if (lastPercent_ >= 0 || job_ != nullptr)
            put(1.0);
    }

private:
    static constexpr int64_t kUnits = 1000000;

    void put(double fraction) {
        if (job_ != nullptr)
            job_->frames = static_cast<int64_t>(fraction * kUnits);
        const int percent = static_cast<int>(fraction * 100.0);
        if (!terminal_ || percent == lastPercent_)
            return;
        lastPercent_ = percent;
        drawProgress(percent, "");
        if (percent == 100)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

    BatchJob* job_;
    bool terminal_;
    int lastPercent_ = -1;
    double from_ = 0.0, to_ = 1.0;
};

// Each gain-reduction meter ("..._reduction") read after every block: its
// maximum, and its mean over the render weighted by the block's frames.
struct ReductionMeters {
    std::vector<uint32_t> index;
    std::vector<float> max;
    std::vector<double> sum;  // dB x frames
    int64_t frames = 0;

    ReductionMeters() {
        const std::string suffix = "_reduction";
        for (uint32_t i = 0; i < kParameterCount; ++i) {
            const std::string symbol = parameterInfo(i).symbol;
            if (isOutputParameter(i) && symbol.size() > suffix.size() &&
                symbol.compare(symbol.size() - suffix.size(), suffix.size(), suffix) == 0)
                index.push_back(i);
        }
        max.assign(index.size(), 0.0f);
        sum.assign(index.size(), 0.0);
    }
    void read(const Engine& engine, uint32_t blockFrames) {
        for (size_t k = 0; k < index.size(); ++k) {
            const float db = engine.getParameterValue(index[k]);
            max[k] = std::max(max[k], db);
            sum[k] += static_cast<double>(db) * blockFrames;
        }
        frames += blockFrames;
    }
};

// What the render measures with --report or --loudness: the input as read,
// the gain-reduction meters, the output as written.
struct RenderMeasures {
    RenderMeter input, output;
    ReductionMeters reductions;
};

// --loudness: the chain's render as measured, the gain and the limiting that
// followed, and the written file as measured.
struct Leveling {
    bool on = false;
    double target = 0, ceiling = 0;  // LUFS, dBTP
    double integrated = 0;           // LUFS, the chain's render
    double truePeak = 0;             // dBTP, the chain's render, 4x oversampled, the louder channel
    double gain = 0;                 // dB, before the limiter
    double threshold = 0;            // dBTP, where the limiter holds its oversampled peaks
    int passes = 0;                  // correcting passes over the stored render
    double expected = 0;             // LUFS the last of them measured
    double maxReduction = 0, meanReduction = 0;            // dB, the limiter's
    double written = MeterReading::kNone;                  // LUFS of the file
    double writtenPeak = MeterReading::kNone;              // dBTP of the file, the louder channel
    float limiterPeak = 0.0f;  // the written oversampled peak as the limiter reads it (linear)
    std::string shortOf;  // why the file is not at the target; empty when it is
};

// What the render did besides the audio, for stderr and the report.
struct RenderSummary {
    int rate = 0;  // Hz, written
    int64_t frames = 0;
    int64_t clipped = 0;   // samples clamped to full scale on writing
    float peak = 0.0f;     // the largest magnitude before that clamp
    float writtenPeak = 0.0f;  // ... and as the file holds it
    bool analyzed = false;
    bool analysisReady = false;
    float applied[kDeEss + 1] = {};
    bool fromSet[kDeEss + 1] = {};
    Leveling leveling;
};

// "input": {"integrated_lufs": ..., "channels": [{...}, {...}]}; silence's
// -infinity is null.
void printReading(FILE* f, const char* key, const MeterReading& m) {
    std::fprintf(f, ", \"%s\": {", key);
    printJsonMember(f, true, "integrated_lufs", static_cast<float>(m.integrated));
    printJsonMember(f, false, "loudness_range_lu", static_cast<float>(m.range));
    printJsonMember(f, false, "short_term_max_lufs", static_cast<float>(m.shortTermMax));
    std::fprintf(f, ", \"channels\": [");
    for (int c = 0; c < 2; ++c) {
        std::fprintf(f, "%s{\"channel\": \"%s\"", c == 0 ? "" : ", ", c == 0 ? "left" : "right");
        printJsonMember(f, false, "sample_peak_dbfs", static_cast<float>(m.samplePeak[c]));
        printJsonMember(f, false, "true_peak_dbtp", static_cast<float>(m.truePeak[c]));
        std::fprintf(f, ", \"clipped_samples\": %lld}", static_cast<long long>(m.clipped[c]));
    }
    std::fprintf(f, "]}");
}

void printMeasures(FILE* f, const RenderMeasures& m, const Leveling& lv) {
    printReading(f, "input", m.input.reading());
    printReading(f, "output", m.output.reading());
    std::fprintf(f, ", \"gain_reduction\": {");
    const ReductionMeters& r = m.reductions;
    for (size_t k = 0; k < r.index.size(); ++k) {
        std::fprintf(f, "%s\"%s\": {", k == 0 ? "" : ", ", parameterInfo(r.index[k]).symbol);
        printJsonMember(f, true, "max_db", r.max[k]);
        printJsonMember(f, false, "mean_db", r.frames > 0 ? static_cast<float>(r.sum[k] / r.frames) : 0.0f);
        std::fprintf(f, "}");
    }
    std::fprintf(f, "}");
    if (lv.on) {
        std::fprintf(f, ", \"loudness\": {");
        printJsonMember(f, true, "target_lufs", static_cast<float>(lv.target));
        printJsonMember(f, false, "ceiling_dbtp", static_cast<float>(lv.ceiling));
        printJsonMember(f, false, "measured_lufs", static_cast<float>(lv.integrated));
        printJsonMember(f, false, "measured_true_peak_dbtp", static_cast<float>(lv.truePeak));
        printJsonMember(f, false, "gain_db", static_cast<float>(lv.gain));
        std::fprintf(f, ", \"passes\": %d, \"limiter\": {", lv.passes);
        printJsonMember(f, true, "threshold_dbtp", static_cast<float>(lv.threshold));
        printJsonMember(f, false, "max_reduction_db", static_cast<float>(lv.maxReduction));
        printJsonMember(f, false, "mean_reduction_db", static_cast<float>(lv.meanReduction));
        std::fprintf(f, "}");
        printJsonMember(f, false, "output_lufs", static_cast<float>(lv.written));
        printJsonMember(f, false, "output_true_peak_dbtp", static_cast<float>(lv.writtenPeak));
        std::fprintf(f, ", \"at_target\": %s, \"short\": %s}", lv.shortOf.empty() ? "true" : "false",
                     lv.shortOf.empty() ? "null" : jsonString(lv.shortOf).c_str());
    }
}

// "-16.0 LUFS, range 4.2 LU, true peak -1.0 dBTP" for stderr.
std::string readingText(const MeterReading& m) {
    char text[128];
    std::snprintf(text, sizeof text, "%.1f LUFS, range %.1f LU, true peak %.1f dBTP", m.integrated, m.range,
                  std::max(m.truePeak[0], m.truePeak[1]));
    return text;
}

bool writeReport(OutputFile& file, const Engine& engine, const RenderSummary& s, const RenderMeasures& m,
                 std::string& error) {
    const int fd = dup(file.fd());
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "w");
    if (f == nullptr) {
        if (fd >= 0)
            close(fd);
        error = std::string("cannot write the report: ") + std::strerror(errno);
        return false;
    }
    std::fprintf(f, "{\"sample_rate\": %d, \"frames\": %lld, \"clipped_samples\": %lld, ", s.rate,
                 static_cast<long long>(s.frames), static_cast<long long>(s.clipped));
    printJsonMember(f, true, "written_peak_dbfs", 20.0f * std::log10(std::max(s.writtenPeak, 1e-10f)));
    printJsonMember(f, false, "peak_before_clamp_dbfs", 20.0f * std::log10(std::max(s.peak, 1e-10f)));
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
    printMeasures(f, m, s.leveling);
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
        say("too little signal for the vocal analysis; rendering without suggestions");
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
    say("analysis applied:" + line);
    engine.activate();
}

// Where the rendered frames go: the writer, or the first pass's spool.
using FrameSink = std::function<bool(const float* left, const float* right, uint32_t frames, std::string& error)>;

// Streams the input through the chain into `sink`, in blocks of `o.block`
// frames whatever the I/O chunk, then the tail; with `m`, measures the input
// and reads the reduction meters after every block.
bool renderStream(Engine& engine, FrameSource& source, const FrameSink& sink, const RenderOptions& o, int64_t expected,
                  RenderSummary& s, RenderMeasures* m, ProgressLine& progress, std::string& error) {
    const uint32_t chunk = o.block * std::max<uint32_t>(1, 16384 / o.block);
    std::vector<float> l(chunk), r(chunk), mono;
    const double rate = engine.sampleRate();
    const int64_t fixedTail = o.tailAuto ? 0 : static_cast<int64_t>(std::llround(o.tailSeconds * rate));
    const int64_t maxTail = o.tailAuto ? static_cast<int64_t>(std::llround(kAutoTailSeconds * rate)) : fixedTail;
    const int64_t quietNeeded = static_cast<int64_t>(std::llround(kAutoTailQuiet * rate));
    const int64_t total = expected < 0 ? -1 : expected + fixedTail;
    int64_t quiet = 0;  // frames since the output was last at or above the floor
    int64_t tail = 0;
    int64_t processed = 0;
    // What the chain renders, at the output's rate (resampled on its way) and
    // channels (the mean of the two, as the file holds it): into the sink.
    const auto written = [&](const float* left, const float* right, uint32_t n) {
        const float* from[2] = {left, right};
        if (o.channels == 1) {
            mono.resize(std::max<size_t>(mono.size(), n));
            for (uint32_t i = 0; i < n; ++i)
                mono[i] = 0.5f * (left[i] + right[i]);
            from[0] = from[1] = mono.data();
        }
        s.frames += n;
        return sink(from[0], from[1], n, error);
    };
    for (bool input = true;;) {
        uint32_t n = 0;
        if (input) {
            n = source.read(l.data(), r.data(), chunk);
            input = n > 0;
            if (m != nullptr)
                m->input.add(l.data(), r.data(), n);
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
            const uint32_t frames = std::min(o.block, n - start);
            engine.run(in, out, frames);  // in place, as many hosts do
            if (m != nullptr)
                m->reductions.read(engine, frames);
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
        const bool passed = o.after != nullptr ? o.after->push(l.data(), r.data(), keep, written)
                                               : written(l.data(), r.data(), keep);
        if (!passed)
            return false;
        processed += keep;
        progress.show(processed, total);
    }
    return o.after == nullptr || o.after->flush(written);
}

constexpr double kLimiterMargin = 0.1;  // dB under the ceiling: meters interpolate peaks each their own way
constexpr double kPassTolerance = 0.05; // LU: the correcting passes stop this close to the target
constexpr double kAtTarget = 0.5;       // LU: a file this close to the target is at it
constexpr int kMaxPasses = 8;
constexpr double kMaxExtraGain = 12.0;  // dB the passes add at most to the gain the loudness asked
constexpr double kLeastSlope = 0.05;    // LU per dB of gain: flatter, the limiter gives no more loudness
constexpr double kFirstSlope = 0.2;     // the least the first correction assumes

std::string decibelText(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The stored render: the frames, and beside them each frame's oversampled
// peak (OversampledPeak::latency() frames late, as read) and its K-weighted
// energy (on time), 16 bytes a frame in all. The passes that choose the gain
// read the peaks and the energies only.
struct StoredRender {
    FrameSpool audio;  // left, right
    FrameSpool side;   // the peak, the energy
};

constexpr uint32_t kPassChunk = 16384;  // frames read at a time

// Reads the next chunk of `spool` into `into`; past the stored frames, zeros
// until `pad` of them were given (the limiter's last frames). got = 0 at the end.
bool readOrPad(FrameSpool& spool, float* const* into, bool& stored, int64_t pad, int64_t& padded, uint32_t& got,
               std::string& error) {
    got = 0;
    if (stored) {
        if (!spool.read(into, kPassChunk, got, error))
            return false;
        stored = got > 0;
    }
    if (!stored) {
        got = static_cast<uint32_t>(std::min<int64_t>(kPassChunk, pad - padded));
        std::fill(into[0], into[0] + got, 0.0f);
        std::fill(into[1], into[1] + got, 0.0f);
        padded += got;
    }
    return true;
}

// One pass over the stored render: the gain, then the limiter (none: the
// frames as stored), time-aligned, the first `frames` into `sink`.
bool levelPass(StoredRender& stored, TruePeakLimiter* limiter, double gainDb, const FrameSink& sink, int64_t frames,
               ProgressLine& progress, std::string& error) {
    if (!stored.audio.rewind(error) || !stored.side.rewind(error))
        return false;
    if (limiter != nullptr)
        limiter->reset();
    const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    const int64_t late = limiter != nullptr ? limiter->latency() : 0;
    std::vector<float> l(kPassChunk), r(kPassChunk), peaks(kPassChunk), energy(kPassChunk);
    float* const audio[2] = {l.data(), r.data()};
    float* const side[2] = {peaks.data(), energy.data()};
    int64_t skip = late, flushed = 0, done = 0;
    for (bool more = true; done < frames;) {
        uint32_t got = 0, gotSide = 0;
        bool moreSide = more;
        int64_t flushedSide = flushed;
        if (!readOrPad(stored.audio, audio, more, late, flushed, got, error) ||
            (limiter != nullptr && !readOrPad(stored.side, side, moreSide, late, flushedSide, gotSide, error)))
            return false;
        if (got == 0)
            break;
        if (gainDb != 0.0)
            for (uint32_t i = 0; i < got; ++i) {
                l[i] *= gain;
                r[i] *= gain;
                peaks[i] *= gain;
            }
        if (limiter != nullptr)
            limiter->process(l.data(), r.data(), peaks.data(), got);
        const uint32_t from = static_cast<uint32_t>(std::min<int64_t>(got, skip));
        skip -= from;
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(got - from, frames - done));
        if (n > 0 && !sink(l.data() + from, r.data() + from, n, error))
            return false;
        done += n;
        progress.show(done, frames);
    }
    return true;
}

// The integrated loudness levelPass would give at `gainDb`, from the stored
// peaks and energies alone: the limiter's gains are worked out from the
// peaks, and each frame's energy taken times its gain squared (the gain
// moves over milliseconds, slowly beside the weighting filters, so this is
// the limited audio's weighted energy to within a few thousandths of a LU).
// `unlimited`: the share of the weighted energy the limiter leaves at rest (a
// gain within 0.02 dB of 1), the part that grows with the gain in full.
bool estimatePass(StoredRender& stored, TruePeakLimiter& limiter, double gainDb, int rate, int64_t frames,
                  double& loudness, double& unlimited, ProgressLine& progress, std::string& error) {
    if (!stored.side.rewind(error))
        return false;
    limiter.reset();
    const float gain = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    const float power = gain * gain;
    const uint32_t late = limiter.latency();
    GatedLoudness meter(rate);
    // energy[late + i] is the i-th frame read; the gains read with it are for the frame `late` before
    std::vector<float> peaks(kPassChunk), energy(late + kPassChunk, 0.0f), gains(kPassChunk);
    float* const side[2] = {peaks.data(), energy.data() + late};
    int64_t pushed = 0, flushed = 0;
    double total = 0.0, free = 0.0;
    const float resting = 0.998f;  // -0.017 dB: the release comes to rest a little under 1
    for (bool more = true;;) {
        uint32_t got = 0;
        if (!readOrPad(stored.side, side, more, late, flushed, got, error))
            return false;
        if (got == 0)
            break;
        for (uint32_t i = 0; i < got; ++i)
            peaks[i] *= gain;
        limiter.gains(peaks.data(), gains.data(), got);
        // the frames that left: from the `late`-th push on, the first `frames`
        const int64_t first = std::max<int64_t>(pushed, late), last = std::min<int64_t>(pushed + got, late + frames);
        for (int64_t i = first - pushed; i < last - pushed; ++i) {
            const float weighted = power * gains[i] * gains[i] * energy[i];
            total += weighted;
            free += gains[i] >= resting ? weighted : 0.0f;
            gains[i] = weighted;
        }
        if (last > first)
            meter.add(gains.data() + (first - pushed), static_cast<uint32_t>(last - first));
        std::copy(energy.begin() + got, energy.begin() + got + late, energy.begin());
        pushed += got;
        progress.show(std::min(pushed, frames), frames);
    }
    loudness = meter.integrated();
    unlimited = total > 0.0 ? free / total : 1.0;
    return true;
}

// The gain that brings the limited render to the target. When the limiter
// stays idle it is the gain the loudness asks, exactly; else passes over the
// stored peaks and energies (never the chain again) estimate the limited
// output's loudness and correct the gain, first by the share of the energy
// the limiter left alone, then along the secant of the last two (limiting
// lets the loudness rise by less than the gain), until
// within kPassTolerance or no closer. Sets lv.gain and lv.expected, the
// loudness the passes estimated.
bool chooseGain(StoredRender& stored, TruePeakLimiter& limiter, Leveling& lv, int rate, int64_t frames,
                ProgressLine& progress, std::string& error) {
    const double first = lv.target - lv.integrated;
    lv.gain = first;
    lv.expected = lv.target;
    if (lv.truePeak + first <= lv.threshold)
        return true;
    double gain = first, lastGain = 0.0, lastLoudness = 0.0, bestMiss = HUGE_VAL;
    double from = 0.6;  // the passes share 60 to 90 % of the line, each half of what is left
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        progress.pass(from, (from + 0.9) / 2);
        from = (from + 0.9) / 2;
        double loudness = 0.0, share = 1.0;
        if (!estimatePass(stored, limiter, gain, rate, frames, loudness, share, progress, error))
            return false;
        ++lv.passes;
        const double miss = lv.target - loudness;
        if (std::fabs(miss) < std::fabs(bestMiss)) {
            bestMiss = miss;
            lv.gain = gain;
            lv.expected = loudness;
        }
        if (std::fabs(miss) <= kPassTolerance || !std::isfinite(miss))
            break;
        // the first correction: the frames in the limiter's release follow the
        // gain in part, so the slope lies above the share left unlimited (the
        // geometric mean of it and 1 comes close); then the secant
        const double slope = pass == 0 ? std::clamp(std::sqrt(share), kFirstSlope, 1.0)
                                       : std::min((loudness - lastLoudness) / (gain - lastGain), 1.0);
        const double next = std::min(gain + miss / std::max(slope, kLeastSlope), first + kMaxExtraGain);
        if (slope < kLeastSlope || std::fabs(next - gain) < 0.005)
            break;  // no closer
        lastGain = gain;
        lastLoudness = loudness;
        gain = next;
    }
    return true;
}

// --loudness: the chain renders once into temporary files, measured (the
// K-weighted energies, the 4x oversampled peak); the gain is chosen over that
// stored render (chooseGain), which is then written through the gain and the
// true-peak limiter, the written file metered as it is written. Silence, or
// too little signal to measure, is written as rendered and is short of the
// target; with --strict a short file fails before anything is written.
bool renderLeveled(Engine& engine, FrameSource& source, AudioWriter& writer, const std::function<bool()>& openWriter,
                   const RenderOptions& o, int64_t expected, RenderSummary& s, RenderMeasures* m,
                   ProgressLine& progress, std::string& error) {
    StoredRender stored;
    const int rate = o.outputRate;  // the sinks take the audio as written, after any resampling
    KWeighting weighting;
    weighting.prepare(rate, o.channels == 1);
    GatedLoudness rendered(rate);
    OversampledPeak detector;
    std::vector<float> peaks, energy;
    float peak = 0.0f;
    const auto record = [&](const float* l, const float* r, uint32_t n, bool measured, std::string& e) {
        peaks.resize(n);
        energy.resize(n);
        weighting.process(l, r, energy.data(), n);
        detector.push(l, r, peaks.data(), n);
        for (uint32_t i = 0; i < n; ++i)
            peak = std::max(peak, peaks[i]);
        if (measured)
            rendered.add(energy.data(), n);
        const float* const audio[2] = {l, r};
        const float* const side[2] = {peaks.data(), energy.data()};
        return stored.audio.write(audio, n, e) && stored.side.write(side, n, e);
    };
    const FrameSink toSpool = [&](const float* l, const float* r, uint32_t n, std::string& e) {
        return record(l, r, n, true, e);
    };
    progress.pass(0.0, 0.6);
    if (!stored.audio.open(2, error) || !stored.side.open(2, error) ||
        !renderStream(engine, source, toSpool, o, expected, s, m, progress, error))
        return false;
    const std::vector<float> zeros(OversampledPeak::latency(), 0.0f);  // the last frames' peaks
    if (!record(zeros.data(), zeros.data(), OversampledPeak::latency(), false, error))
        return false;
    Leveling& lv = s.leveling;
    lv.on = true;
    lv.target = o.target;
    lv.ceiling = o.ceiling;
    lv.integrated = rendered.integrated();
    lv.truePeak = peak > 0.0f ? 20.0 * std::log10(static_cast<double>(peak)) : MeterReading::kNone;
    lv.threshold = lv.ceiling - kLimiterMargin;
    TruePeakLimiter limiter;
    limiter.prepare(rate);
    limiter.setThreshold(static_cast<float>(std::pow(10.0, lv.threshold / 20.0)));
    const bool measurable = std::isfinite(lv.integrated);
    if (!measurable)
        lv.shortOf = peak > 0.0f ? "too little signal to measure (no 400 ms above -70 LUFS); no gain applied"
                                 : "the render is silent; no gain applied";
    else if (!chooseGain(stored, limiter, lv, rate, s.frames, progress, error))
        return false;
    else if (std::fabs(lv.expected - lv.target) > kAtTarget)
        lv.shortOf = decibelText("%.1f LUFS at most under the ", lv.expected) +
                     decibelText("%.1f dBTP ceiling", lv.ceiling);
    if (o.strict && !lv.shortOf.empty()) {
        error = decibelText("short of the %.1f LUFS target: ", lv.target) + lv.shortOf + "; nothing written (--strict)";
        return false;
    }
    const FrameSink toWriter = [&writer](const float* l, const float* r, uint32_t n, std::string& e) {
        return writer.write(l, r, n, e);
    };
    progress.pass(0.9, 1.0);
    limiter.countReduction(true);
    if (!openWriter() ||
        !levelPass(stored, measurable ? &limiter : nullptr, measurable ? lv.gain : 0.0, toWriter, s.frames, progress,
                   error))
        return false;
    lv.maxReduction = limiter.maxReduction();
    lv.meanReduction = limiter.meanReduction();
    lv.limiterPeak = measurable ? limiter.outputPeak() : peak;
    return true;
}

// The written file against the target: its line, and whether it is short.
// The true peak is the meter's with --report, else the limiter's reading.
void judgeLeveled(Leveling& lv, const MeterReading& written, bool meteredPeak) {
    lv.written = written.integrated;
    lv.writtenPeak = meteredPeak            ? std::max(written.truePeak[0], written.truePeak[1])
                     : lv.limiterPeak > 0.0f ? 20.0 * std::log10(static_cast<double>(lv.limiterPeak))
                                             : MeterReading::kNone;
    if (lv.shortOf.empty() && !(std::fabs(lv.written - lv.target) <= kAtTarget))
        lv.shortOf = decibelText("written at %.1f LUFS", lv.written);
    if (lv.shortOf.empty() && lv.writtenPeak > lv.ceiling)
        lv.shortOf = decibelText("true peak %.2f dBTP over the ceiling", lv.writtenPeak);
    char text[256];
    std::snprintf(text, sizeof text,
                  "loudness: %.1f LUFS, true peak %.1f dBTP (target %.1f LUFS, ceiling %.1f dBTP): gain %+.2f dB, "
                  "limiter max %.1f dB, mean %.2f dB",
                  lv.written, lv.writtenPeak, lv.target, lv.ceiling, lv.gain, lv.maxReduction, lv.meanReduction);
    say(text);
    if (!lv.shortOf.empty())
        say(decibelText("short of the %.1f LUFS target: ", lv.target) + lv.shortOf);
}

// The sample rate a container holds nearest `rate`: the lowest above it,
// else the highest; `rate` itself where it holds any.
int fittingRate(int container, int rate) {
    static const int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    if (rateError(container, rate).empty())
        return rate;
    int best = 0;
    for (const int r : kRates)
        if (rateError(container, r).empty() && (best == 0 || (best < rate && r > best) || (r >= rate && r < best)))
            best = r;
    return best != 0 ? best : rate;
}

// Renders o.input into o.output (and o.report).
int renderFile(const RenderOptions& given) {
    RenderOptions o = given;
    std::string error;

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
    if (o.quality >= 0 && !containerIsLossy(container))
        return usage("--quality applies to the lossy formats (MP3, Opus, Ogg Vorbis), not " +
                     containerTitle(container));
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
        return runtimeError(containerTitle(container) +
                            " cannot be written to a pipe or a device (its header is "
                            "completed at the end); use WAV or FLAC there, or a file name");

    AudioReader reader;
    FrameSource frames(reader);
    if (!openInput(o.input, reader, frames, error))
        return runtimeError(error);
    const int format = outputFormat(container, o.bits, reader.format(), error);

    // The rates: the output's is --rate, else the input's, else (a container
    // holding only some) the nearest it holds. The chain runs at the output's
    // rate, the input resampled before it, or with --oversample at a multiple
    // of the input's, resampled down to the output's after it.
    const int inputRate = reader.sampleRate();
    int outputRate = o.rate > 0 ? o.rate : inputRate;
    const std::string rateProblem = rateError(container, outputRate);
    if (!rateProblem.empty() && o.rate > 0)
        return runtimeError(rateProblem + "; choose another --rate");
    if (!rateProblem.empty()) {
        outputRate = fittingRate(container, outputRate);
        say(containerTitle(container) + " holds no " + std::to_string(inputRate) + " Hz audio: resampling to " +
            std::to_string(outputRate) + " Hz");
    }
    const int chainRate = o.oversample > 1 ? inputRate * o.oversample : outputRate;
    if (chainRate > kMaxChainRate)
        return usage("--oversample " + std::to_string(o.oversample) + " would run the chain at " +
                     std::to_string(chainRate) + " Hz, over " + std::to_string(kMaxChainRate) + " Hz");
    Resampler before, after;
    if (chainRate != inputRate) {
        if (!before.open(inputRate, chainRate, error))
            return runtimeError(error);
        frames.resample(&before);
    }
    if (outputRate != chainRate) {
        if (!after.open(chainRate, outputRate, error))
            return runtimeError(error);
        o.after = &after;
    }
    o.outputRate = outputRate;
    const bool mono = o.channels == 1;
    const int64_t expected = reader.expectedFrames() < 0 ? -1
                                                         : static_cast<int64_t>(std::llround(
                                                               static_cast<double>(reader.expectedFrames()) *
                                                               chainRate / inputRate));

    // Set up as a host does: construct at the chain's rate, set values, activate.
    auto engine = std::make_unique<Engine>(static_cast<double>(chainRate));
    if (o.havePreset) {
        ParameterEdit edits[kPresetParameterCount];
        const uint32_t count = vectorEdits(o.presetValues, o.presetSource, edits);
        for (uint32_t e = 0; e < count; ++e)
            engine->setParameterValue(edits[e].index, edits[e].value);
    }
    for (const auto& s : o.sets)
        engine->setParameterValue(s.first, s.second);
    engine->activate();

    RenderSummary summary;
    if (o.analyze)
        applyAnalysis(*engine, frames, o, summary);

    // The measuring, with --report only: true peaks cost time. --loudness
    // alone measures the written loudness, its peaks read by the limiter.
    std::unique_ptr<RenderMeasures> measures;
    if (!o.report.empty()) {
        measures = std::make_unique<RenderMeasures>();
        if (!measures->input.open(chainRate, error) || !measures->output.open(outputRate, error, false, mono))
            return runtimeError(error);
        if (chainRate == inputRate)
            measures->input.rails(reader.upperRail(), reader.lowerRail());
    }
    RenderMeter leveled;
    if (o.loudness && measures == nullptr && !leveled.open(outputRate, error, true, mono))
        return runtimeError(error);
    const std::string outputName = o.output == "-" ? "standard output" : "output '" + o.output + "'";
    AudioWriter writer;
    writer.measure(measures != nullptr ? &measures->output : o.loudness ? &leveled : nullptr);
    writer.tag(reader.tags());
    writer.quality(o.quality);
    writer.channels(o.channels);
    const auto openWriter = [&] {
        return writer.open(output.fd(), output.streaming(), format, outputRate, o.dither, outputName, error);
    };
    const FrameSink toWriter = [&](const float* l, const float* r, uint32_t n, std::string& e) {
        return writer.write(l, r, n, e);
    };
    ProgressLine progress(o.job);
    if (!output.open(error) ||
        !(o.loudness ? renderLeveled(*engine, frames, writer, openWriter, o, expected, summary, measures.get(),
                                     progress, error)
                     : openWriter() && renderStream(*engine, frames, toWriter, o, expected, summary, measures.get(),
                                                    progress, error)) ||
        !writer.close(error))
        return runtimeError(error);
    progress.finish();
    summary.rate = outputRate;
    summary.clipped = writer.clipped();
    summary.peak = writer.peak();
    summary.writtenPeak = writer.writtenPeak();
    warnShortfall(reader);
    if (reader.railSamples() > 0)
        say("warning: " + (o.input == "-" ? std::string("standard input") : "input '" + o.input + "'") +
            " is clipped already: " + std::to_string(reader.railSamples()) + " samples at full scale");
    if (summary.clipped > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "clipped %lld samples; peak before the clamp %+.1f dBFS",
                      static_cast<long long>(summary.clipped), 20.0 * std::log10(static_cast<double>(summary.peak)));
        say(text);
    }
    if (measures != nullptr) {
        say("input " + readingText(measures->input.reading()));
        say("output " + readingText(measures->output.reading()));
    }
    Leveling& lv = summary.leveling;
    if (lv.on) {
        judgeLeveled(lv, measures != nullptr ? measures->output.reading() : leveled.reading(), measures != nullptr);
        if (o.strict && !lv.shortOf.empty())
            return runtimeError(decibelText("short of the %.1f LUFS target: ", lv.target) + lv.shortOf +
                                "; nothing written (--strict)");
        if (o.job != nullptr) {
            o.job->leveled = true;
            o.job->shortOf = lv.shortOf.empty() ? "" : decibelText("short of %.1f LUFS: ", lv.target) + lv.shortOf;
        }
    }

    // All or nothing: the report is complete before the audio takes its place.
    if (!o.report.empty() && (!report.open(error) || !writeReport(report, *engine, summary, *measures, error)))
        return runtimeError(error);
    if (!output.commit(error))
        return runtimeError(error);
    if (!o.report.empty() && !report.commit(error))
        return runtimeError(error);
    return 0;
}

// Every input into the --out-dir folder, --jobs files at once, each file as
// renderFile renders it alone.
int renderBatch(const RenderOptions& o) {
    BatchRender batch;
    std::string error;
    const int planned =
        batch.plan(o.inputs, o.outDir, o.suffix, o.format, o.bits, o.report, o.skipExisting, error);
    if (planned == kExitUsage)
        return usage(error);
    if (planned != 0)
        return runtimeError(error);
    return batch.run(o.jobs, [&o](const BatchRender::File& file, BatchJob& job) {
        RenderOptions one = o;
        one.input = file.input;
        one.output = file.output;
        one.report = file.report;
        one.job = &job;
        tJob = &job;
        const int result = renderFile(one);
        tJob = nullptr;
        return result;
    });
}

int commandRender(int argc, char** argv) {
    RenderOptions o;
    parseRender(argc, argv, o);
    // A preset is a vector of values applied as the editor applies it: every
    // preset parameter in index order, before the --set values.
    std::string error;
    if (!o.preset.empty()) {
        if (!loadPreset(o.preset, o.presetValues, o.presetSource, error))
            return runtimeError(error);
        o.havePreset = true;
    }
    return o.outDir.empty() ? renderFile(o) : renderBatch(o);
}

}  // namespace
}  // namespace cli
}  // namespace tuvo

namespace tuvo {
namespace cli {
namespace {

int printVersion() {
    // The chain is one build; only the math kernels choose their lanes by processor.
    const char* processing = !processorHasAvx2AndFma() ? "baseline (this processor has no AVX2 and FMA)"
                             : arrayLanes() >= 16      ? "wide (math kernels on AVX-512 and FMA)"
                                                       : "wide (math kernels on AVX2 and FMA)";
    std::printf("tuvo %s\nframework: DPF %s\nprocessing: %s\n", TUVO_VERSION, TUVO_FRAMEWORK_VERSION, processing);
    return 0;
}

int printHelp(const std::string& command) {
    if (command.empty()) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const char* text = commandHelp(command);
    if (text == nullptr)
        return usage("no command '" + command + "'", "tuvo --help");
    std::fputs(text, stdout);
    return 0;
}

// Whether the arguments ask for help before any '--'.
bool asksHelp(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

int runCommand(const std::string& command, int argc, char** argv) {
    if (command == "params")
        return commandParams(argc, argv);
    if (command == "render") {
        installSignalCleanup();
        return commandRender(argc, argv);
    }
    if (command == "analyze")
        return commandAnalyze(argc, argv);
    if (command == "presets")
        return commandPresets(argc, argv);
    if (argc >= 1 && std::string(argv[0]) == "show")
        return commandPresetShow(argc - 1, argv + 1);
    if (argc >= 1 && std::string(argv[0]) == "export")
        return commandPresetExport(argc - 1, argv + 1);
    throw UsageError{"preset takes 'show NAME|NUMBER|FILE' or 'export NAME|NUMBER OUT.tuvopreset'", ""};
}

}  // namespace
}  // namespace cli
}  // namespace tuvo

// With no arguments the usage goes to standard output and the exit is 0, as
// for --help: nothing was asked that could fail.
int main(int argc, char** argv) {
    using namespace tuvo::cli;
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command.empty() || command == "--help" || command == "-h")
        return printHelp("");
    if (command == "help")
        return argc <= 3 ? printHelp(argc == 3 ? argv[2] : "") : usage("help takes one COMMAND", "tuvo --help");
    if (command == "--version")
        return argc == 2 ? printVersion() : usage("--version takes no arguments", "tuvo --help");
    if (commandHelp(command) == nullptr)
        return usage("unknown command '" + command + "'", "tuvo --help");
    gCommand = command;
    if (asksHelp(argc - 2, argv + 2))
        return printHelp(command);
    try {
        return runCommand(command, argc - 2, argv + 2);
    } catch (const UsageError& e) {
        removeTemporaries();
        return usage(e);
    } catch (const std::bad_alloc&) {
        removeTemporaries();
        return runtimeError("out of memory");
    } catch (const std::exception& e) {
        removeTemporaries();
        return runtimeError(e.what());
    }
}
