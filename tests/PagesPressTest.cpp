// Presses on the overview and module pages through the whole press order:
// page controls, knob resets and knob drags as the host sees them.
#include "Mirror.hpp"
#include "Pages.hpp"
#include "Pointer.hpp"

#include "EditRecorder.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace tuvo;
using namespace tuvo::ui;

namespace {

using Recorder = tuvo::test::EditRecorder;

using Calls = std::vector<std::string>;

struct PagesPress : ::testing::Test {
    Recorder host;
    ViewState view;
    Mirror mirror{host, view};

    // Pointer events at a content point, sent in window coordinates as the framework does.
    static double windowX(double cx) { return 1.075f * cx - 2.0; }
    static double windowY(double cy) { return cy - 48.0; }
    bool press(double cx, double cy, int button = 1) {
        bool repaint = false;
        return handlePress(view, mirror, button, windowX(cx), windowY(cy), repaint);
    }
    bool move(double cx, double cy) { return handleMotion(view, mirror, windowX(cx), windowY(cy)); }
    bool release(int button = 1) {
        bool repaint = false;
        return handleRelease(view, mirror, button, repaint);
    }
    Calls take() {
        Calls c;
        c.swap(host.calls);
        return c;
    }
    // The value of the last "set" the host received.
    float lastSent() const {
        for (auto it = host.calls.rbegin(); it != host.calls.rend(); ++it) {
            unsigned i;
            float v;
            if (std::sscanf(it->c_str(), "set %u %g", &i, &v) == 2)
                return v;
        }
        return -1e9f;
    }
};

}  // namespace

TEST_F(PagesPress, RightClickResetsTheCardUnderThePointer) {
    mirror.parameterChanged(kCompModel, 1.0f);
    mirror.parameterChanged(kFetInput, -3.0f);
    EXPECT_TRUE(press(700, 350, 2));  // Chain page, card 4
    EXPECT_EQ(take(), (Calls{"begin 121", "set 121 6", "end 121"})) << "the FET input, not Compression";

    mirror.parameterChanged(kCompModel, 0.0f);
    EXPECT_TRUE(press(700, 500, 2));  // card 9
    EXPECT_EQ(take(), (Calls{"begin 9", "set 9 -1", "end 9"}));

    // Stack-field and enhancer defaults come from their own tables.
    resetKnob(mirror, stackIndex(1, kSlotGain));
    resetKnob(mirror, kEnhanceAmount);
    resetKnob(mirror, kLowMidDynThreshold);
    EXPECT_EQ(take(), (Calls{"begin 172", "set 172 0", "end 172", "begin 81", "set 81 0", "end 81", "begin 201",
                             "set 201 -30", "end 201"}));

    // Between cards, on a preset card, on the analysis button: nothing.
    EXPECT_FALSE(press(178, 350, 2));
    EXPECT_FALSE(press(100, 210, 2));
    EXPECT_FALSE(press(700, 260, 2));
    EXPECT_TRUE(take().empty());
}

TEST_F(PagesPress, KnobDragIsOneGestureFromPressToPrimaryRelease) {
    view.page = 10;  // Delay: mix, time, feedback, tone
    mirror.parameterChanged(kDelayTone, 1000.0f);
    EXPECT_TRUE(press(550, 450));
    EXPECT_EQ(view.activeKnob, int32_t(kDelayTone));
    EXPECT_TRUE(move(560, 375));  // 75 units up: half the range, on a log scale
    EXPECT_NEAR(lastSent(), 3240.37f, 0.5f);
    EXPECT_FALSE(release(2)) << "a secondary release never ends a drag";
    EXPECT_TRUE(move(560, 450));
    EXPECT_TRUE(release());
    EXPECT_EQ(view.activeKnob, -1);
    const Calls calls = take();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "begin 88");
    EXPECT_EQ(calls[2], "set 88 1000");
    EXPECT_EQ(calls.back(), "end 88");
    EXPECT_FALSE(move(560, 300)) << "no drag after the release";
    EXPECT_FALSE(release());
}

TEST_F(PagesPress, LowCutMacroDragsLinearly) {
    mirror.parameterChanged(kCleanup, 20.0f);
    press(200, 400);  // Chain card 1
    move(200, 325);
    EXPECT_NEAR(lastSent(), 120.0f, 1e-3f);
    release();
}

TEST_F(PagesPress, DragSaturatesAndKeepsItsOwnStart) {
    mirror.parameterChanged(kInput, 0.0f);  // middle of -18..18
    press(100, 400);
    move(100, 325);
    EXPECT_FLOAT_EQ(lastSent(), 18.0f);
    move(100, 200);
    EXPECT_FLOAT_EQ(lastSent(), 18.0f) << "travel beyond the top changes nothing";
    move(100, 340);
    EXPECT_FLOAT_EQ(lastSent(), 14.4f) << "comes back from where the top was reached";
    move(100, 600);
    EXPECT_FLOAT_EQ(lastSent(), -18.0f);
    // A host value during the drag does not move the drag's origin.
    mirror.parameterChanged(kInput, 5.0f);
    move(100, 400);
    EXPECT_FLOAT_EQ(lastSent(), 0.0f);
    EXPECT_EQ(mirror.mirroredValue(kInput), 0.0f);
    release();
}

TEST_F(PagesPress, DragFromBelowTheRangeStartsUnclamped) {
    // A host left the value below its minimum: the drag position starts below 0.
    mirror.parameterChanged(kInput, -36.0f);
    press(100, 400);
    move(100, 370);  // +0.2 of the range from -0.5
    EXPECT_FLOAT_EQ(lastSent(), -18.0f);
    move(100, 250);  // +1.0 from -0.5 -> 0.5
    EXPECT_FLOAT_EQ(lastSent(), 0.0f);
    release();
}

TEST_F(PagesPress, CompressorModelAndRatioButtons) {
    view.page = 3;
    EXPECT_FALSE(press(150, 540)) << "no ratio row for the classic model";
    EXPECT_TRUE(press(580, 330));
    EXPECT_EQ(take(), (Calls{"begin 120", "set 120 1", "end 120"}));
    EXPECT_TRUE(press(550, 540));
    EXPECT_TRUE(press(100, 540));
    EXPECT_EQ(take(), (Calls{"begin 126", "set 126 4", "end 126", "begin 126", "set 126 0", "end 126"}));
    EXPECT_FALSE(press(190, 540)) << "the gap between two ratio buttons";
    EXPECT_FALSE(press(550, 540, 2)) << "buttons take the primary button only";
    // The knob row follows the model: card 4 is the FET mix.
    EXPECT_TRUE(press(700, 450, 2));
    EXPECT_EQ(take(), (Calls{"begin 125", "set 125 100", "end 125"}));
    EXPECT_TRUE(press(430, 330));
    EXPECT_EQ(take(), (Calls{"begin 120", "set 120 0", "end 120"}));
    EXPECT_FALSE(press(700, 450, 2)) << "three classic knobs only";
}

TEST_F(PagesPress, ModeButtonsOfSaturationAndOptical) {
    view.page = 17;
    EXPECT_TRUE(press(250, 540));
    EXPECT_EQ(take(), (Calls{"begin 131", "set 131 2", "end 131"}));
    view.page = 18;
    EXPECT_FALSE(press(250, 540)) << "Optical has no third mode";
    EXPECT_TRUE(press(130, 540));
    EXPECT_EQ(take(), (Calls{"begin 136", "set 136 1", "end 136"}));
    view.page = 15;
    EXPECT_FALSE(press(30, 540)) << "no buttons on other pages";
    EXPECT_TRUE(take().empty());
}

TEST_F(PagesPress, EnhancerVoiceCards) {
    view.page = 6;
    const struct {
        double cx, cy;
        int voice;
    } cases[] = {{200, 400, 0}, {800, 400, 1}, {300, 500, 2}, {600, 507, 3}};
    for (const auto& c : cases) {
        EXPECT_TRUE(press(c.cx, c.cy));
        EXPECT_EQ(mirror.enhanceVoice(), c.voice);
        EXPECT_EQ(lastSent(), static_cast<float>(c.voice));
    }
    take();
    EXPECT_FALSE(press(500, 420)) << "between the two columns";
    EXPECT_FALSE(press(300, 450)) << "between the two rows";
    EXPECT_TRUE(press(100, 450));  // the amount card to the left
    EXPECT_EQ(view.activeKnob, int32_t(kEnhanceAmount));
    release();
}

TEST_F(PagesPress, EqBandKnobCards) {
    view.page = 2;
    view.selectedBand = 0;
    EXPECT_FALSE(press(250, 550, 2)) << "the Low Cut band has one knob";
    EXPECT_TRUE(press(100, 550, 2));
    view.selectedBand = 1;
    view.eqDynamicView = true;
    EXPECT_TRUE(press(250, 550, 2));
    EXPECT_EQ(take(), (Calls{"begin 1", "set 1 75", "end 1", "begin 200", "set 200 0", "end 200"}));
}
