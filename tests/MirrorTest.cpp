// The editor's parameter mirror and edit operations, with a recording host.
#include "FactoryPresets.hpp"
#include "Mirror.hpp"
#include "Pointer.hpp"

#include "EditRecorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tuvo;
using namespace tuvo::ui;

namespace {

using Recorder = tuvo::test::EditRecorder;

// Each test gets a fresh fixture, so parameters start at their initial values and the recorder is
// empty. Tests change the view directly and read the host's calls back as text.
struct Editor : ::testing::Test {
    Recorder host;
    ViewState view;
    // Must stay below host and view: members are built in declaration order, and the mirror is
    // constructed from both.
    Mirror mirror{host, view};
};

}  // namespace

// Covers the direction from host to editor. A value is stored in the form its parameter needs, and
// a repaint is requested just when something on the visible page changes.
TEST_F(Editor, ParameterChangedStoresEachForm) {
    mirror.parameterChanged(kLeftPeak, -60.0f);
    EXPECT_EQ(host.repaints, 0) << "an unchanged meter value repaints nothing";
    mirror.parameterChanged(kLeftPeak, -12.0f);
    EXPECT_EQ(host.repaints, 1);
    // Choices round to the nearest entry and are held to the list, so 2.5 becomes 3, 7 becomes 3
    // and NaN becomes 0. Switches turn on from 0.5. A continuous value is kept as sent, even 5000
    // where the knob ends at 1600.
    const struct {
        uint32_t index;
        float in, stored;
    } cases[] = {{kEnhanceVoice, 2.5f, 3}, {kEnhanceVoice, -1, 0}, {kEnhanceVoice, 7, 3},    {kEnhanceVoice, NAN, 0},
                 {kInputOn, 0.5f, 1},      {kInputOn, 0.49f, 0},   {kLowMidFreq, 5000, 5000}};
    for (const auto& c : cases) {
        mirror.parameterChanged(c.index, c.in);
        EXPECT_EQ(mirror.mirroredValue(c.index), c.stored) << c.index << " <- " << c.in;
    }
    // 0.5 leaves the analyse flag clear, although the same value turns the kInputOn switch on.
    mirror.parameterChanged(kAnalyzeVocal, 0.5f);
    EXPECT_FALSE(mirror.analyseFlag());
    const int before = host.repaints;
    mirror.parameterChanged(kCompressorReduction, 3.0f);  // only repaints on the Compressor page
    mirror.parameterChanged(spectrumIndex(3), -20.0f);    // Chain page, no analysis listening
    EXPECT_EQ(host.repaints, before);
    // On page 2 the spectrum counts as visible. The new level differs from the -20 sent above,
    // since an unchanged value would give no repaint.
    view.page = 2;
    mirror.parameterChanged(spectrumIndex(3), -21.0f);
    EXPECT_EQ(host.repaints, before + 1);
}

// Edits are stricter than values arriving from the host: 50 Hz is raised to the range's 100 before
// it is sent, and choices round, 1.49 to 1 and 1.5 to 2. The mirror stores the value it sent.
// sendEdit makes a single set call, so the begin and end of a gesture are up to its caller.
TEST_F(Editor, SendEditConformsValues) {
    const struct {
        uint32_t index;
        float in, sent;
    } cases[] = {{kFetRatio, 2.5f, 3},
                 {kFetRatio, 9, 4},
                 {kLowMidFreq, 50, 100},
                 {stackIndex(0, kSlotType), 1.49f, 1},
                 {stackIndex(0, kSlotType), 1.5f, 2}};
    for (const auto& c : cases) {
        host.calls.clear();
        mirror.sendEdit(c.index, c.in);
        ASSERT_EQ(host.calls.size(), 1u);
        char expected[64];
        std::snprintf(expected, sizeof expected, "set %u %g", c.index, static_cast<double>(c.sent));
        EXPECT_EQ(host.calls[0], expected);
        EXPECT_EQ(mirror.mirroredValue(c.index), c.sent);
    }
}

TEST_F(Editor, ApplyingAVectorIsOneGesturePerPresetParameter) {
    float vector[kParameterCount];
    buildFactoryPreset(7, vector);
    // 2.7 tells the two sources apart: truncated it is 2, rounded it is 3.
    vector[kEnhanceVoice] = 2.7f;
    mirror.setOutput(kAnalysisProgress, 1.0f);
    view.presetBankOpen = true;
    mirror.applyValueVector(vector, VectorSource::FactoryPreset);
    std::vector<uint32_t> begun;
    // Recorded calls are text such as "begin 108"; the number starts after the six characters of
    // "begin ".
    for (const std::string& c : host.calls)
        if (c.rfind("begin ", 0) == 0)
            begun.push_back(static_cast<uint32_t>(std::stoul(c.substr(6))));
    ASSERT_EQ(begun.size(), 150u);
    // Strictly rising indices also prove that no parameter is sent twice.
    for (size_t k = 1; k < begun.size(); ++k)
        EXPECT_LT(begun[k - 1], begun[k]);
    for (uint32_t i : begun)
        EXPECT_TRUE(isPresetParameter(i)) << i;
    EXPECT_EQ(mirror.enhanceVoice(), 2) << "factory chains truncate the voice";
    EXPECT_EQ(mirror.output(kAnalysisProgress), 0.0f);
    EXPECT_FALSE(view.presetBankOpen);
    EXPECT_EQ(view.page, kPageChain);

    // A progress of 0.4 stands for an analysis still running, which a factory preset leaves alone;
    // the finished 1.0 above was cleared. A preset file clears the display even at 0.4.
    mirror.setOutput(kAnalysisProgress, 0.4f);
    mirror.applyValueVector(vector, VectorSource::FactoryPreset);
    EXPECT_EQ(mirror.output(kAnalysisProgress), 0.4f) << "a listening analysis keeps its display";
    mirror.applyValueVector(vector, VectorSource::PresetFile);
    EXPECT_EQ(mirror.enhanceVoice(), 3) << "preset files round the voice";
    EXPECT_EQ(mirror.output(kAnalysisProgress), 0.0f);
}

TEST_F(Editor, TabsAndModuleSwitches) {
    bool repaint = false;
    // window (25, 100): Plugin Bank tab toggles; Preset Bank closes it
    EXPECT_TRUE(handlePress(view, mirror, 1, 25, 100, repaint));
    EXPECT_TRUE(view.pluginBankOpen);
    EXPECT_TRUE(handlePress(view, mirror, 1, 150, 100, repaint));
    EXPECT_TRUE(view.presetBankOpen);
    EXPECT_FALSE(view.pluginBankOpen);
    EXPECT_TRUE(handlePress(view, mirror, 1, 290, 100, repaint));  // Chain closes every overlay
    EXPECT_FALSE(view.anyOverlay());

    // The strip switch works on module pages only.
    host.calls.clear();
    // Pages 0 and 19 have no module to switch, so a press at the same spot must reach the host
    // with nothing.
    view.page = 0;
    handlePress(view, mirror, 1, 620, 100, repaint);
    view.page = 19;
    handlePress(view, mirror, 1, 620, 100, repaint);
    EXPECT_TRUE(host.calls.empty());
    view.page = 5;
    EXPECT_TRUE(handlePress(view, mirror, 1, 620, 100, repaint));
    // 108 is the index of kDriveOn, written out because the recorder keeps text; it has to be
    // updated if the parameter order shifts. The module starts switched on, so one press sends 0,
    // wrapped in a complete gesture.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 108", "set 108 0", "end 108"}));
    EXPECT_EQ(mirror.mirroredValue(kDriveOn), 0.0f);
}

TEST_F(Editor, PluginBankTiles) {
    bool repaint = false;
    view.pluginBankOpen = true;
    // Takes positions in the bank's own coordinates and maps them to window coordinates: (140,
    // 285) becomes (1.075 * 140 - 2, 285 - 48) = (148.5, 237).
    auto press = [&](int button, double cx, double cy) {
        return handlePress(view, mirror, button, 1.075 * cx - 2.0, cy - 48.0, repaint);
    };
    EXPECT_FALSE(press(2, 60, 300)) << "button 2 does nothing on a tile";
    // A press near the switch toggles the module and leaves the bank open. Elsewhere on a tile, as
    // in the Saturation press below, it opens the module's page and closes the bank.
    EXPECT_TRUE(press(1, 140, 285));  // first tile, near its switch
    EXPECT_EQ(mirror.mirroredValue(kInputOn), 0.0f);
    EXPECT_TRUE(view.pluginBankOpen);
    // Tiles repeat every 153 across from 34 and every 78 down from 271, so column 1, row 3 plus
    // the offset inside the tile gives (247, 555).
    EXPECT_TRUE(press(1, 34 + 153 * 1 + 60, 271 + 78 * 3 + 50));  // last row, second tile: Saturation
    EXPECT_EQ(view.page, 17);
    EXPECT_FALSE(view.pluginBankOpen);
    view.pluginBankOpen = true;
    EXPECT_TRUE(press(1, 720, 220));  // Close
    EXPECT_FALSE(view.pluginBankOpen);
    EXPECT_EQ(view.page, 17);
}
