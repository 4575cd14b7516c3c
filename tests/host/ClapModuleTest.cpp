// The built CLAP module, loaded as a CLAP host does: entry, factory, one plug-in
// with its identity, 207 parameters, stereo audio ports, a state extension that
// saves and restores the parameters (also through short writes and reads),
// processing, the editor's analysis requests, and an entry a host deinitialises
// late at exit. The module path comes from TUVO_CLAP_MODULE (set by CTest).
#include "AnalysisButton.hpp"
#include "ClapHost.hpp"
#include "FactoryPresets.hpp"
#include "HostPresets.hpp"
#include "Parameters.hpp"
#include "clap/ext/audio-ports.h"
#include "clap/ext/params.h"
#include "clap/ext/preset-load.h"
#include "clap/ext/state.h"
#include "clap/ext/tail.h"
#include "clap/factory/preset-discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tuvo::test::ParamEvents;

// Memory streams that move at most `chunk` bytes per call.
struct OutStream {
    clap_ostream_t stream{this, write};
    std::string data;
    uint64_t chunk;
    explicit OutStream(uint64_t c) : chunk(c) {}
    static int64_t write(const clap_ostream_t* s, const void* buffer, uint64_t size) {
        auto* self = static_cast<OutStream*>(s->ctx);
        const uint64_t n = std::min(size, self->chunk);
        self->data.append(static_cast<const char*>(buffer), n);
        return static_cast<int64_t>(n);
    }
};

struct InStream {
    clap_istream_t stream{this, read};
    std::string data;
    size_t pos = 0;
    uint64_t chunk;
    InStream(std::string d, uint64_t c) : data(std::move(d)), chunk(c) {}
    static int64_t read(const clap_istream_t* s, void* buffer, uint64_t size) {
        auto* self = static_cast<InStream*>(s->ctx);
        const uint64_t n = std::min<uint64_t>({size, self->chunk, self->data.size() - self->pos});
        std::memcpy(buffer, self->data.data() + self->pos, n);
        self->pos += n;
        return static_cast<int64_t>(n);
    }
};

class ClapModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* path = std::getenv("TUVO_CLAP_MODULE");
        ASSERT_NE(path, nullptr) << "TUVO_CLAP_MODULE is not set";
        module_ = tuvo::test::loadClapModule(path);
        factory_ = module_.factory;
        ASSERT_NE(factory_, nullptr) << module_.error;
    }
    static void TearDownTestSuite() { tuvo::test::unloadClapModule(module_); }

    const clap_plugin_t* create() {
        const clap_plugin_descriptor_t* d = factory_->get_plugin_descriptor(factory_, 0);
        const clap_plugin_t* p = factory_->create_plugin(factory_, &tuvo::test::kClapHost, d->id);
        EXPECT_NE(p, nullptr);
        if (p != nullptr) {
            EXPECT_TRUE(p->init(p));
        }
        return p;
    }

    static std::string save(const clap_plugin_t* p, uint64_t chunk) {
        auto* state = static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
        OutStream out(chunk);
        EXPECT_TRUE(state->save(p, &out.stream));
        return out.data;
    }

    static double value(const clap_plugin_t* p, clap_id id) {
        auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
        double v = NAN;
        EXPECT_TRUE(params->get_value(p, id, &v));
        return v;
    }

    static tuvo::test::ClapModuleHandle module_;
    static const clap_plugin_factory_t* factory_;
};

tuvo::test::ClapModuleHandle ClapModule::module_;
const clap_plugin_factory_t* ClapModule::factory_ = nullptr;

TEST_F(ClapModule, IdentityAndParameters) {
    ASSERT_EQ(factory_->get_plugin_count(factory_), 1u);
    const clap_plugin_descriptor_t* d = factory_->get_plugin_descriptor(factory_, 0);
    EXPECT_STREQ(d->name, "Tuvo");
    EXPECT_STREQ(d->vendor, "Tuvo Audio");
    EXPECT_STREQ(d->version, "1.28.0");
    const clap_plugin_t* p = create();
    ASSERT_NE(p, nullptr);
    auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->count(p), 207u);
    clap_param_info_t info{};
    ASSERT_TRUE(params->get_info(p, 8, &info));
    EXPECT_STREQ(info.name, "Mix");
    EXPECT_EQ(info.default_value, 100.0);
    // No parameter belongs to a group: no module path (hosts that group by path
    // would build a folder per parameter).
    for (uint32_t i = 0; i < params->count(p); ++i) {
        ASSERT_TRUE(params->get_info(p, i, &info));
        EXPECT_STREQ(info.module, "") << info.name;
    }
    // The tail the reverb and delay ring out for: half a second and more at the defaults.
    auto* tail = static_cast<const clap_plugin_tail_t*>(p->get_extension(p, CLAP_EXT_TAIL));
    ASSERT_NE(tail, nullptr);
    EXPECT_GT(tail->get(p), 22050u);
    p->destroy(p);
}

// Generic editors and automation lanes show the editor's text; typed text is read
// with the same rules, and text that is no value is refused.
TEST_F(ClapModule, ValueTextIsTheEditorsAndTypedTextIsRead) {
    const clap_plugin_t* p = create();
    ASSERT_NE(p, nullptr);
    auto* params = static_cast<const clap_plugin_params_t*>(p->get_extension(p, CLAP_EXT_PARAMS));
    const struct {
        uint32_t index;
        double value;
        const char* text;
    } shown[] = {
        {tuvo::kOutput, -1.0, "-1.0 dB"}, {tuvo::kFetAttack, 250.000015, "250 \xC2\xB5s"},
        {tuvo::kSatMode, 1.0, "Tape"},    {tuvo::kFetRatio, 4.0, "All Buttons"},
        {tuvo::kPlateOn, 1.0, "On"},      {tuvo::kChorusRate, 0.72, "0.72 Hz"},
    };
    for (const auto& t : shown) {
        char text[256] = {};
        ASSERT_TRUE(params->value_to_text(p, t.index, t.value, text, sizeof text));
        EXPECT_STREQ(text, t.text) << tuvo::parameterInfo(t.index).symbol;
    }
    const struct {
        uint32_t index;
        const char* text;
        bool read;
        double value;
    } typed[] = {
        {tuvo::kPresenceFreq, "1.2k", true, 1200.0}, {tuvo::kSatMode, "Soft Clip", true, 2.0},
        {tuvo::kPlateOn, "on", true, 1.0},           {tuvo::kOutput, "-6.5dB", true, -6.5},
        {tuvo::kSatMode, "Tapes", false, 0.0},       {tuvo::kOutput, "", false, 0.0},
    };
    for (const auto& t : typed) {
        double value = -99.0;
        EXPECT_EQ(params->text_to_value(p, t.index, t.text, &value), t.read) << t.text;
        EXPECT_EQ(value, t.read ? t.value : -99.0) << t.text;
    }
    p->destroy(p);
}

// A host's preset indexer: the locations and sound packs a provider declares,
// and what it tells about each preset.
struct PresetIndex {
    struct Preset {
        std::string name, key, soundpack, description, pluginAbi, pluginId;
    };
    clap_preset_discovery_indexer_t indexer{
        CLAP_VERSION,    "tuvo-test-host", "",         "", "", this, declareFiletype,
        declareLocation, declareSoundpack, noExtension};
    clap_preset_discovery_metadata_receiver_t receiver{this,          onError,    beginPreset, addPluginId,
                                                       setSoundpack,  setFlags,   addCreator,  setDescription,
                                                       setTimestamps, addFeature, addExtraInfo};
    std::vector<clap_preset_discovery_location_t> locations;
    std::vector<std::string> soundpacks;
    std::vector<Preset> presets;

    static PresetIndex& of(const clap_preset_discovery_indexer_t* i) {
        return *static_cast<PresetIndex*>(i->indexer_data);
    }
    static PresetIndex& of(const clap_preset_discovery_metadata_receiver_t* r) {
        return *static_cast<PresetIndex*>(r->receiver_data);
    }
    static bool declareFiletype(const clap_preset_discovery_indexer_t*, const clap_preset_discovery_filetype_t*) {
        return true;
    }
    static bool declareLocation(const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_location_t* l) {
        of(i).locations.push_back(*l);
        return true;
    }
    static bool declareSoundpack(const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_soundpack_t* s) {
        of(i).soundpacks.emplace_back(s->id);
        return true;
    }
    static const void* noExtension(const clap_preset_discovery_indexer_t*, const char*) { return nullptr; }
    static void onError(const clap_preset_discovery_metadata_receiver_t*, int32_t, const char*) {}
    static bool beginPreset(const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* key) {
        of(r).presets.push_back({name, key, "", "", "", ""});
        return true;
    }
    static void addPluginId(const clap_preset_discovery_metadata_receiver_t* r, const clap_universal_plugin_id_t* id) {
        of(r).presets.back().pluginAbi = id->abi;
        of(r).presets.back().pluginId = id->id;
    }
    static void setSoundpack(const clap_preset_discovery_metadata_receiver_t* r, const char* id) {
        of(r).presets.back().soundpack = id;
    }
    static void setFlags(const clap_preset_discovery_metadata_receiver_t*, uint32_t) {}
    static void addCreator(const clap_preset_discovery_metadata_receiver_t*, const char*) {}
    static void setDescription(const clap_preset_discovery_metadata_receiver_t* r, const char* d) {
        of(r).presets.back().description = d;
    }
    static void setTimestamps(const clap_preset_discovery_metadata_receiver_t*, clap_timestamp_t, clap_timestamp_t) {}
    static void addFeature(const clap_preset_discovery_metadata_receiver_t*, const char*) {}
    static void addExtraInfo(const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {}
};

// The factory chains in a CLAP host's preset browser: the discovery factory
// lists them inside the plug-in, in the bank's two groups, and loading one
// gives every value the editor's Preset Bank applies.
TEST_F(ClapModule, FactoryChainsAreDiscoveredAndLoaded) {
    auto* discovery = static_cast<const clap_preset_discovery_factory_t*>(
        module_.entry->get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    ASSERT_NE(discovery, nullptr);
    ASSERT_EQ(discovery->count(discovery), 1u);
    PresetIndex index;
    const clap_preset_discovery_provider_t* provider =
        discovery->create(discovery, &index.indexer, discovery->get_descriptor(discovery, 0)->id);
    ASSERT_NE(provider, nullptr);
    ASSERT_TRUE(provider->init(provider));
    ASSERT_EQ(index.locations.size(), 1u);
    EXPECT_EQ(index.locations[0].kind, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN));
    EXPECT_EQ(index.locations[0].location, nullptr);
    EXPECT_EQ(index.soundpacks, (std::vector<std::string>{tuvo::kFactoryGroupDefaults, tuvo::kFactoryGroupArtist}));
    ASSERT_TRUE(provider->get_metadata(provider, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &index.receiver));
    provider->destroy(provider);
    ASSERT_EQ(index.presets.size(), tuvo::kFactoryPresetCount);
    for (uint32_t p = 0; p < tuvo::kFactoryPresetCount; ++p) {
        const PresetIndex::Preset& listed = index.presets[p];
        EXPECT_EQ(listed.name, tuvo::factoryPresetName(p));
        EXPECT_EQ(listed.soundpack, tuvo::factoryPresetGroup(p));
        EXPECT_EQ(listed.description, tuvo::factoryPresetDescription(p));
        EXPECT_EQ(listed.pluginAbi + " " + listed.pluginId, "clap audio.tuvo.tuvo");
    }

    const clap_plugin_t* plugin = create();
    ASSERT_NE(plugin, nullptr);
    auto* load = static_cast<const clap_plugin_preset_load_t*>(plugin->get_extension(plugin, CLAP_EXT_PRESET_LOAD));
    ASSERT_NE(load, nullptr);
    for (const char* key : {"12", "x", "", "-1", "1 "})
        EXPECT_FALSE(load->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, key)) << key;
    EXPECT_FALSE(load->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x", "0"));
    for (uint32_t p = 0; p < tuvo::kFactoryPresetCount; ++p) {
        ASSERT_TRUE(
            load->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, index.presets[p].key.c_str()));
        std::string wrong;
        for (uint32_t i = 0; i < tuvo::kParameterCount; ++i)
            if (tuvo::isPresetParameter(i) && value(plugin, i) != tuvo::factoryPresetValue(p, i))
                wrong += std::string(" ") + tuvo::parameterInfo(i).symbol;
        EXPECT_EQ(wrong, "") << tuvo::factoryPresetName(p);
    }
    plugin->destroy(plugin);
}

// One main stereo port each way. Hosts and wrappers (CLAP in VST3, for one) build the
// speaker layout from the port type, so it names stereo.
TEST_F(ClapModule, AudioPortsAreStereo) {
    const clap_plugin_t* p = create();
    ASSERT_NE(p, nullptr);
    auto* ports = static_cast<const clap_plugin_audio_ports_t*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS));
    ASSERT_NE(ports, nullptr);
    for (const bool isInput : {true, false}) {
        SCOPED_TRACE(isInput ? "input" : "output");
        ASSERT_EQ(ports->count(p, isInput), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(p, 0, isInput, &info));
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_NE(info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        ASSERT_NE(info.port_type, nullptr);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
    }
    p->destroy(p);
}

// Settings survive a save and a load into a fresh instance, also when the host's
// streams move only a few bytes per call.
TEST_F(ClapModule, StateRoundTrip) {
    auto* factory = factory_;
    const clap_plugin_t* a = create();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->get_extension(a, CLAP_EXT_STATE), nullptr) << "no state extension: hosts could not save settings";

    // Change a few values through a state text, then save it again in small chunks.
    std::string text = save(a, 1 << 20);
    const std::string key = std::string("output") + '\0';
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    const size_t end = text.find('\0', at + key.size());
    text.replace(at + key.size(), end - (at + key.size()), "-7.25");
    InStream in(text, 1 << 20);
    auto* stateA = static_cast<const clap_plugin_state_t*>(a->get_extension(a, CLAP_EXT_STATE));
    ASSERT_TRUE(stateA->load(a, &in.stream));
    EXPECT_EQ(value(a, 9), -7.25);
    const std::string saved = save(a, 7);

    const clap_plugin_t* b = create();
    auto* stateB = static_cast<const clap_plugin_state_t*>(b->get_extension(b, CLAP_EXT_STATE));
    InStream small(saved, 5);
    ASSERT_TRUE(stateB->load(b, &small.stream));
    for (clap_id id = 0; id < 207; ++id)
        EXPECT_EQ(value(a, id), value(b, id)) << "parameter " << id;
    EXPECT_EQ(value(b, 9), -7.25);
    a->destroy(a);
    b->destroy(b);
    (void)factory;
}

TEST_F(ClapModule, ProcessesAudio) {
    const clap_plugin_t* p = create();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->activate(p, 48000.0, 1, 512));
    ASSERT_TRUE(p->start_processing(p));
    std::vector<float> inL(512), inR(512), outL(512), outR(512);
    for (int i = 0; i < 512; ++i)
        inL[i] = inR[i] = 0.5f * std::sin(0.05f * i);
    float* ins[2] = {inL.data(), inR.data()};
    float* outs[2] = {outL.data(), outR.data()};
    for (int block = 0; block < 8; ++block)
        ASSERT_EQ(tuvo::test::processStereo(p, ins, outs, 512), CLAP_PROCESS_CONTINUE);
    float peak = 0;
    for (float v : outL) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_GT(peak, 0.01f);
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
}

// A host that calls the entry's deinit from a static destructor of its own at exit:
// loaded after that host object was made, the module's static objects are destroyed
// before it. Runs in a child process, which must end normally.
[[noreturn]] void hostDeinitialisingAtExit(const char* path) {
    struct LateDeinit {
        const clap_plugin_entry_t* entry = nullptr;
        ~LateDeinit() {
            if (entry != nullptr)
                entry->deinit();
        }
    };
    static LateDeinit late;  // made before the module is loaded, so destroyed after its statics
    std::string error;
    void* handle = tuvo::test::openLibrary(path, error);
    if (handle == nullptr)
        std::_Exit(2);
    const auto* entry = static_cast<const clap_plugin_entry_t*>(tuvo::test::findSymbol(handle, "clap_entry"));
    if (entry == nullptr || !entry->init(path))
        std::_Exit(3);
    late.entry = entry;
    const auto* factory = static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr || factory->get_plugin_descriptor(factory, 0) == nullptr)
        std::_Exit(4);
    std::exit(0);  // the module stays loaded, as at a host's exit
}

TEST(ClapEntry, DeinitAfterTheModulesStaticsAtExit) {
    const char* path = std::getenv("TUVO_CLAP_MODULE");
    ASSERT_NE(path, nullptr) << "TUVO_CLAP_MODULE is not set";
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the module loads anew
    EXPECT_EXIT(hostDeinitialisingAtExit(path), ::testing::ExitedWithCode(0), "");
}

// "Analyze Vocal" pressed in the editor, every value it sends passed on as an
// event: every press starts a five-second measurement. The last value sent
// again after a reactivation and a reload of the saved state start none.
TEST_F(ClapModule, EveryAnalysisPressStartsAMeasurement) {
    using namespace tuvo;
    constexpr int kBlock = 512;
    constexpr int kMeasurementBlocks = 240000 / kBlock + 1;  // with the press's block, five seconds
    const clap_plugin_t* p = create();
    ASSERT_NE(p, nullptr);
    std::vector<float> silence(kBlock, 0.0f), outL(kBlock), outR(kBlock);
    float* ins[2] = {silence.data(), silence.data()};
    float* outs[2] = {outL.data(), outR.data()};
    auto start = [&] { ASSERT_TRUE(p->activate(p, 48000.0, 1, kBlock) && p->start_processing(p)); };
    auto stop = [&] {
        p->stop_processing(p);
        p->deactivate(p);
    };

    test::AnalysisButton button;
    float progress = 0.0f;  // as the host reads it, passed on to the editor
    auto block = [&](const std::vector<float>& analyzeValues) {
        ParamEvents events;
        for (float v : analyzeValues)
            events.add(kAnalyzeVocal, v);
        EXPECT_EQ(tuvo::test::processStereo(p, ins, outs, kBlock, &events.list), CLAP_PROCESS_CONTINUE);
        progress = static_cast<float>(value(p, kAnalysisProgress));
        button.report(kAnalysisProgress, progress);
    };
    std::vector<float> sent;
    // A press, then five seconds of silence: true when a measurement started
    // in the press's block and failed (no signal) at its end.
    auto pressAndMeasure = [&] {
        sent = button.press();
        block(sent);
        const bool started = progress > 0.0f && progress < 0.01f;
        for (int b = 0; b < kMeasurementBlocks; ++b)
            block({});
        return started && progress == -1.0f;
    };

    start();
    block({});
    for (int press = 1; press <= 3; ++press)
        EXPECT_TRUE(pressAndMeasure()) << "press " << press;

    stop();
    start();
    block(sent);
    EXPECT_EQ(progress, -1.0f) << "the last value sent again after a reactivation";
    auto* state = static_cast<const clap_plugin_state_t*>(p->get_extension(p, CLAP_EXT_STATE));
    InStream saved(save(p, 1 << 20), 1 << 20);
    ASSERT_TRUE(state->load(p, &saved.stream));
    button.report(kAnalyzeVocal, static_cast<float>(value(p, kAnalyzeVocal)));
    block({});
    EXPECT_EQ(progress, -1.0f) << "the saved state loaded again";
    EXPECT_TRUE(pressAndMeasure()) << "a press after the reload";
    stop();
    p->destroy(p);
}

}  // namespace
