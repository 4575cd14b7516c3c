// The built VST3 module, driven through the host in this folder the way a host
// application drives it: factory classes, buses, parameter descriptors and
// conversions, processing with and without parameter queues, and saved state.
// The module path comes from TUVO_VST3_MODULE (set by CTest).
#include "AnalysisButton.hpp"
#include "FactoryPresets.hpp"
#include "HostPresets.hpp"
#include "Parameters.hpp"
#include "Vst3Host.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tuvo {
namespace {

using namespace vst3host;
using namespace std::string_literals;

// The framework puts two internal parameters first (0 buffer size, 1 sample rate),
// so parameter index i is VST3 id i + 2.
constexpr uint32_t kInternalParameters = 2;
constexpr v3_param_id idOf(uint32_t index) { return index + kInternalParameters; }

constexpr uint32_t fourCC(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// Hex text of four words, each word's bytes in little-endian order.
std::string idText(const std::vector<uint32_t>& words) {
    std::string text;
    char byte[3];
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8) {
            std::snprintf(byte, sizeof byte, "%02X", (word >> shift) & 0xFFu);
            text += byte;
        }
    return text;
}

constexpr uint32_t kStateParameters = 151;  // every input, analyze_vocal included
const std::string kStateBegin("__dpf_parameters_begin__\0", 25);
const std::string kStateEnd("__dpf_parameters_end__\0\xfe\0", 25);

constexpr int32_t kBlock = 512;
constexpr double kRate = 48000.0;
constexpr double kTwoPi = 6.283185307179586;

uint32_t bitsOf(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Collects what differs, keeping the first few for the failure message.
struct Mismatches {
    int count = 0;
    std::string list;
    void add(const std::string& what) {
        if (count++ < 8)
            list += "\n  " + what;
    }
};

bool isWholeNumberParameter(uint32_t index) {
    return (parameterInfo(index).hints & (kHintInteger | kHintBoolean)) != 0;
}

std::vector<uint32_t> stateIndices() {
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < kParameterCount; ++i)
        if (!isOutputParameter(i))
            indices.push_back(i);
    return indices;
}

// Left: sine of the given amplitude at 997 Hz; right: half of it at 1503 Hz.
struct Stereo {
    std::vector<float> left, right;
};
Stereo tone(size_t frames, float amplitude) {
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t n = 0; n < frames; ++n) {
        s.left[n] = amplitude * static_cast<float>(std::sin(kTwoPi * 997.0 * n / kRate));
        s.right[n] = 0.5f * amplitude * static_cast<float>(std::sin(kTwoPi * 1503.0 * n / kRate));
    }
    return s;
}

std::vector<float> interleave(const Stereo& s) {
    std::vector<float> out(2 * s.left.size());
    for (size_t n = 0; n < s.left.size(); ++n) {
        out[2 * n] = s.left[n];
        out[2 * n + 1] = s.right[n];
    }
    return out;
}

// One block of `frames` from `in` at `offset` into `out`; both queues may be null.
v3_result processBlock(Instance& instance, const Stereo& in, size_t offset, Stereo& out, int32_t frames,
                       ParameterChanges* inputChanges = nullptr, ParameterChanges* outputChanges = nullptr) {
    const float* inputs[2] = {in.left.data() + offset, in.right.data() + offset};
    float* outputs[2] = {out.left.data() + offset, out.right.data() + offset};
    return instance.process(inputs, outputs, frames, inputChanges, outputChanges);
}

bool allFinite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// Random values inside every input's range, whole numbers for integers and
// switches. analyze_vocal stays 0: it is a request, and always reads back as 0.
std::vector<float> randomInputs(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> values(kParameterCount, 0.0f);
    for (uint32_t i : stateIndices()) {
        if (i == kAnalyzeVocal)
            continue;
        const ParameterInfo& p = parameterInfo(i);
        float v = std::clamp(p.min + unit(rng) * (p.max - p.min), p.min, p.max);
        values[i] = isWholeNumberParameter(i) ? std::round(v) : v;
    }
    return values;
}

// The saved text: begin marker, one symbol/value pair per input in index order,
// end marker, 0xFE, NUL; every value equal to `values` to the bit, whole-number
// parameters written without a fraction.
void expectStateHolds(const std::string& state, const std::vector<float>& values) {
    ASSERT_GT(state.size(), kStateBegin.size() + kStateEnd.size());
    EXPECT_EQ(state.substr(0, kStateBegin.size()), kStateBegin);
    EXPECT_EQ(state.substr(state.size() - kStateEnd.size()), kStateEnd);
    StatePairs pairs;
    ASSERT_TRUE(parseParameterState(state, pairs));
    ASSERT_EQ(pairs.size(), kStateParameters);

    const std::vector<uint32_t> indices = stateIndices();
    Mismatches wrong;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const uint32_t i = indices[k];
        const ParameterInfo& p = parameterInfo(i);
        const std::string& text = pairs[k].second;
        float read = 0.0f;
        const bool whole = !isWholeNumberParameter(i) || text == std::to_string(static_cast<int>(values[i]));
        if (pairs[k].first != p.symbol || !parseValue(text, read) || bitsOf(read) != bitsOf(values[i]) || !whole)
            wrong.add(pairs[k].first + " = " + text + " (set " + p.symbol + " = " + formatValue(values[i]) + ")");
    }
    EXPECT_EQ(wrong.count, 0) << wrong.list;
}

// Sets random values through the input queue, saves them, loads them into a fresh
// instance and reads them back to the bit. On the way the streams move fewer bytes
// than asked, as some hosts' streams do.
void checkStateRoundTrip(Module& module, uint32_t seed) {
    const std::vector<float> values = randomInputs(seed);

    Instance source(module);
    ASSERT_EQ(source.setupProcessing(), V3_OK);
    ASSERT_EQ(source.start(), V3_OK);
    ParameterChanges changes;
    for (uint32_t i : stateIndices())
        if (i != kAnalyzeVocal)
            changes.queue(idOf(i)).add(0, source.toNormalised(idOf(i), values[i]));
    const Stereo silence = tone(kBlock, 0.0f);
    Stereo out = silence;
    ASSERT_EQ(processBlock(source, silence, 0, out, kBlock, &changes), V3_OK);

    const std::string saved = source.getState();
    expectStateHolds(saved, values);
    EXPECT_TRUE(source.getState({7}) == saved) << "through a stream taking 7 bytes per write";

    // The first read is filled and later ones get 24 bytes, so symbols and values
    // straddle reads; the byte just past each short read is then the NUL that
    // followed the begin marker in the first read, and must not end a text.
    Instance restored(module);
    ASSERT_EQ(restored.setupProcessing(), V3_OK);
    EXPECT_EQ(restored.setState(saved, {0, 24}), V3_OK);
    expectStateHolds(restored.getState(), values);
    EXPECT_EQ(restored.handler().restartsInsideStateLoad, 0)
        << "the controller called back into the host while it was loading the state";
    Mismatches controllerWrong;
    for (uint32_t i : stateIndices()) {
        if (i == kAnalyzeVocal)
            continue;
        const double held = v3_cpp_obj(restored.controller())->get_parameter_normalised(restored.controller(), idOf(i));
        if (held != restored.toNormalised(idOf(i), values[i]))
            controllerWrong.add(std::string(parameterInfo(i).symbol) + " at " + std::to_string(held));
    }
    EXPECT_EQ(controllerWrong.count, 0) << "controller values differ:" << controllerWrong.list;

    ASSERT_EQ(restored.start(), V3_OK);
    const Stereo in = tone(kBlock, 0.25f);
    ASSERT_EQ(processBlock(restored, in, 0, out, kBlock), V3_OK);
    EXPECT_TRUE(allFinite(out.left) && allFinite(out.right));
}

// Every sample from `first` on equals reference·ratio within a relative tolerance.
void expectScaled(const std::vector<float>& actual, const std::vector<float>& reference, double ratio, size_t first,
                  double tolerance) {
    ASSERT_EQ(actual.size(), reference.size());
    size_t bad = 0, firstBad = 0;
    float loudest = 0.0f;
    for (size_t k = first; k < actual.size(); ++k) {
        const double want = reference[k] * ratio;
        loudest = std::max(loudest, std::abs(reference[k]));
        if (!(std::abs(actual[k] - want) <= tolerance * std::abs(want) + 1e-9) && bad++ == 0)
            firstBad = k;
    }
    EXPECT_EQ(bad, 0u) << "first at sample " << firstBad << ": " << actual[firstBad] << " instead of "
                       << reference[firstBad] * ratio;
    EXPECT_GT(loudest, 0.01f) << "the reference carries signal";
}

// Switches the process locale for one scope.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        saved_ = current != nullptr ? current : "C";
        active_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool active() const { return active_; }

private:
    std::string saved_;
    bool active_ = false;
};

// Collects what is written to the standard error stream, by the module too, until
// text() is called.
class StderrCapture {
public:
    StderrCapture()
        : path_((std::filesystem::temp_directory_path() / ("tuvo-stderr-" + std::to_string(getpid()))).string()) {
        std::fflush(stderr);
        file_ = std::fopen(path_.c_str(), "w+b");
        if (file_ != nullptr) {
            saved_ = dup(fileno(stderr));
            dup2(fileno(file_), fileno(stderr));
        }
    }
    ~StderrCapture() {
        text();
        if (file_ != nullptr)
            std::fclose(file_);
        std::remove(path_.c_str());
    }
    bool active() const { return file_ != nullptr; }
    // Ends the capture and returns what was written.
    std::string text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, fileno(stderr));
            close(saved_);
            saved_ = -1;
            std::fseek(file_, 0, SEEK_SET);
            char buffer[512];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
                text_.append(buffer, n);
        }
        return text_;
    }

private:
    std::string path_, text_;
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

class Vst3ModuleTest : public ::testing::Test {
protected:
    // The module is loaded once for the whole suite, as a host keeps it loaded.
    static void SetUpTestSuite() {
        const char* path = std::getenv("TUVO_VST3_MODULE");
        if (path == nullptr || *path == '\0') {
            loadError_ = "TUVO_VST3_MODULE is not set; point it at the built Tuvo VST3 binary";
            return;
        }
        try {
            module_ = std::make_unique<Module>(path);
        } catch (const std::exception& e) {
            loadError_ = e.what();
        }
    }
    static void TearDownTestSuite() { module_.reset(); }

    void SetUp() override {
        if (module_ == nullptr)
            FAIL() << loadError_;
    }

    static Module& module() { return *module_; }

private:
    static inline std::unique_ptr<Module> module_;
    static inline std::string loadError_;
};

TEST_F(Vst3ModuleTest, FactoryListsTheEffectAndItsController) {
    EXPECT_STREQ(module().factoryInfo().vendor, "Tuvo Audio");
    ASSERT_EQ(module().classes().size(), 2u);
    const ClassInfo* audio = module().findClass("Audio Module Class");
    const ClassInfo* controller = module().findClass("Component Controller Class");
    ASSERT_NE(audio, nullptr);
    ASSERT_NE(controller, nullptr);

    EXPECT_EQ(audio->name, "Tuvo");
    EXPECT_EQ(audio->subCategories, "Fx");
    EXPECT_EQ(audio->vendor, "Tuvo Audio");
    EXPECT_EQ(audio->version, "1.28.0");
    // Hosts store the printed class id in their projects, so it is the same text on
    // every platform (this test runs on the Linux and the Windows build): the words
    // 'DPF ', the role, 'StV1' and the brand code 0, each word's bytes little-endian.
    EXPECT_EQ(audio->printedId, idText({fourCC("DPF "), fourCC("clas"), fourCC("StV1"), 0}));
    EXPECT_EQ(audio->printedId, "2046504473616C633156745300000000") << "the text saved projects hold";
    EXPECT_EQ(controller->printedId, idText({fourCC("DPF "), fourCC("ctrl"), fourCC("StV1"), 0}));

    // The component names that controller class as its own.
    Instance instance(module());
    v3_tuid named{};
    ASSERT_EQ(v3_cpp_obj(instance.component())->get_controller_class_id(instance.component(), named), V3_OK);
    EXPECT_EQ(std::memcmp(named, controller->id, sizeof named), 0);
}

TEST_F(Vst3ModuleTest, BusesAndParametersAreWhatTheTableDeclares) {
    Instance instance(module());
    v3_component** component = instance.component();
    auto* c = v3_cpp_obj(component);
    EXPECT_EQ(c->get_bus_count(component, V3_AUDIO, V3_INPUT), 1);
    EXPECT_EQ(c->get_bus_count(component, V3_AUDIO, V3_OUTPUT), 1);
    EXPECT_EQ(c->get_bus_count(component, V3_EVENT, V3_INPUT), 0);
    EXPECT_EQ(c->get_bus_count(component, V3_EVENT, V3_OUTPUT), 0);
    const struct {
        int32_t direction;
        const char* name;
    } buses[] = {{V3_INPUT, "Audio Input"}, {V3_OUTPUT, "Audio Output"}};
    for (const auto& bus : buses) {
        v3_bus_info info{};
        ASSERT_EQ(c->get_bus_info(component, V3_AUDIO, bus.direction, 0, &info), V3_OK);
        EXPECT_EQ(toUtf8(info.bus_name, 128), bus.name);
        EXPECT_EQ(info.channel_count, 2);
        EXPECT_EQ(info.bus_type, V3_MAIN);
        EXPECT_NE(info.flags & V3_DEFAULT_ACTIVE, 0u);
        v3_speaker_arrangement arrangement = 0;
        ASSERT_EQ(
            v3_cpp_obj(instance.processor())->get_bus_arrangement(instance.processor(), bus.direction, 0, &arrangement),
            V3_OK);
        EXPECT_EQ(arrangement, static_cast<v3_speaker_arrangement>(V3_SPEAKER_L | V3_SPEAKER_R));
    }
    EXPECT_EQ(v3_cpp_obj(instance.processor())->get_latency_samples(instance.processor()), 0u);
    // A bus that does not exist is an error, and the structure stays as it was.
    for (int32_t direction : {V3_INPUT, V3_OUTPUT})
        for (const auto& [media, index] : {std::pair{V3_AUDIO, 1}, std::pair{V3_AUDIO, 7}, std::pair{V3_EVENT, 0}}) {
            v3_bus_info info{};
            info.channel_count = 42;
            EXPECT_NE(c->get_bus_info(component, media, direction, index, &info), V3_OK) << media << " " << index;
            EXPECT_EQ(info.channel_count, 42);
        }

    v3_edit_controller** controller = instance.controller();
    auto* e = v3_cpp_obj(controller);
    ASSERT_EQ(e->get_parameter_count(controller), static_cast<int32_t>(kParameterCount + kInternalParameters));
    const char* internal[kInternalParameters] = {"Buffer Size", "Sample Rate"};
    for (uint32_t k = 0; k < kInternalParameters; ++k) {
        v3_param_info info{};
        ASSERT_EQ(e->get_parameter_info(controller, static_cast<int32_t>(k), &info), V3_OK);
        EXPECT_EQ(info.param_id, k);
        EXPECT_EQ(toUtf8(info.title, 128), internal[k]);
        EXPECT_EQ(info.flags & (V3_PARAM_READ_ONLY | V3_PARAM_IS_HIDDEN), V3_PARAM_READ_ONLY | V3_PARAM_IS_HIDDEN);
    }
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        const ParameterInfo& p = parameterInfo(i);
        SCOPED_TRACE(p.symbol);
        v3_param_info info{};
        ASSERT_EQ(e->get_parameter_info(controller, static_cast<int32_t>(idOf(i)), &info), V3_OK);
        EXPECT_EQ(info.param_id, idOf(i));
        EXPECT_EQ(toUtf8(info.title, 128), p.name);
        EXPECT_EQ(toUtf8(info.units, 128), p.unit);
        EXPECT_EQ((info.flags & V3_PARAM_READ_ONLY) != 0, isOutputParameter(i));
        EXPECT_EQ((info.flags & V3_PARAM_CAN_AUTOMATE) != 0, (p.hints & kHintAutomatable) != 0);
        EXPECT_EQ(info.flags & V3_PARAM_IS_HIDDEN, 0);
        const int32_t steps = isBooleanParameter(i)   ? 1
                              : isIntegerParameter(i) ? static_cast<int32_t>(p.max - p.min)
                                                      : 0;
        EXPECT_EQ(info.step_count, steps);
        const double defaultNormalised = (p.def - p.min) / (p.max - p.min);
        EXPECT_NEAR(info.default_normalised_value, defaultNormalised, 1e-6);
        EXPECT_NEAR(e->get_parameter_normalised(controller, idOf(i)), defaultNormalised, 1e-6);
    }

    // Normalised -> plain: min + n·(max − min); switches snap at the midpoint,
    // integers take the nearest whole number with halves away from zero.
    const struct {
        uint32_t index;
        double normalised, plain;
    } conversions[] = {
        {kInput, 0.0, -18.0},     {kInput, 1.0, 18.0},   {kInput, 0.25, -9.0},      {kCleanup, 0.5, 120.0},
        {kSatTone, 0.4975, -0.5}, {kEqOn, 0.49, 0.0},    {kEqOn, 0.51, 1.0},        {kFetRatio, 0.125, 1.0},
        {kFetRatio, 0.375, 2.0},  {kFetRatio, 0.3, 1.0}, {kEnhanceVoice, 0.5, 2.0}, {kGateThreshold, 0.2, -64.0},
    };
    for (const auto& row : conversions) {
        SCOPED_TRACE(std::string(parameterInfo(row.index).symbol) + " at " + std::to_string(row.normalised));
        EXPECT_NEAR(instance.toPlain(idOf(row.index), row.normalised), row.plain, 1e-5);
        if (!isWholeNumberParameter(row.index)) {
            EXPECT_NEAR(instance.toNormalised(idOf(row.index), row.plain), row.normalised, 1e-6);
        }
    }
}

// Generic editors and automation lanes show the editor's text; typed text is read
// with the same rules, and text that is no value is refused.
TEST_F(Vst3ModuleTest, ValueTextIsTheEditorsAndTypedTextIsRead) {
    Instance instance(module());
    v3_edit_controller** controller = instance.controller();
    auto* c = v3_cpp_obj(controller);
    const struct {
        uint32_t index;
        float plain;
        const char* text;
    } shown[] = {
        {kOutput, -1.0f, "-1.0 dB"}, {kFetAttack, 250.0f, "250 \xC2\xB5s"}, {kChorusRate, 0.72f, "0.72 Hz"},
        {kSatMode, 1.0f, "Tape"},    {kFetRatio, 4.0f, "All Buttons"},      {kPlateOn, 1.0f, "On"},
        {kSatOn, 0.0f, "Off"},       {kPresenceFreq, 2900.0f, "2900 Hz"},   {kLeftPeak, -60.0f, "-60.0 dBFS"},
    };
    for (const auto& t : shown) {
        v3_str_128 text{};
        ASSERT_EQ(c->get_parameter_string_for_value(controller, idOf(t.index),
                                                    instance.toNormalised(idOf(t.index), t.plain), text),
                  V3_OK);
        EXPECT_EQ(toUtf8(text, 128), t.text) << parameterInfo(t.index).symbol;
    }
    const struct {
        uint32_t index;
        const char* text;
        bool read;  // else refused with V3_INVALID_ARG
        double plain;
    } typed[] = {
        {kPresenceFreq, "1.2k", true, 1200.0}, {kFetAttack, "300 \xC2\xB5s", true, 300.0},
        {kSatMode, "tape", true, 1.0},         {kPlateOn, "off", true, 0.0},
        {kOutput, "-6.5 dB", true, -6.5},      {kSatMode, "Tapes", false, 0.0},
        {kOutput, "loud", false, 0.0},         {kOutput, "3 Hz", false, 0.0},
    };
    for (const auto& t : typed) {
        std::vector<int16_t> text = toUtf16(t.text);
        double normalised = -1.0;
        const v3_result result = c->get_parameter_value_for_string(controller, idOf(t.index), text.data(), &normalised);
        EXPECT_EQ(result, static_cast<v3_result>(t.read ? V3_OK : V3_INVALID_ARG))
            << parameterInfo(t.index).symbol << " '" << t.text << "'";
        if (t.read) {
            EXPECT_NEAR(instance.toPlain(idOf(t.index), normalised), t.plain, 1e-3) << t.text;
        }
    }
}

// Little-endian integer of `bytes` bytes at `at`.
uint64_t readLittleEndian(const std::string& data, size_t at, int bytes) {
    uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k)
        v = (v << 8) | static_cast<uint8_t>(data.at(at + static_cast<size_t>(k)));
    return v;
}

// The factory chains' preset files, as a host reads them: the header names our
// audio class, the chunk list points at the component state, and loading that
// state gives every value the editor's Preset Bank applies for the chain.
TEST_F(Vst3ModuleTest, FactoryPresetFilesLoadThePresetBanksValues) {
#ifdef TUVO_VST3_PRESETS
    const char* dir = TUVO_VST3_PRESETS;
#else
    GTEST_SKIP() << "the preset files are written by the Linux build";
    const char* dir = "";
#endif
    const ClassInfo* audio = module().findClass("Audio Module Class");
    ASSERT_NE(audio, nullptr);
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p) {
        const std::filesystem::path path = std::filesystem::path(dir) / factoryVst3PresetName(p);
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(file.size(), 48u) << path;
        EXPECT_EQ(file.substr(0, 4), "VST3");
        EXPECT_EQ(readLittleEndian(file, 4, 4), 1u);
        EXPECT_EQ(file.substr(8, 32), audio->printedId) << "the class the file applies to";
        const size_t list = readLittleEndian(file, 40, 8);
        ASSERT_EQ(file.substr(list, 4), "List");
        ASSERT_EQ(readLittleEndian(file, list + 4, 4), 1u);
        ASSERT_EQ(file.substr(list + 8, 4), "Comp");
        const std::string state =
            file.substr(readLittleEndian(file, list + 12, 8), readLittleEndian(file, list + 20, 8));

        Instance instance(module());
        ASSERT_EQ(instance.setupProcessing(), V3_OK);
        ASSERT_EQ(instance.setState(state), V3_OK) << factoryPresetName(p);
        StatePairs pairs;
        ASSERT_TRUE(parseParameterState(instance.getState(), pairs));
        Mismatches wrong;
        for (const auto& [symbol, text] : pairs) {
            const int32_t i = findParameter(symbol.c_str());
            float held = 0.0f;
            if (i < 0 || !isPresetParameter(static_cast<uint32_t>(i)))
                continue;
            const double controller = instance.toPlain(
                idOf(i), v3_cpp_obj(instance.controller())->get_parameter_normalised(instance.controller(), idOf(i)));
            const float want = factoryPresetValue(p, static_cast<uint32_t>(i));
            if (!parseValue(text, held) || held != want ||
                std::abs(controller - want) > 1e-4 * std::max(1.0f, std::abs(want)))
                wrong.add(symbol + " = " + text + " (controller " + std::to_string(controller) + ", bank " +
                          formatValue(want) + ")");
        }
        EXPECT_EQ(wrong.count, 0) << factoryPresetName(p) << ":" << wrong.list;
    }
}

TEST_F(Vst3ModuleTest, ProcessesStereoWithOrWithoutAnOutputQueue) {
    Instance metered(module()), plain(module());  // `plain` gets no output parameter queue

    // A host may offer other layouts first; only stereo in, stereo out is taken.
    v3_speaker_arrangement mono = V3_SPEAKER_M;
    EXPECT_NE(v3_cpp_obj(metered.processor())->set_bus_arrangements(metered.processor(), &mono, 1, &mono, 1), V3_OK);
    for (Instance* instance : {&metered, &plain}) {
        ASSERT_EQ(instance->setupProcessing(), V3_OK);
        ASSERT_EQ(instance->start(), V3_OK);
    }

    constexpr size_t kBlocks = 100;  // about one second, so early meter peaks have decayed
    const Stereo in = tone(kBlock * kBlocks, 0.25f);
    Stereo withQueue = in, withoutQueue = in;
    double meter[2] = {NAN, NAN};  // last reported left/right peak, dBFS
    for (size_t b = 0; b < kBlocks; ++b) {
        ParameterChanges reported;
        ASSERT_EQ(processBlock(metered, in, b * kBlock, withQueue, kBlock, nullptr, &reported), V3_OK);
        ASSERT_EQ(processBlock(plain, in, b * kBlock, withoutQueue, kBlock), V3_OK);
        for (uint32_t ch = 0; ch < 2; ++ch)
            if (const ParameterValueQueue* q = reported.find(idOf(kLeftPeak + ch));
                q != nullptr && !q->points().empty())
                meter[ch] = metered.toPlain(q->id(), q->points().back().second);
    }
    EXPECT_TRUE(allFinite(withQueue.left) && allFinite(withQueue.right));
    EXPECT_TRUE(withQueue.left == withoutQueue.left && withQueue.right == withoutQueue.right)
        << "the output queue changes nothing in the audio";

    // The peak meters that reach the host match the last block's output peaks.
    const std::vector<float>* outputs[2] = {&withQueue.left, &withQueue.right};
    for (uint32_t ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch == 0 ? "left" : "right");
        float peak = 0.0f;
        for (size_t n = (kBlocks - 1) * kBlock; n < kBlocks * kBlock; ++n)
            peak = std::max(peak, std::abs((*outputs[ch])[n]));
        EXPECT_GT(peak, 0.01f) << "audio passes";
        EXPECT_NEAR(meter[ch], 20.0 * std::log10(peak), 1.0);
    }
}

// Validators pass queues for no parameter of ours ("no parameter", 0xFFFFFFFF, or an id
// past the last one) among real ones. Those are skipped quietly, and every other change
// of the block still arrives: at its start (applied before processing) and later in it
// (applied after).
TEST_F(Vst3ModuleTest, QueuesForNoParameterLeaveTheBlocksOtherChanges) {
    Instance instance(module());
    ASSERT_EQ(instance.setupProcessing(), V3_OK);
    ASSERT_EQ(instance.start(), V3_OK);
    const struct {
        uint32_t index;
        int32_t offset;
        float value;
    } changed[] = {{kOutput, 0, -18.0f}, {kMix, 300, 40.0f}};
    ParameterChanges changes;
    changes.queue(0xFFFFFFFFu).add(0, 0.5);
    changes.queue(idOf(changed[0].index)).add(0, instance.toNormalised(idOf(changed[0].index), changed[0].value));
    changes.queue(idOf(kParameterCount)).add(10, 1.0);
    changes.queue(idOf(changed[1].index))
        .add(changed[1].offset, instance.toNormalised(idOf(changed[1].index), changed[1].value));

    const Stereo in = tone(kBlock, 0.25f);
    Stereo out = in;
    StderrCapture capture;
    ASSERT_TRUE(capture.active());
    ASSERT_EQ(processBlock(instance, in, 0, out, kBlock, &changes), V3_OK);
    EXPECT_EQ(capture.text(), "") << "printed while processing";

    StatePairs pairs;
    ASSERT_TRUE(parseParameterState(instance.getState(), pairs));
    for (const auto& c : changed) {
        const char* symbol = parameterInfo(c.index).symbol;
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == symbol; });
        ASSERT_NE(it, pairs.end()) << symbol;
        float held = NAN;
        EXPECT_TRUE(parseValue(it->second, held) && std::abs(held - c.value) < 1e-3f)
            << symbol << " = " << it->second << " instead of " << c.value << " (set at frame " << c.offset << ")";
    }
}

// Automation points inside one block take effect at their own frames: a ramp of
// points in a 512-frame block gives the output of the same changes made at the
// start of blocks that begin at those frames.
TEST_F(Vst3ModuleTest, AutomationPointsInsideABlockLandOnTheirFrames) {
    const struct {
        uint32_t index;
        std::vector<std::pair<int32_t, float>> points;  // (frame, plain value)
    } ramps[] = {
        {kOutput, {{0, -6.0f}, {37, -3.0f}, {100, 0.0f}, {301, 3.0f}, {511, 6.0f}}},
        {kMix, {{64, 80.0f}, {200, 40.0f}}},
        {kSatOn, {{150, 1.0f}}},
    };
    Instance whole(module()), pieces(module());
    for (Instance* instance : {&whole, &pieces}) {
        ASSERT_EQ(instance->setupProcessing(), V3_OK);
        ASSERT_EQ(instance->start(), V3_OK);
    }
    const Stereo in = tone(2 * kBlock, 0.4f);
    Stereo a = in, b = in;
    ASSERT_EQ(processBlock(whole, in, 0, a, kBlock), V3_OK);  // a block before, so the ramps start from rest
    ASSERT_EQ(processBlock(pieces, in, 0, b, kBlock), V3_OK);

    ParameterChanges changes;
    std::vector<int32_t> cuts{0, kBlock};
    for (const auto& ramp : ramps)
        for (const auto& [frame, value] : ramp.points) {
            changes.queue(idOf(ramp.index)).add(frame, whole.toNormalised(idOf(ramp.index), value));
            cuts.push_back(frame);
        }
    ASSERT_EQ(processBlock(whole, in, kBlock, a, kBlock, &changes), V3_OK);

    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        ParameterChanges atStart;
        for (const auto& ramp : ramps)
            for (const auto& [frame, value] : ramp.points)
                if (frame == cuts[k])
                    atStart.queue(idOf(ramp.index)).add(0, pieces.toNormalised(idOf(ramp.index), value));
        ASSERT_EQ(processBlock(pieces, in, kBlock + cuts[k], b, cuts[k + 1] - cuts[k], &atStart), V3_OK);
    }
    Mismatches differ;
    for (size_t n = kBlock; n < 2 * kBlock; ++n)
        if (bitsOf(a.left[n]) != bitsOf(b.left[n]) || bitsOf(a.right[n]) != bitsOf(b.right[n]))
            differ.add("frame " + std::to_string(n - kBlock));
    EXPECT_EQ(differ.count, 0) << differ.list;
}

// The reported tail covers the ring-out of the current settings (a noise burst,
// then silence until the output stays under -90 dBFS) and follows changes.
TEST_F(Vst3ModuleTest, TailCoversTheRingOutOfTheCurrentSettings) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, float>> settings;
    } cases[] = {
        {"defaults", {}},
        {"long plate", {{"plate_on", 1}, {"plate_mix", 65}, {"plate_decay", 100}}},
        {"long delay", {{"delay_on", 1}, {"delay_mix", 100}, {"delay_feedback", 72}, {"delay_time", 900}}},
        {"long room", {{"space_on", 1}, {"space", 100}, {"room_decay", 100}}},
    };
    uint32_t previous = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Instance instance(module());
        ASSERT_EQ(instance.setupProcessing(), V3_OK);
        StatePairs pairs;
        ASSERT_TRUE(parseParameterState(instance.getState(), pairs));
        for (const auto& [symbol, value] : c.settings)
            std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == symbol; })->second =
                formatValue(value);
        ASSERT_EQ(instance.setState(makeParameterState(pairs)), V3_OK);
        ASSERT_EQ(instance.start(), V3_OK);
        const uint32_t tail = v3_cpp_obj(instance.processor())->get_tail_samples(instance.processor());
        EXPECT_NE(tail, previous) << "the tail follows the settings";
        previous = tail;

        const size_t burst = static_cast<size_t>(kRate / 2), frames = burst + tail + static_cast<size_t>(kRate);
        Stereo in{std::vector<float>(frames), std::vector<float>(frames)};
        std::mt19937 random(5);
        std::uniform_real_distribution<float> uniform(-0.8f, 0.8f);
        for (size_t n = 0; n < burst; ++n)
            in.left[n] = in.right[n] = uniform(random);
        Stereo out = in;
        for (size_t at = 0; at < frames; at += kBlock)
            ASSERT_EQ(processBlock(instance, in, at, out, static_cast<int32_t>(std::min<size_t>(kBlock, frames - at))),
                      V3_OK);
        size_t last = burst;
        for (size_t n = burst; n < frames; ++n)
            if (std::abs(out.left[n]) > 3.16e-5f || std::abs(out.right[n]) > 3.16e-5f)
                last = n;
        EXPECT_GE(tail, last - burst) << "rings " << (last - burst) << " frames";
    }
}

TEST_F(Vst3ModuleTest, OutputTrimFromTheQueueOrTheStateScalesTheWholeOutput) {
    const ParameterInfo& trim = parameterInfo(kOutput);
    const float target = trim.min;
    const double ratio = std::pow(10.0, (target - trim.def) / 20.0);
    const Stereo in = tone(static_cast<size_t>(kRate), 0.1f);
    const std::vector<float> input = interleave(in);

    const std::vector<float> reference = renderInterleaved(module(), input, {});
    // Set through the state before activation, the trim holds from the first
    // sample: the two renders differ by the gain ratio to float rounding.
    expectScaled(renderInterleaved(module(), input, {{"output", target}}), reference, ratio, 0, 1e-5);

    // Set through the input queue at sample 0 of the first block, the trim glides
    // from its default. Macros never snap, so the glide stops where a step falls
    // below half a float step of the value: about 7e-4 dB short of -18 dB, a gain
    // error under 1e-4. By the second half it has long stopped there.
    Instance queued(module());
    ASSERT_EQ(queued.setupProcessing(), V3_OK);
    ASSERT_EQ(queued.start(), V3_OK);
    Stereo out = in;
    for (size_t at = 0; at < in.left.size(); at += kBlock) {
        ParameterChanges changes;
        if (at == 0)
            changes.queue(idOf(kOutput)).add(0, queued.toNormalised(idOf(kOutput), target));
        const auto frames = static_cast<int32_t>(std::min<size_t>(kBlock, in.left.size() - at));
        ASSERT_EQ(processBlock(queued, in, at, out, frames, &changes), V3_OK);
    }
    expectScaled(interleave(out), reference, ratio, input.size() / 2, 2e-4);
}

// "Analyze Vocal" pressed in the editor and handed over as hosts do, either
// the last value of each press in one point or every value sent as its own
// point: every press starts a five-second measurement. A restart with the
// value sent again and a reload of the saved state start none.
TEST_F(Vst3ModuleTest, EveryAnalysisPressStartsAMeasurement) {
    constexpr size_t kMeasurementBlocks = 240000 / kBlock + 1;  // with the press's block, five seconds
    const Stereo silence = tone(kBlock, 0.0f);
    for (const bool merged : {true, false}) {
        SCOPED_TRACE(merged ? "one point per press" : "one point per value sent");
        Instance instance(module());
        ASSERT_EQ(instance.setupProcessing(), V3_OK);
        ASSERT_EQ(instance.start(), V3_OK);
        test::AnalysisButton button;
        float progress = 0.0f;  // as last reported to the host, and passed on to the editor
        auto block = [&](const std::vector<float>& analyzeValues) {
            ParameterChanges changes, reported;
            for (float v : analyzeValues)
                changes.queue(idOf(kAnalyzeVocal)).add(0, instance.toNormalised(idOf(kAnalyzeVocal), v));
            Stereo out = silence;
            EXPECT_EQ(processBlock(instance, silence, 0, out, kBlock, &changes, &reported), V3_OK);
            if (const ParameterValueQueue* q = reported.find(idOf(kAnalysisProgress)); q && !q->points().empty())
                progress = static_cast<float>(instance.toPlain(q->id(), q->points().back().second));
            button.report(kAnalysisProgress, progress);
        };
        std::vector<float> sent;
        // A press, then five seconds of silence: true when a measurement
        // started in the press's block and failed (no signal) at its end.
        auto pressAndMeasure = [&] {
            sent = button.press();
            block(merged && !sent.empty() ? std::vector<float>{sent.back()} : sent);
            const bool started = progress > 0.0f && progress < 0.01f;
            for (size_t b = 0; b < kMeasurementBlocks; ++b)
                block({});
            return started && progress == -1.0f;
        };
        block({});
        for (int press = 1; press <= 3; ++press)
            EXPECT_TRUE(pressAndMeasure()) << "press " << press;

        instance.stop();
        ASSERT_EQ(instance.start(), V3_OK);
        block(sent);
        EXPECT_EQ(progress, -1.0f) << "the last value sent again after a restart";
        EXPECT_EQ(instance.setState(instance.getState()), V3_OK);
        const double held =
            v3_cpp_obj(instance.controller())->get_parameter_normalised(instance.controller(), idOf(kAnalyzeVocal));
        button.report(kAnalyzeVocal, static_cast<float>(instance.toPlain(idOf(kAnalyzeVocal), held)));
        block({});
        EXPECT_EQ(progress, -1.0f) << "the saved state loaded again";
        EXPECT_TRUE(pressAndMeasure()) << "a press after the reload";
    }
}

TEST_F(Vst3ModuleTest, StateRoundTripIsBitExact) { checkStateRoundTrip(module(), 1); }

TEST_F(Vst3ModuleTest, StateRoundTripIgnoresACommaDecimalLocale) {
    ScopedLocale german("de_DE.UTF-8");
    if (!german.active())
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (generate it with locale-gen)";
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale writes a decimal comma";
    checkStateRoundTrip(module(), 2);
}

TEST_F(Vst3ModuleTest, DamagedStatesLeaveAWorkingInstance) {
    Instance instance(module());
    ASSERT_EQ(instance.setupProcessing(), V3_OK);
    ASSERT_EQ(instance.start(), V3_OK);
    const std::string valid = instance.getState();
    std::mt19937 rng(7);
    std::string noise(4096, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(rng());

    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the middle", valid.substr(0, valid.size() / 2)},
        {"cut before the terminator", valid.substr(0, valid.size() - 3)},
        {"markers only", kStateBegin + kStateEnd},
        {"end marker first",
         "__dpf_parameters_end__\0input\0"
         "3\0\xfe\0"s},
        {"symbol without value", kStateBegin + "input\0"s + kStateEnd},
        {"junk values", kStateBegin +
                            "nosuch\0"
                            "1\0"
                            "input\0"
                            "abc\0"
                            "mix\0"
                            "nan\0"
                            "cleanup\0"
                            "1e39\0"
                            "drive\0"
                            "-inf\0"
                            "fet_ratio\0"
                            "x\0"s +
                            kStateEnd},
        {"random bytes", noise},
        {"no NUL at all", std::string(3000, 'x')},
        {"overlong symbol", kStateBegin + std::string(100000, 'k') +
                                "\0"
                                "1\0"s +
                                kStateEnd},
    };
    const Stereo in = tone(kBlock, 0.25f);
    Stereo out = in;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        instance.setState(c.bytes);  // may report an error, never more

        StatePairs pairs;
        ASSERT_TRUE(parseParameterState(instance.getState(), pairs));
        ASSERT_EQ(pairs.size(), kStateParameters);
        for (const auto& [symbol, text] : pairs) {
            const int32_t index = findParameter(symbol.c_str());
            ASSERT_GE(index, 0) << "unknown symbol " << symbol;
            const ParameterInfo& p = parameterInfo(static_cast<uint32_t>(index));
            float v = NAN;
            EXPECT_TRUE(parseValue(text, v) && v >= p.min && v <= p.max) << symbol << " = " << text;
        }
        ASSERT_EQ(processBlock(instance, in, 0, out, kBlock), V3_OK);
        EXPECT_TRUE(allFinite(out.left) && allFinite(out.right));
    }

    // Values outside a range are clamped on the way in.
    instance.setState(kStateBegin +
                      "eq_on\0"
                      "-7\0"
                      "fet_ratio\0"
                      "99\0"
                      "cleanup\0"
                      "1000\0"s +
                      kStateEnd);
    StatePairs pairs;
    ASSERT_TRUE(parseParameterState(instance.getState(), pairs));
    const struct {
        const char* symbol;
        const char* text;
    } clamped[] = {{"eq_on", "0"}, {"fet_ratio", "4"}, {"cleanup", "220"}};
    for (const auto& c : clamped) {
        auto it = std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == c.symbol; });
        ASSERT_NE(it, pairs.end()) << c.symbol;
        EXPECT_EQ(it->second, c.text) << c.symbol;
    }
}

}  // namespace
}  // namespace tuvo
