// Preset cards, preset bank, preset files page and the vocal analysis panel.
#include "Draw.hpp"
#include "FactoryPresets.hpp"
#include "Layout.hpp"
#include "PresetActions.hpp"

namespace tuvo {
namespace ui {
namespace {

// Flat fill without an outline, for accents, icon tiles and progress bars; drawBox() is the
// outlined counterpart with a gradient.
void fillRoundedRect(Canvas& vg, float x, float y, float w, float h, float radius, const Color& colour) {
    vg.beginPath();
    vg.roundedRect(x, y, w, h, radius);
    vg.fillColor(colour);
    vg.fill();
}

// One factory chain; highlighted while the mirror matches it.
void drawPresetCard(const Frame& f, const Rect& card, uint32_t preset, bool subtitle) {
    Canvas& vg = f.vg;
    const float x = card.x, y = card.y, w = card.w, h = card.h;
    const bool match = presetCardMatches(f.mirror, preset);
    drawBox(vg, x, y, w, h, 5, match ? rgb(103, 45, 51) : rgb(37, 38, 49), match ? rgb(77, 35, 41) : rgb(22, 24, 31),
            match ? rgb(179, 79, 89) : rgb(73, 70, 85));
    // With a subtitle, the name and description are two left-aligned lines; without one, the name
    // stands alone, centred on the card's width.
    if (subtitle) {
        drawText(vg, x + 12, y + 21, factoryPresetName(preset), 13, 0, rgb(246, 219, 208));
        drawText(vg, x + 12, y + 39, factoryPresetDescription(preset), 9, 0, rgb(201, 177, 173));
    } else {
        drawText(vg, x + w / 2, y + 22, factoryPresetName(preset), 12, 0.25f, rgb(241, 217, 213), true);
    }
}

// A files page action card: save (down arrow) or load (up arrow).
void drawFileCard(Canvas& vg, bool save) {
    // Only x and the box follow the layout's rectangle. The icon and text heights below are
    // absolute, so moving the card vertically means changing them too.
    const Rect card = fileCard(save);
    const float x = card.x;
    drawBox(vg, x, card.y, card.w, card.h, 8, save ? rgb(78, 33, 42) : rgb(42, 44, 55),
            save ? rgb(39, 21, 28) : rgb(25, 27, 36), save ? rgb(157, 68, 76) : rgb(86, 83, 100));
    fillRoundedRect(vg, x + 19, 339, 32, 32, 6, save ? rgb(115, 46, 53) : rgb(63, 65, 80));
    // Centre of the icon tile: it starts at x + 19 and is 32 wide, so 19 + 16 = 35.
    const float cx = x + 35;
    const Color arrow = rgb(245, 222, 216);
    drawLine(vg, cx, 348, cx, 362, arrow, 1.6f);
    if (save) {
        // The head's two strokes meet the shaft at its tip, 5 units back and 5 to either side: the
        // tip is the lower end (362) for save and the upper end (348) for load.
        drawLine(vg, cx - 5, 357, cx, 362, arrow, 1.6f);
        drawLine(vg, cx + 5, 357, cx, 362, arrow, 1.6f);
    } else {
        drawLine(vg, cx - 5, 353, cx, 348, arrow, 1.6f);
        drawLine(vg, cx + 5, 353, cx, 348, arrow, 1.6f);
    }
    drawText(vg, x + 21, 399, save ? "Save preset" : "Load preset", 20, 0, rgb(250, 236, 231));
    drawText(vg, x + 21, 424, save ? "Export the current chain" : "Open a saved Tuvo chain", 11, 0, rgb(199, 184, 191));
}

}  // namespace

void drawPresetCards(const Frame& f) {
    // The default chains hold the first kFactoryDefaultsCount preset indices, so k serves both as
    // the card's place and as the preset number.
    for (uint32_t k = 0; k < kFactoryDefaultsCount; ++k)
        drawPresetCard(f, presetCard(k), k, false);
}

void drawPresetBank(const Frame& f) {
    Canvas& vg = f.vg;
    drawBox(vg, 20, 193, 800, 402, 6, rgb(40, 33, 43), rgb(19, 21, 29), rgb(89, 58, 61));
    drawText(vg, 35, 226, "Preset Bank", 23, 0, rgb(248, 223, 211));
    drawText(vg, 35, 249, "Load a complete vocal chain, then fine-tune it for your take.", 11, 0, rgb(211, 187, 182));
    const Rect& close = kCloseBox;
    drawBox(vg, close.x, close.y, close.w, close.h, 5, rgb(60, 43, 46), rgb(36, 33, 34), rgb(102, 66, 68));
    drawText(vg, close.x + close.w / 2, close.y + 19, "Close", 11, 0, rgb(231, 202, 193), true);

    drawText(vg, 35, 283, kFactoryGroupDefaults, 10, 1.2f, rgb(222, 166, 163));
    for (uint32_t k = 0; k < kFactoryDefaultsCount; ++k)
        drawPresetCard(f, presetBankCard(k), k, false);

    drawText(vg, 35, 365, kFactoryGroupArtist, 10, 1.2f, rgb(222, 166, 163));
    // Carries on where the defaults stopped, without restarting at 0, so presetBankCard() has to
    // place every index below kFactoryPresetCount. A preset inserted among the defaults shifts all
    // the later ones.
    for (uint32_t k = kFactoryDefaultsCount; k < kFactoryPresetCount; ++k)
        drawPresetCard(f, presetBankCard(k), k, true);
    drawText(vg, 35, 529, "Style presets are original interpretations. Set pitch correction separately.", 11, 0,
             rgb(197, 168, 166));
}

void drawPresetFilesPage(const Frame& f) {
    Canvas& vg = f.vg;
    drawBox(vg, 20, 205, 800, 392, 10, rgb(33, 32, 40), rgb(16, 18, 24), rgb(76, 65, 73));
    // Accent line over the panel's top edge, so it has to follow the box.
    fillRoundedRect(vg, 20, 205, 800, 2, 1, rgb(153, 53, 60));
    drawText(vg, 47, 263, "Preset Files", 34, 0, rgb(248, 239, 227));
    drawText(vg, 49, 293, "Take your vocal chain from one project to the next.", 12, 0, rgb(185, 176, 182));
    drawFileCard(vg, true);
    drawFileCard(vg, false);

    drawBox(vg, 46, 475, 748, 92, 7, rgb(25, 26, 34), rgb(19, 21, 28), rgb(68, 61, 73));
    drawText(vg, 63, 504, "FILE STATUS", 10, 1.2f, rgb(205, 142, 144));
    // The status text can be of any length, so it is clipped to x 63..777, inside the box that
    // ends at 794. The scissor is canvas state and would clip everything drawn later if it were
    // not reset.
    vg.scissor(63, 515, 714, 28);
    drawText(vg, 63, 534, f.view.statusText.c_str(), 13, 0, rgb(228, 214, 215));
    vg.resetScissor();
}

void drawAnalysisPanel(const Frame& f) {
    Canvas& vg = f.vg;
    const float progress = f.mirror.output(kAnalysisProgress);
    // The wording, the fill and the state all come from this one result, so the bars, chip,
    // progress line and button below cannot disagree about the phase.
    const AnalysisDisplay d = analysisDisplay(progress, f.view.analysisApplied, f.mirror.analysisWaitsForAudio());
    const bool listening = d.state == AnalysisState::Listening;
    const bool ready = d.state == AnalysisState::Ready;
    const Color accent = ready ? rgb(248, 162, 149) : rgb(220, 92, 105);

    drawBox(vg, 20, 238, 800, 58, 5, rgb(54, 32, 37), rgb(36, 32, 33), rgb(110, 65, 69));
    fillRoundedRect(vg, 20, 242, 2, 50, 1, accent);
    fillRoundedRect(vg, 32, 250, 39, 34, 4, rgb(83, 38, 46));

    // Level bars: still while idle, following five spectrum bands while listening.
    static const float kBarBase[5] = {6, 12, 18, 12, 6};
    // Each bar is 2.1 wide on a pitch of 5, so the five span x 39 to 61.1 within the icon tile,
    // which covers 32 to 71.
    for (uint32_t i = 0; i < 5; ++i) {
        float g = 0.43f;
        if (listening) {
            const float level = f.mirror.output(spectrumIndex(11 + 4 * i));  // spectrum_12, _16, .. _28
            // Maps -75..-10 to 0..1; a level of -42.5 gives 32.5 / 65 = 0.5.
            g = (level + 75.0f) / 65.0f;
            // Clamped so that a bar cannot outgrow the tile. A NaN fails both comparisons and ends
            // up as 0.
            g = g > 1.0f ? 1.0f : (g > 0.0f ? g : 0.0f);
        }
        // The added 4 keeps a stub visible at g = 0. The middle bar runs from 4 to 18 + 4 = 22
        // units and stands at 11.74 while idle.
        const float h = kBarBase[i] * g + 4.0f;
        // Subtracting h / 2 makes the bar grow both ways from y 267, the middle of the tile (250 +
        // 34 / 2).
        fillRoundedRect(vg, 39 + 5.0f * i, 267 - h / 2, 2.1f, h, 1, accent);
    }

    drawText(vg, 83, 260, "VOCAL ANALYSIS", 10, 1.25f, rgb(242, 213, 204));
    drawText(vg, 83, 279, d.message, 11, 0, rgb(212, 187, 181));
    drawText(vg, 474, 260, d.chip, 9, 0.45f, ready ? rgb(248, 178, 165) : rgb(202, 157, 155));

    fillRoundedRect(vg, 474, 273, 172, 4, 2, rgb(79, 56, 59));
    // At zero the track stays bare. A fill of 0.25 covers 43 of the 172 units, and a fill above 1
    // would run past the track's end.
    if (d.fill > 0.0f)
        fillRoundedRect(vg, 474, 273, 172 * d.fill, 4, 2, accent);

    const Rect& button = kAnalysisButton;
    const float labelX = button.x + button.w / 2, labelY = button.y + 21;
    // While listening the button is flat, dim and without an outline. This changes its look only;
    // clicks are not handled here.
    if (listening) {
        fillRoundedRect(vg, button.x, button.y, button.w, button.h, 4, rgb(66, 48, 51));
        drawText(vg, labelX, labelY, d.buttonLabel, 11, 0, rgb(176, 138, 140), true);
    } else {
        drawBox(vg, button.x, button.y, button.w, button.h, 4, ready ? rgb(156, 65, 73) : rgb(129, 47, 59),
                ready ? rgb(112, 42, 54) : rgb(94, 35, 46), rgb(176, 73, 84));
        drawText(vg, labelX, labelY, d.buttonLabel, 12, 0, rgb(249, 221, 210), true);
    }
}

}  // namespace ui
}  // namespace tuvo
