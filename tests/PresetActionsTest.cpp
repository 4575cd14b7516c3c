// Factory chains, the analysis button, the stack overlay and preset bank
// presses, and the preset file flow, against a recording host.
#include "FactoryPresets.hpp"
#include "Mirror.hpp"
#include "Pointer.hpp"
#include "PresetActions.hpp"
#include "PresetFile.hpp"
#include "ValueVector.hpp"

#include "EditRecorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace tuvo;
using namespace tuvo::ui;
namespace fs = std::filesystem;

namespace {

using Recorder = tuvo::test::EditRecorder;

std::string setCall(uint32_t index, float value) {
    char b[64];
    std::snprintf(b, sizeof b, "set %u %g", index, static_cast<double>(value));
    return b;
}

struct Actions : ::testing::Test {
    Recorder host;
    ViewState view;
    Mirror mirror{host, view};
    bool repaint = false;

    // A press at a content point, through the whole press order.
    bool press(int button, double cx, double cy) {
        return handlePress(view, mirror, button, 1.075 * cx - 2.0, cy - 48.0, repaint);
    }
};

}  // namespace

// ---- factory chains

TEST_F(Actions, CardsHighlightOnlyTheLoadedChain) {
    for (uint32_t k = 0; k < kFactoryPresetCount; ++k)
        EXPECT_FALSE(presetCardMatches(mirror, k)) << "defaults match no chain; preset " << k;

    // "Warm Take" from its quick card, pressed on a module page.
    view.page = 5;
    ASSERT_TRUE(press(1, 503 + 20, 200));
    const std::vector<uint32_t> begun = host.gestures();
    ASSERT_EQ(begun.size(), kPresetParameterCount);
    EXPECT_EQ(begun.front(), 0u);
    EXPECT_EQ(view.page, kPageChain);
    for (uint32_t k = 0; k < kFactoryPresetCount; ++k)
        EXPECT_EQ(presetCardMatches(mirror, k), k == 3) << k;

    // Within 0.08 of every value still counts as the chain.
    const float output = mirror.mirroredValue(kOutput);
    mirror.parameterChanged(kOutput, output + 0.05f);
    EXPECT_TRUE(presetCardMatches(mirror, 3));
    mirror.parameterChanged(kOutput, output + 0.1f);
    EXPECT_FALSE(presetCardMatches(mirror, 3));
}

TEST_F(Actions, PresetBankCardsLoadWithButtonOne) {
    view.presetBankOpen = true;
    view.page = 12;
    EXPECT_FALSE(press(2, 500, 400)) << "button 2 on a card does nothing";
    EXPECT_TRUE(host.calls.empty());
    EXPECT_FALSE(press(1, 700, 460)) << "the empty place after the last card";
    EXPECT_TRUE(view.presetBankOpen);

    ASSERT_TRUE(press(1, 500, 400));  // card 7
    EXPECT_EQ(host.gestures().size(), kPresetParameterCount);
    EXPECT_TRUE(presetCardMatches(mirror, 7));
    EXPECT_FALSE(view.presetBankOpen);
    EXPECT_EQ(view.page, kPageChain);

    view.presetBankOpen = true;
    EXPECT_TRUE(press(1, 720, 220));  // Close
    EXPECT_FALSE(view.presetBankOpen);
}

TEST_F(Actions, LoadingAChainDiscardsAWaitingResultButNotAMeasurement) {
    mirror.setOutput(kAnalysisProgress, 0.4f);
    loadFactoryPreset(mirror, 1);
    EXPECT_EQ(analysisState(mirror.output(kAnalysisProgress), view.analysisApplied), AnalysisState::Listening);
    mirror.setOutput(kAnalysisProgress, 1.0f);
    loadFactoryPreset(mirror, 2);
    EXPECT_EQ(analysisState(mirror.output(kAnalysisProgress), view.analysisApplied), AnalysisState::Idle);
}

// ---- vocal analysis

TEST(AnalysisDisplay, EveryState) {
    const struct {
        float p;
        bool applied;
        AnalysisState state;
        const char* chip;
        const char* button;
        float fill;
    } cases[] = {
        {0.5f, false, AnalysisState::Listening, "LISTENING    2.5 s left", "Listening...", 0.5f},
        {0.001f, false, AnalysisState::Listening, "LISTENING    5.0 s left", "Listening...", 0.001f},
        {0.3f, true, AnalysisState::Listening, "LISTENING    3.5 s left", "Listening...", 1.0f},
        {1.0f, false, AnalysisState::Ready, "READY TO APPLY", "Apply Settings", 1.0f},
        {1.0f, true, AnalysisState::Applied, "APPLIED", "Analyze Vocal", 1.0f},
        {-1.0f, false, AnalysisState::Failed, "TRY AGAIN", "Analyze Vocal", 0.0f},
        {-1.0f, true, AnalysisState::Applied, "APPLIED", "Analyze Vocal", 1.0f},
        {0.0f, false, AnalysisState::Idle, "5-SECOND SCAN", "Analyze Vocal", 0.0f},
    };
    for (const auto& c : cases) {
        const AnalysisDisplay d = analysisDisplay(c.p, c.applied);
        EXPECT_EQ(d.state, c.state) << c.p << " " << c.applied;
        EXPECT_STREQ(d.chip, c.chip) << c.p << " " << c.applied;
        EXPECT_STREQ(d.buttonLabel, c.button) << c.p << " " << c.applied;
        EXPECT_EQ(d.fill, c.fill) << c.p << " " << c.applied;
    }
}

TEST_F(Actions, AnalysisButtonRequestsThenApplies) {
    auto pressButton = [&] { return press(1, 700, 260); };
    EXPECT_FALSE(press(2, 700, 260)) << "button 2 on the analysis button does nothing";
    EXPECT_TRUE(host.calls.empty());

    // Idle: one gesture on analyze_vocal with a request, listening at once.
    ASSERT_TRUE(pressButton());
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 12", "set 12 1", "end 12"}));
    EXPECT_EQ(mirror.output(kAnalysisProgress), 0.001f);

    // Listening with nothing applied: the press is taken but changes nothing.
    host.calls.clear();
    mirror.parameterChanged(kAnalysisProgress, 0.6f);
    EXPECT_TRUE(pressButton());
    EXPECT_TRUE(host.calls.empty());

    // Ready: six gestures, input .. de_ess, with the suggestions conformed.
    const float suggested[10] = {40.0f, 90.0f, -2.0f, 4.0f, 55.0f, 30.0f, 50.0f, 40.0f, 80.0f, -3.0f};
    for (uint32_t i = 0; i < 10; ++i)
        mirror.parameterChanged(kSuggestedFirst + i, suggested[i]);
    mirror.parameterChanged(kAnalysisProgress, 1.0f);
    const float drive = mirror.mirroredValue(kDrive), output = mirror.mirroredValue(kOutput);
    ASSERT_TRUE(pressButton());
    EXPECT_EQ(host.gestures(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(mirror.mirroredValue(i), conformValue(i, suggested[i])) << i;
    EXPECT_NE(mirror.mirroredValue(kInput), 40.0f) << "the input suggestion is clamped to its range";
    EXPECT_EQ(mirror.mirroredValue(kDrive), drive);
    EXPECT_EQ(mirror.mirroredValue(kOutput), output);
    EXPECT_TRUE(view.analysisApplied);

    // Applied: the next press is a new request with the other request value,
    // one value in one gesture, so a host that hands over only the value a
    // press leaves still sees a change.
    host.calls.clear();
    ASSERT_TRUE(pressButton());
    EXPECT_FALSE(view.analysisApplied);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 12", "set 12 2", "end 12"}));
    EXPECT_EQ(analysisState(mirror.output(kAnalysisProgress), view.analysisApplied), AnalysisState::Listening);
}

// The host stops processing: the live readings read their floors and a press
// made then shows idle with a line saying why; the next output from the host
// brings the readings and the measurement back.
TEST_F(Actions, StoppedHostFloorsTheMetersAndAnAnalysisWaitsForAudio) {
    mirror.parameterChanged(kLeftPeak, -6.0f);
    mirror.parameterChanged(kLimiterReduction, 4.0f);
    mirror.parameterChanged(kSpectrumFirst + 9, -20.0f);
    mirror.parameterChanged(kSuggestedFirst, 3.0f);
    const uint32_t arrivals = mirror.outputArrivals();
    mirror.setOutputsStale(true);
    EXPECT_EQ(mirror.output(kLeftPeak), -60.0f);
    EXPECT_EQ(mirror.output(kLimiterReduction), 0.0f);
    EXPECT_EQ(mirror.output(kSpectrumFirst + 9), -90.0f);
    EXPECT_EQ(mirror.output(kSuggestedFirst), 3.0f) << "a suggestion is no live reading";

    ASSERT_TRUE(press(1, 700, 260));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 12", "set 12 1", "end 12"}));
    EXPECT_TRUE(mirror.analysisWaitsForAudio());
    const AnalysisDisplay waiting =
        analysisDisplay(mirror.output(kAnalysisProgress), view.analysisApplied, mirror.analysisWaitsForAudio());
    EXPECT_EQ(waiting.state, AnalysisState::Idle);
    EXPECT_STREQ(waiting.message, "Playback is stopped. The scan starts when audio plays.");
    EXPECT_STREQ(waiting.buttonLabel, "Analyze Vocal");

    mirror.parameterChanged(kLeftPeak, -6.0f);  // the host processes again, the same value
    EXPECT_GT(mirror.outputArrivals(), arrivals);
    EXPECT_FALSE(mirror.outputsStale());
    EXPECT_EQ(mirror.output(kLeftPeak), -6.0f);
    EXPECT_EQ(
        analysisDisplay(mirror.output(kAnalysisProgress), view.analysisApplied, mirror.analysisWaitsForAudio()).state,
        AnalysisState::Listening);
}

TEST_F(Actions, EveryRequestLeavesANewValue) {
    // Failed measurements, so every press requests. The value alternates
    // between 1 and 2 from the last one sent or reported by the host (a
    // restored state reports 0).
    const struct {
        float reported;  // analyze_vocal as the host reports it before the press; NAN for none
        const char* sent;
    } presses[] = {{NAN, "set 12 1"},  {NAN, "set 12 2"},  {NAN, "set 12 1"},
                   {0.0f, "set 12 1"}, {2.0f, "set 12 1"}, {1.0f, "set 12 2"}};
    for (const auto& p : presses) {
        if (!std::isnan(p.reported))
            mirror.parameterChanged(kAnalyzeVocal, p.reported);
        mirror.parameterChanged(kAnalysisProgress, -1.0f);
        host.calls.clear();
        ASSERT_TRUE(press(1, 700, 260));
        EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 12", p.sent, "end 12"})) << p.reported;
    }
}

// ---- effect stack overlay

TEST_F(Actions, StackSlotCardsSelectOrSwitch) {
    view.stackOpen = true;
    const uint32_t enabled0 = stackIndex(0, kSlotEnabled);
    // Empty slot: a press at the switch edge only selects it.
    view.stackSlot = 2;
    ASSERT_TRUE(press(1, 250, 300));
    EXPECT_EQ(view.stackSlot, 0);
    EXPECT_TRUE(host.calls.empty());

    // Filled slot, not selected: the switch toggles its enabled field and keeps the selection.
    mirror.parameterChanged(stackIndex(0, kSlotType), 2.0f);
    view.stackSlot = 1;
    const float before = mirror.mirroredValue(enabled0);
    ASSERT_TRUE(press(1, 250, 300));
    EXPECT_EQ(host.gestures(), (std::vector<uint32_t>{enabled0}));
    EXPECT_EQ(mirror.mirroredValue(enabled0), 1.0f - before);
    EXPECT_EQ(view.stackSlot, 1);
    // Left of the switch edge it selects.
    ASSERT_TRUE(press(1, 100, 300));
    EXPECT_EQ(view.stackSlot, 0);

    EXPECT_TRUE(press(1, 720, 220));  // Close
    EXPECT_FALSE(view.stackOpen);
}

TEST_F(Actions, StackTypeButtonsEditOnlyTheType) {
    view.stackOpen = true;
    view.stackSlot = 1;
    const uint32_t type = stackIndex(1, kSlotType);
    ASSERT_TRUE(press(1, 180, 360));  // "EQ"
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin " + std::to_string(type), setCall(type, 1),
                                                    "end " + std::to_string(type)}));
    host.calls.clear();
    EXPECT_FALSE(press(1, 165, 360)) << "gap between two type buttons";
    ASSERT_TRUE(press(1, 600, 360));  // "Saturation"
    EXPECT_EQ(mirror.mirroredValue(type), 4.0f);
    EXPECT_EQ(host.gestures(), (std::vector<uint32_t>{type}));
}

TEST_F(Actions, StackKnobRowFollowsTheSelectedType) {
    view.stackOpen = true;
    view.stackSlot = 1;
    // Empty slot: the knob row is inert.
    EXPECT_FALSE(press(1, 60, 450));
    EXPECT_FALSE(press(2, 60, 450));
    EXPECT_TRUE(host.calls.empty());

    // FET (2.9 counts as FET): right-click the first knob resets fet input to its field default.
    const uint32_t input = stackIndex(1, kSlotInput);
    mirror.parameterChanged(stackIndex(1, kSlotType), 2.9f);
    mirror.parameterChanged(input, 17.0f);
    ASSERT_TRUE(press(2, 60, 450));
    EXPECT_EQ(host.gestures(), (std::vector<uint32_t>{input}));
    EXPECT_EQ(mirror.mirroredValue(input), parameterInfo(input).def);

    // Button 1 on the sixth knob (mix) starts a drag; a gap hits nothing; button 3 does nothing.
    ASSERT_TRUE(press(1, 35 + 129 * 5 + 10, 450));
    EXPECT_EQ(view.activeKnob, static_cast<int32_t>(stackIndex(1, kSlotMix)));
    view.activeKnob = -1;
    EXPECT_FALSE(press(1, 160, 450));
    EXPECT_FALSE(press(3, 60, 450));

    // Optical has three knobs: where FET's fourth was, nothing.
    mirror.parameterChanged(stackIndex(1, kSlotType), 3.0f);
    EXPECT_FALSE(press(1, 35 + 129 * 3 + 10, 450));
}

// ---- preset files

namespace {

struct Files : Actions {
    fs::path dir;
    void SetUp() override {
        char pattern[] = "/tmp/tuvo-preset-actions-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        view.page = kPagePresets;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Save card, then the dialog's answer.
    void saveAs(const std::string& name) {
        ASSERT_TRUE(press(1, 100, 400));
        ASSERT_EQ(view.fileDialogMode, kFileDialogSave);
        presetFileChosen(view, mirror, (dir / name).string());
    }
    void loadFrom(const fs::path& path) {
        ASSERT_TRUE(press(1, 500, 400));
        ASSERT_EQ(view.fileDialogMode, kFileDialogLoad);
        presetFileChosen(view, mirror, path.string());
    }
    static std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace

TEST(PresetExtension, AppendedUnlessAlreadyThere) {
    const struct {
        const char* chosen;
        const char* target;
    } cases[] = {{"/x/Vocal.txt", "/x/Vocal.txt.tuvopreset"},
                 {"/x/Vocal", "/x/Vocal.tuvopreset"},
                 {"/x/Vocal.TUVOPRESET", "/x/Vocal.TUVOPRESET"},
                 {"/x/Vocal.tuvopreset", "/x/Vocal.tuvopreset"},
                 {"/x/.tuvopreset", "/x/.tuvopreset.tuvopreset"},
                 {"/x/a.tuvopreset.bak", "/x/a.tuvopreset.bak.tuvopreset"},
                 {"/x/..", "/x/...tuvopreset"}};
    for (const auto& c : cases)
        EXPECT_EQ(withPresetExtension(c.chosen).string(), c.target) << c.chosen;
}

TEST_F(Files, DialogOpensOnceAndCancelChangesNothing) {
    const std::string initial = view.statusText;
    ASSERT_TRUE(press(1, 100, 400));
    EXPECT_TRUE(host.lastDialogSave);
    EXPECT_TRUE(press(1, 100, 400));
    EXPECT_TRUE(press(1, 500, 400));
    EXPECT_EQ(host.dialogsOpened, 1) << "no second dialog while one is open";

    const int repaints = host.repaints;
    presetFileChosen(view, mirror, "");
    EXPECT_EQ(view.statusText, initial);
    EXPECT_EQ(view.fileDialogMode, kFileDialogNone);
    EXPECT_EQ(host.repaints, repaints);
    ASSERT_TRUE(press(1, 500, 400));
    EXPECT_FALSE(host.lastDialogSave);
    EXPECT_EQ(host.dialogsOpened, 2);

    // A load dialog that cannot open says so and leaves the cards usable.
    presetFileChosen(view, mirror, "");
    host.dialogOpens = false;
    ASSERT_TRUE(press(1, 500, 400));
    EXPECT_EQ(view.statusText, "The file dialog could not be opened.");
    EXPECT_EQ(view.fileDialogMode, kFileDialogNone);
    EXPECT_FALSE(press(1, 420, 400)) << "between the cards";
    EXPECT_TRUE(host.calls.empty());
}

// Restores one environment variable when it goes.
class SavedVariable {
public:
    explicit SavedVariable(const char* name) : name_(name) {
        const char* value = std::getenv(name);
        had_ = value != nullptr;
        value_ = had_ ? value : "";
    }
    ~SavedVariable() { had_ ? setenv(name_, value_.c_str(), 1) : unsetenv(name_); }
    void set(const char* value) const { value != nullptr ? setenv(name_, value, 1) : unsetenv(name_); }

private:
    const char* name_;
    std::string value_;
    bool had_ = false;
};

TEST(PresetFolder, InTheUsersDataFolder) {
    const SavedVariable data("XDG_DATA_HOME"), home("HOME");
    const struct {
        const char* data;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/d", "/h", "/d/Tuvo/Presets"},
        {nullptr, "/h", "/h/.local/share/Tuvo/Presets"},
        {"relative", "/h", "/h/.local/share/Tuvo/Presets"},  // only an absolute data folder counts
        {"", "/h", "/h/.local/share/Tuvo/Presets"},
        {nullptr, nullptr, ""},
        {nullptr, "relative", ""},
    };
    for (const auto& c : cases) {
        data.set(c.data);
        home.set(c.home);
        EXPECT_EQ(presetFolder().string(), c.folder)
            << (c.data ? c.data : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

// Without a save dialog (a desktop without a file portal) the chain is saved
// into the user's preset folder under a free name, and the status names it.
TEST_F(Files, SaveWithoutADialogUsesThePresetFolder) {
    const SavedVariable dataHome("XDG_DATA_HOME");
    const fs::path data = dir / "data";
    dataHome.set(data.c_str());
    host.dialogOpens = false;
    loadFactoryPreset(mirror, 6);
    view.page = kPagePresets;
    const fs::path folder = data / "Tuvo" / "Presets";
    EXPECT_EQ(presetFolder(), folder);

    for (const char* name : {"My Vocal.tuvopreset", "My Vocal 2.tuvopreset", "My Vocal 3.tuvopreset"}) {
        host.calls.clear();
        ASSERT_TRUE(press(1, 100, 400));
        EXPECT_EQ(view.statusText, "No file dialog here; saved: " + (folder / name).string());
        EXPECT_EQ(view.fileDialogMode, kFileDialogNone);
        EXPECT_TRUE(host.calls.empty()) << "saving sends the host nothing";
        float vector[kParameterCount] = {};
        ASSERT_TRUE(readPresetFile(folder / name, vector)) << name;
        EXPECT_TRUE(factoryPresetMatches(6, vector));
    }

    // A data folder that cannot hold the preset folder: nothing saved, and the status says so.
    std::ofstream(dir / "plain-file") << "x";
    dataHome.set((dir / "plain-file").c_str());
    ASSERT_TRUE(press(1, 100, 400));
    EXPECT_EQ(view.statusText, "No file dialog, and no preset folder could be made to save in.");
}

TEST_F(Files, SaveAppendsTheExtensionAndNeverReplaces) {
    saveAs("Vocal.txt");
    EXPECT_EQ(view.statusText, "Saved: Vocal.txt.tuvopreset");
    EXPECT_TRUE(fs::exists(dir / "Vocal.txt.tuvopreset"));
    EXPECT_FALSE(fs::exists(dir / "Vocal.txt"));

    saveAs("Take.TUVOPRESET");
    EXPECT_EQ(view.statusText, "Saved: Take.TUVOPRESET");
    EXPECT_TRUE(fs::exists(dir / "Take.TUVOPRESET"));

    // Saving over an existing file fails and leaves it as it was.
    const std::string before = contents(dir / "Take.TUVOPRESET");
    mirror.parameterChanged(kOutput, -6.0f);
    saveAs("Take.TUVOPRESET");
    EXPECT_EQ(view.statusText, "Could not save. Choose a new filename in a writable folder.");
    EXPECT_EQ(contents(dir / "Take.TUVOPRESET"), before);

    saveAs("missing-folder/Vocal");
    EXPECT_EQ(view.statusText, "Could not save. Choose a new filename in a writable folder.");
    EXPECT_TRUE(host.calls.empty()) << "saving edits nothing";
}

TEST_F(Files, LoadAppliesTheFileAndStaysOnThePage) {
    loadFactoryPreset(mirror, 9);
    view.page = kPagePresets;
    saveAs("Chain 9");
    ASSERT_EQ(view.statusText, "Saved: Chain 9.tuvopreset");

    loadFactoryPreset(mirror, 2);
    view.page = kPagePresets;
    mirror.setOutput(kAnalysisProgress, 0.5f);
    view.analysisApplied = true;
    host.calls.clear();
    loadFrom(dir / "Chain 9.tuvopreset");
    EXPECT_EQ(view.statusText, "Loaded: Chain 9.tuvopreset");
    EXPECT_EQ(host.gestures().size(), kPresetParameterCount);
    EXPECT_TRUE(presetCardMatches(mirror, 9));
    EXPECT_EQ(analysisState(mirror.output(kAnalysisProgress), view.analysisApplied), AnalysisState::Idle);
    EXPECT_EQ(view.page, kPagePresets);

    // A file with a wrong header is rejected whole.
    const fs::path bad = dir / "bad.tuvopreset";
    std::ofstream(bad) << "NOT A PRESET 2\ninput 3\n";
    host.calls.clear();
    loadFrom(bad);
    EXPECT_EQ(view.statusText, "Could not load this Tuvo preset file.");
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(presetCardMatches(mirror, 9));

    loadFrom(dir / "absent.tuvopreset");
    EXPECT_EQ(view.statusText, "Could not load this Tuvo preset file.");
}
