// The shell of every frame: window background, header with the output meter,
// strip with tabs and the module switch, the footer and the plugin bank.
#include "Draw.hpp"
#include "Layout.hpp"
#include "Theme.hpp"

namespace tuvo {
namespace ui {
namespace {

Color theme(const Rgb& c) { return Color(c.r, c.g, c.b); }

struct TabFace {
    const char* label;
    float accent;  // x offset of the active tab's accent line
};
// "Preset Files" nearly fills its tab: its accent line stands 3 units further
// left than the others' so as not to touch the "P".
constexpr TabFace kTabFaces[kTabCount] = {
    {"Plugin Bank", 7}, {"Preset Bank", 7}, {"Chain", 7}, {"Preset Files", 4}, {"Stack", 7}};

// Plugin bank categories of pages 1..18.
constexpr const char* kCategories[kModulePages] = {"Gain staging",    "Tone & cleanup",     "Dynamics",
                                                   "Sibilance",       "Saturation",         "Multiband color",
                                                   "Short ambience",  "Level & limiting",   "Noise control",
                                                   "Stereo echoes",   "Automatic leveling", "Plosive control",
                                                   "Double tracking", "Modulation",         "Stereo spread",
                                                   "Long reverb",     "Tube, tape, clip",   "LA-2A-style leveling"};

bool tabActive(const ViewState& view, int tab) {
    switch (tab) {
    case kTabPluginBank: return view.pluginBankOpen;
    case kTabPresetBank: return view.presetBankOpen;
    case kTabChain: return !view.anyOverlay() && view.page == kPageChain;
    case kTabPresetFiles: return !view.anyOverlay() && view.page == kPagePresets;
    default: return view.stackOpen;
    }
}

bool moduleOn(const Mirror& mirror, int32_t page) {
    return mirror.mirroredValue(static_cast<uint32_t>(pageSwitch(page))) > 0.5f;
}

void drawEmblem(Canvas& vg) {
    vg.save();
    vg.translate(43.5f, 40.0f);
    vg.beginPath();
    vg.moveTo(0, 21);
    vg.bezierTo(-6, 16, -24, 5, -24, -6);
    vg.bezierTo(-24, -20, -8, -25, 0, -13);
    vg.bezierTo(8, -25, 24, -20, 24, -6);
    vg.bezierTo(24, 5, 6, 16, 0, 21);
    vg.closePath();
    vg.fillPaint(vg.linearGradient(-14, -22, 13, 22, rgb(255, 112, 116), rgb(104, 7, 33)));
    vg.fill();
    vg.strokeColor(rgb(255, 152, 152));
    vg.strokeWidth(1.1f);
    vg.stroke();

    vg.beginPath();
    vg.moveTo(-19, -5);
    vg.bezierTo(-20, -13, -11, -18, -5, -12);
    vg.strokeColor(rgb(255, 204, 195));
    vg.strokeWidth(1.3f);
    vg.stroke();

    // pulse line: five separate strokes
    const float pulse[6][2] = {{-13, 0}, {-6, 0}, {-2, -6}, {3, 6}, {7, 0}, {14, 0}};
    for (int s = 0; s < 5; ++s)
        drawLine(vg, pulse[s][0], pulse[s][1], pulse[s + 1][0], pulse[s + 1][1], rgb(255, 226, 210), 1.5f);
    vg.restore();
}

// A 5.2 x 6 meter segment with corners of radius 1. The anti-aliased fill of
// so small a rounded rectangle joins its inner polygon and its edge fringe
// with T-junctions at the corners, and a pixel whose centre falls exactly on
// one is painted by neither (segment 20 at 1x left window (813, 43) and
// (813, 57) unlit). The segment's middle, half a unit in from either side and
// full height, is filled first and covers such a pixel; it reaches past the
// rounded outline only by slivers at the corners.
void drawMeterSegment(Canvas& vg, float x, float y, const Color& colour) {
    vg.fillColor(colour);
    vg.beginPath();
    vg.rect(x + 0.5f, y, 5.2f - 1.0f, 6);
    vg.fill();
    vg.beginPath();
    vg.roundedRect(x, y, 5.2f, 6, 1);
    vg.fill();
}

}  // namespace

void drawBackground(const Frame& f) {
    Canvas& vg = f.vg;
    vg.beginPath();
    vg.roundedRect(0, 0, kCanvasWidth, kCanvasHeight, 0);
    vg.fillPaint(vg.linearGradient(0, 0, 0, kCanvasHeight, theme(kWindowTop), theme(kWindowBottom)));
    vg.fill();
    vg.strokeColor(theme(kWindowOutline));
    vg.strokeWidth(1.0f);
    vg.stroke();

    vg.beginPath();
    vg.rect(0, 138, 900, 464);
    vg.fillPaint(vg.radialGradient(130, 102, 10, 600, theme(kBackdropCentre), theme(kBackdropEdge)));
    vg.fill();
}

void drawHeader(const Frame& f) {
    Canvas& vg = f.vg;
    vg.beginPath();
    vg.roundedRect(0, 0, 900, 137, 0);
    vg.fillColor(rgb(18, 19, 26));
    vg.fill();
    vg.beginPath();
    vg.rect(0, 3, 900, 72);
    vg.fillPaint(vg.linearGradient(10, 40, 645, 40, rgb(66, 25, 31), rgb(18, 19, 26)));
    vg.fill();
    vg.beginPath();
    vg.roundedRect(0, 0, 900, 3, 0);
    vg.fillColor(rgb(179, 61, 67));
    vg.fill();

    drawEmblem(vg);
    drawText(vg, 81, 42, "TUVO", 31, 4.8f, rgb(248, 239, 227));
    drawText(vg, 83, 57, "VOCAL CHANNEL STRIP", 9, 1.65f, rgb(162, 157, 146));

    drawBox(vg, 624, 11, 256, 54, 7, rgb(29, 30, 37), rgb(14, 16, 21), rgb(68, 62, 71));
    drawText(vg, 646, 27, "OUTPUT LEVEL", 9, 1.12f, rgb(189, 180, 163));
    // centred 4 units left of 873: a clear pixel between it and the box's outline
    drawText(vg, 869, 27, "dBFS", 9, 0, rgb(154, 153, 144), true);
    for (int r = 0; r < 2; ++r) {
        const float value = f.mirror.output(r == 0 ? kLeftPeak : kRightPeak);
        drawText(vg, 646, 44 + 14 * r, r == 0 ? "L" : "R", 9, 0, rgb(189, 182, 165));
        for (int i = 0; i < 29; ++i) {
            // segment i lights from -60 + (i + 1) * 60 / 29 dBFS
            Color colour = rgb(173 + 2 * i, 90 + 2 * i, 80 + i);
            if (value < -60.0f + (i + 1) * 60.0f / 29.0f)
                colour = rgb(65, 39, 59);
            else if (i >= 26)
                colour = rgb(221, 162, 124);
            drawMeterSegment(vg, 661 + 7.42f * i, 38 + 14 * r, colour);
        }
    }
    drawLine(vg, 20, 75, 880, 75, rgb(84, 43, 67), 1);
}

void drawStrip(const Frame& f) {
    Canvas& vg = f.vg;
    for (int t = 0; t < kTabCount; ++t) {
        const Rect& tab = kTabs[t];
        const TabFace& face = kTabFaces[t];
        const bool active = tabActive(f.view, t);
        drawBox(vg, tab.x, tab.y, tab.w, tab.h, 5, active ? rgb(96, 36, 43) : rgb(36, 36, 47),
                active ? rgb(52, 25, 30) : rgb(22, 24, 31), active ? rgb(163, 66, 71) : rgb(73, 70, 85));
        if (active)
            drawLine(vg, tab.x + face.accent, 98, tab.x + face.accent, 114, rgb(255, 137, 168), 1.6f);
        drawText(vg, tab.x + tab.w / 2, 110, face.label, 11, 0.25f, active ? rgb(250, 221, 214) : rgb(241, 217, 213),
                 true);
    }
    if (!f.view.anyOverlay() && f.view.page >= kPageInput && f.view.page <= kModulePages) {
        const bool on = moduleOn(f.mirror, f.view.page);
        drawText(vg, 493, 109, pageTitle(f.view.page), 11, 0, rgb(228, 220, 204));
        drawSwitch(vg, kStripSwitchX, kStripSwitchY, on);
        drawText(vg, 645, 110, on ? "On" : "Off", 10, 0, rgb(174, 169, 158));
    }
    drawText(vg, 858, 110, TUVO_VERSION_LABEL, 9, 1, rgb(145, 145, 134), true);
    drawLine(vg, 0, 137, 900, 137, rgb(85, 45, 73), 1);
}

void drawFooter(const Frame& f) {
    if (f.view.page == kPageEq)
        drawText(f.vg, 20, 630, "Drag the bands on the graph or select a band to adjust its controls.", 10, 0,
                 theme(kFooterText));
    else
        drawText(f.vg, 20, 619, "Right-click knobs to reset. Use Plugin Bank to open another effect.", 11, 0,
                 theme(kFooterText));
}

void drawPluginBank(const Frame& f) {
    Canvas& vg = f.vg;
    drawBox(vg, 20, 193, 800, 428, 9, rgb(34, 35, 44), rgb(19, 21, 29), rgb(63, 62, 56));
    drawText(vg, 35, 224, "Plugin Bank", 24, 0, rgb(255, 224, 211));
    drawText(vg, 35, 247, "Click an effect to open it. Use its switch to bypass it.", 12, 0, rgb(217, 183, 182));
    const Rect& close = kCloseBox;
    drawBox(vg, close.x, close.y, close.w, close.h, 5, rgb(54, 36, 39), rgb(31, 23, 26), rgb(97, 61, 65));
    drawText(vg, close.x + close.w / 2, close.y + 19, "Close", 11, 0, rgb(234, 203, 194), true);
    for (int i = 0; i < kModulePages; ++i) {
        const int page = kPageInput + i;
        const Rect tile = bankTile(i);
        const float x = tile.x, y = tile.y;
        const bool on = moduleOn(f.mirror, page);
        const Color outline = f.view.page == page ? rgb(164, 91, 78) : (on ? rgb(111, 65, 67) : rgb(80, 52, 79));
        drawBox(vg, x, y, tile.w, tile.h, 6, on ? rgb(73, 33, 40) : rgb(39, 40, 48), rgb(23, 25, 33), outline);
        drawText(vg, x + 12, y + 24, pageTitle(page), 13, 0, on ? rgb(255, 224, 212) : rgb(224, 194, 192));
        drawText(vg, x + 12, y + 47, kCategories[i], 10, 0, rgb(192, 161, 164));
        drawSwitch(vg, x + kTileSwitchX, y + kTileSwitchY, on);
    }
}

}  // namespace ui
}  // namespace tuvo
