// Panel: the editor shell. Draws every frame from the parameter mirror and
// its own view state; changes parameters only through gesture-wrapped edits.
#include "DistrhoUI.hpp"
#include "Mirror.hpp"
#include "Parameters.hpp"
#include "Pointer.hpp"
#include "Theme.hpp"
#include "ViewState.hpp"

START_NAMESPACE_DISTRHO

using tuvo::ui::Rgb;

namespace {

constexpr const char* kFont = "__dpf_dejavusans_ttf__";

Color rgb(const Rgb& c, float alpha = 1.0f) { return Color(c.r, c.g, c.b, alpha); }
Color rgb(int r, int g, int b) { return Color(r, g, b); }

struct Tab {
    const char* label;
    float x, w;
};
constexpr Tab kTabs[5] = {
    {"Plugin Bank", 20, 113}, {"Preset Bank", 140, 113}, {"Chain", 260, 60}, {"Preset Files", 327, 67},
    {"Stack", 401, 72}};

// Plugin bank categories of pages 1..18.
constexpr const char* kCategories[tuvo::ui::kModulePages] = {
    "Gain staging", "Tone & cleanup", "Dynamics", "Sibilance", "Saturation", "Multiband color",
    "Short ambience", "Level & limiting", "Noise control", "Stereo echoes", "Automatic leveling",
    "Plosive control", "Double tracking", "Modulation", "Stereo spread", "Long reverb", "Tube, tape, clip",
    "LA-2A-style leveling"};

}  // namespace

class Panel : public UI, private tuvo::ui::EditSink {
public:
    Panel() : UI(tuvo::ui::kCanvasWidth, tuvo::ui::kCanvasHeight), mirror_(*this, view_) {
        loadSharedResources();
        setGeometryConstraints(tuvo::ui::kCanvasWidth, tuvo::ui::kCanvasHeight, true, true, true);
    }

protected:
    void parameterChanged(uint32_t index, float value) override { mirror_.parameterChanged(index, value); }

    bool onMouse(const MouseEvent& ev) override {
        if (!ev.press)
            return false;  // no drags yet: releases end nothing
        bool needRepaint = false;
        const bool used = tuvo::ui::handlePress(view_, mirror_, static_cast<int>(ev.button), ev.pos.getX(),
                                                ev.pos.getY(), needRepaint);
        if (needRepaint)
            repaint();
        return used;
    }

    void onNanoDisplay() override {
        drawBackground();
        drawHeader();
        drawStrip();
        save();
        translate(tuvo::ui::kContentOffsetX, tuvo::ui::kContentOffsetY);
        scale(tuvo::ui::kContentScaleX, 1.0f);
        if (!view_.stackOpen && view_.pluginBankOpen)
            drawPluginBank();
        restore();
    }

private:
    // EditSink: the framework's gesture and value calls.
    void hostEditParameter(uint32_t index, bool started) override { editParameter(index, started); }
    void hostSetParameterValue(uint32_t index, float value) override { setParameterValue(index, value); }
    void requestRepaint() override { repaint(); }

    void label(float x, float y, const char* s, float size, float spacing, const Color& c, bool centred = false) {
        fontFace(kFont);
        fontSize(size);
        textLetterSpacing(spacing);
        textAlign((centred ? ALIGN_CENTER : ALIGN_LEFT) | ALIGN_BASELINE);
        fillColor(c);
        text(x, y, s, nullptr);
    }

    void line(float x0, float y0, float x1, float y1, const Color& c, float width) {
        beginPath();
        moveTo(x0, y0);
        lineTo(x1, y1);
        strokeColor(c);
        strokeWidth(width);
        stroke();
    }

    // Rounded rectangle with a vertical gradient fill and a 1-unit outline.
    void panelBox(float x, float y, float w, float h, float r, const Color& top, const Color& bottom,
                  const Color& outline) {
        beginPath();
        roundedRect(x, y, w, h, r);
        fillPaint(linearGradient(x, y, x, y + h, top, bottom));
        fill();
        strokeColor(outline);
        strokeWidth(1.0f);
        stroke();
    }

    // Window gradient with its outline, then the radial content backdrop.
    void drawBackground() {
        beginPath();
        roundedRect(0, 0, tuvo::ui::kCanvasWidth, tuvo::ui::kCanvasHeight, 0);
        fillPaint(linearGradient(0, 0, 0, tuvo::ui::kCanvasHeight, rgb(tuvo::ui::kWindowTop),
                                 rgb(tuvo::ui::kWindowBottom)));
        fill();
        strokeColor(rgb(tuvo::ui::kWindowOutline));
        strokeWidth(1.0f);
        stroke();

        beginPath();
        rect(0, 138, 900, 464);
        fillPaint(radialGradient(130, 102, 10, 600, rgb(tuvo::ui::kBackdropCentre), rgb(tuvo::ui::kBackdropEdge)));
        fill();
    }

    void drawEmblem() {
        save();
        translate(43.5f, 40.0f);
        beginPath();
        moveTo(0, 21);
        bezierTo(-6, 16, -24, 5, -24, -6);
        bezierTo(-24, -20, -8, -25, 0, -13);
        bezierTo(8, -25, 24, -20, 24, -6);
        bezierTo(24, 5, 6, 16, 0, 21);
        closePath();
        fillPaint(linearGradient(-14, -22, 13, 22, rgb(255, 112, 116), rgb(104, 7, 33)));
        fill();
        strokeColor(rgb(255, 152, 152));
        strokeWidth(1.1f);
        stroke();

        beginPath();
        moveTo(-19, -5);
        bezierTo(-20, -13, -11, -18, -5, -12);
        strokeColor(rgb(255, 204, 195));
        strokeWidth(1.3f);
        stroke();

        // pulse line: five separate strokes
        const float pulse[6][2] = {{-13, 0}, {-6, 0}, {-2, -6}, {3, 6}, {7, 0}, {14, 0}};
        for (int s = 0; s < 5; ++s)
            line(pulse[s][0], pulse[s][1], pulse[s + 1][0], pulse[s + 1][1], rgb(255, 226, 210), 1.5f);
        restore();
    }

    void drawHeader() {
        beginPath();
        roundedRect(0, 0, 900, 137, 0);
        fillColor(rgb(18, 19, 26));
        fill();
        beginPath();
        rect(0, 3, 900, 72);
        fillPaint(linearGradient(10, 40, 645, 40, rgb(66, 25, 31), rgb(18, 19, 26)));
        fill();
        beginPath();
        roundedRect(0, 0, 900, 3, 0);
        fillColor(rgb(179, 61, 67));
        fill();

        drawEmblem();
        label(81, 42, "TUVO", 31, 4.8f, rgb(248, 239, 227));
        label(83, 57, "VOCAL CHANNEL STRIP", 9, 1.65f, rgb(162, 157, 146));

        panelBox(624, 11, 256, 54, 7, rgb(29, 30, 37), rgb(14, 16, 21), rgb(68, 62, 71));
        label(646, 27, "OUTPUT LEVEL", 9, 1.12f, rgb(189, 180, 163));
        label(873, 27, "dBFS", 9, 0, rgb(154, 153, 144), true);
        for (int r = 0; r < 2; ++r) {
            const float value = mirror_.output(r == 0 ? tuvo::kLeftPeak : tuvo::kRightPeak);
            label(646, 44 + 14 * r, r == 0 ? "L" : "R", 9, 0, rgb(189, 182, 165));
            for (int i = 0; i < 29; ++i) {
                beginPath();
                roundedRect(661 + 7.42f * i, 38 + 14 * r, 5.2f, 6, 1);
                // segment i lights from -60 + (i + 1) * 60 / 29 dBFS
                if (value < -60.0f + (i + 1) * 60.0f / 29.0f)
                    fillColor(rgb(65, 39, 59));
                else if (i >= 26)
                    fillColor(rgb(221, 162, 124));
                else
                    fillColor(rgb(173 + 2 * i, 90 + 2 * i, 80 + i));
                fill();
            }
        }
        line(20, 75, 880, 75, rgb(84, 43, 67), 1);
    }

    bool tabActive(int tab) const {
        switch (tab) {
        case 0: return view_.pluginBankOpen;
        case 1: return view_.presetBankOpen;
        case 2: return !view_.anyOverlay() && view_.page == tuvo::ui::kPageChain;
        case 3: return !view_.anyOverlay() && view_.page == tuvo::ui::kPagePresets;
        default: return view_.stackOpen;
        }
    }

    void drawStrip() {
        for (int t = 0; t < 5; ++t) {
            const Tab& tab = kTabs[t];
            const bool active = tabActive(t);
            panelBox(tab.x, 89, tab.w, 34, 5, active ? rgb(96, 36, 43) : rgb(36, 36, 47),
                     active ? rgb(52, 25, 30) : rgb(22, 24, 31), active ? rgb(163, 66, 71) : rgb(73, 70, 85));
            if (active)
                line(tab.x + 7, 98, tab.x + 7, 114, rgb(255, 137, 168), 1.6f);
            label(tab.x + tab.w / 2, 110, tab.label, 11, 0.25f, active ? rgb(250, 221, 214) : rgb(241, 217, 213),
                  true);
        }
        if (!view_.anyOverlay() && view_.page >= 1 && view_.page <= tuvo::ui::kModulePages) {
            const bool on = mirror_.mirroredValue(static_cast<uint32_t>(tuvo::ui::pageSwitch(view_.page))) > 0.5f;
            label(493, 109, tuvo::ui::pageTitle(view_.page), 11, 0, rgb(228, 220, 204));
            drawSwitch(608, 99, on);
            label(645, 110, on ? "On" : "Off", 10, 0, rgb(174, 169, 158));
        }
        label(858, 110, "1.28", 9, 1, rgb(145, 145, 134), true);
        line(0, 137, 900, 137, rgb(85, 45, 73), 1);
    }

    void drawSwitch(float x, float y, bool on) {
        panelBox(x, y, 28, 14, 7, on ? rgb(119, 65, 58) : rgb(52, 53, 52), on ? rgb(90, 50, 47) : rgb(38, 40, 40),
                 on ? rgb(167, 93, 78) : rgb(78, 78, 73));
        beginPath();
        circle(on ? x + 20 : x + 8, y + 7, 4);
        fillColor(on ? rgb(225, 170, 148) : rgb(141, 138, 128));
        fill();
    }

    void drawPluginBank() {
        panelBox(20, 193, 800, 428, 9, rgb(34, 35, 44), rgb(19, 21, 29), rgb(63, 62, 56));
        label(35, 224, "Plugin Bank", 24, 0, rgb(255, 224, 211));
        label(35, 247, "Click an effect to open it. Use its switch to bypass it.", 12, 0, rgb(217, 183, 182));
        panelBox(716, 208, 88, 29, 5, rgb(54, 36, 39), rgb(31, 23, 26), rgb(97, 61, 65));
        label(760, 227, "Close", 11, 0, rgb(234, 203, 194), true);
        for (int i = 0; i < tuvo::ui::kModulePages; ++i) {
            const int page = i + 1;
            const float x = 34 + 153 * (i % 5), y = 271 + 78 * (i / 5);
            const bool on = mirror_.mirroredValue(static_cast<uint32_t>(tuvo::ui::pageSwitch(page))) > 0.5f;
            const Color outline = view_.page == page ? rgb(164, 91, 78) : (on ? rgb(111, 65, 67) : rgb(80, 52, 79));
            panelBox(x, y, 145, 68, 6, on ? rgb(73, 33, 40) : rgb(39, 40, 48), rgb(23, 25, 33), outline);
            label(x + 12, y + 24, tuvo::ui::pageTitle(page), 13, 0, on ? rgb(255, 224, 212) : rgb(224, 194, 192));
            label(x + 12, y + 47, kCategories[i], 10, 0, rgb(192, 161, 164));
            drawSwitch(x + 104, y + 14, on);
        }
    }

    tuvo::ui::ViewState view_;
    tuvo::ui::Mirror mirror_;

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Panel)
};

UI* createUI() { return new Panel(); }

END_NAMESPACE_DISTRHO
