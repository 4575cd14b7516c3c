// The factory chains as hosts' preset files carry what the editor's Preset
// Bank applies; the files themselves are checked through hosts (tests/host).
#include "FactoryPresets.hpp"
#include "HostPresets.hpp"
#include "Mirror.hpp"
#include "Parameters.hpp"
#include "PresetActions.hpp"
#include "ViewState.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tuvo {
namespace {

// The last value the editor sent for each parameter.
struct SentValues : ui::EditSink {
    std::map<uint32_t, float> sent;
    void hostEditParameter(uint32_t, bool) override {}
    void hostSetParameterValue(uint32_t index, float value) override { sent[index] = value; }
    void requestRepaint() override {}
};

TEST(HostPresets, CarryThePresetBanksValues) {
    for (uint32_t p = 0; p < kFactoryPresetCount; ++p) {
        SentValues host;
        ui::ViewState view;
        ui::Mirror mirror(host, view);
        ui::loadFactoryPreset(mirror, p);
        ASSERT_EQ(host.sent.size(), kPresetParameterCount);
        for (const auto& [index, value] : host.sent)
            EXPECT_EQ(factoryPresetValue(p, index), value)
                << factoryPresetName(p) << " " << parameterInfo(index).symbol;
    }
}

TEST(HostPresets, NamesAndUris) {
    EXPECT_EQ(factoryVst3PresetName(5), "Fennick.vstpreset");
    EXPECT_EQ(factoryLv2PresetUri("urn:x", 0), "urn:x#preset-clean-lead");
    EXPECT_EQ(factoryLv2PresetUri("urn:x", 2), "urn:x#preset-airy-stack");
    const std::string ttl = factoryLv2Presets("urn:x");
    EXPECT_NE(ttl.find("rdfs:label \"ARTIST-INSPIRED CHAINS\""), std::string::npos);
    EXPECT_NE(ttl.find("rdfs:comment \"Dry, tightly compressed lead\""), std::string::npos);
}

}  // namespace
}  // namespace tuvo
