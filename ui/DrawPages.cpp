// Overview and module pages; enhancer voice cards.
#include "Draw.hpp"
#include "Pages.hpp"

#include <cstdio>

namespace tuvo {
namespace ui {
namespace {

// Gain-reduction meter: eighteen 4-unit bars, one per started dB, and the reading.
void drawReductionMeter(const Frame& f, float r) {
    // reductionBars() turns the reading into a count of bars, and bar i is lit while i is below
    // it, so the row fills from the left and a count of 0 leaves it dark.
    const int lit = reductionBars(r);
    for (int i = 0; i < 18; ++i) {
        // With a stroke of 4 and a pitch of 7, 3 units stay free between bars. The last bar stands
        // at 655 + 7 * 17 = 774, so the row's middle is 714.5 and the reading below is centred on
        // 715 to match.
        const float x = 655.0f + 7.0f * static_cast<float>(i);
        drawLine(f.vg, x, 331, x, 342, i < lit ? rgb(250, 118, 106) : rgb(73, 44, 49), 4);
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.1f dB reduction", static_cast<double>(r));
    drawText(f.vg, 715, 360, text, 11, 0, rgb(242, 177, 203), true);
}

// Mode buttons of the compressor (model, and the FET ratios), saturation and optical pages.
void drawModeButtons(const Frame& f, bool fet) {
    Canvas& vg = f.vg;
    switch (f.view.page) {
    case kPageCompressor: {
        const ParameterChoices models = parameterChoices(kCompModel);
        for (int k = 0; k < 2; ++k) {
            const Rect button = kModelButtons.at(k);
            // The comparison selects exactly one of the two: k = 0 while fet is false, k = 1 while
            // it is true.
            drawButton(vg, button.x, button.y, button.w, models.labels[k], fet == (k == 1));
        }
        // Leaves the switch, so the ratio row is drawn for the FET model only.
        if (!fet)
            break;
        drawText(vg, 27, 553, "RATIO", 10, 1, rgb(208, 163, 151));
        const ParameterChoices ratios = parameterChoices(kFetRatio);
        // Integer part of the ratio; a value outside 0..5 (host automation) selects nothing.
        const float r = f.mirror.mirroredValue(kFetRatio);
        // The range test comes before the cast because converting a float that does not fit an
        // int, or a NaN, is undefined. The cast truncates, so 3.7 selects button 3, and -1 equals
        // no k.
        const int ratio = r > -1.0f && r < 5.0f ? static_cast<int>(r) : -1;
        for (int k = 0; k < 5; ++k) {
            const Rect button = kRatioButtons.at(k);
            drawButton(vg, button.x, button.y, button.w, ratios.labels[k], ratio == k);
        }
        break;
    }
    case kPageSaturation:
    case kPageOptical: {
        // Both pages share one row of buttons and differ only in the parameter that supplies the
        // labels and the value.
        const uint32_t index = f.view.page == kPageSaturation ? kSatMode : kOptoMode;
        const ParameterChoices modes = parameterChoices(index);
        const float mode = f.mirror.mirroredValue(index);
        for (uint32_t k = 0; k < modes.count; ++k) {
            const Rect button = kModeButtons.at(k);
            // This is an exact comparison, unlike the truncation used for the ratio: a mirrored
            // value of 1.5 highlights no button.
            drawButton(vg, button.x, button.y, button.w, modes.labels[k], mode == static_cast<float>(k));
        }
        break;
    }
    default: break;
    }
}

}  // namespace

void drawOverview(const Frame& f) {
    KnobCardPlace cards[kMaxGridCards];
    // knobGrid() chooses the cards and their places from the view and the mirror, and only the
    // first count entries of the array are filled in for drawing.
    const int count = knobGrid(f.view, f.mirror, cards);
    for (int n = 0; n < count; ++n)
        drawKnobCard(f, cards[n].index, cards[n].card.x, cards[n].card.y, cards[n].card.w);
}

void drawModulePage(const Frame& f) {
    Canvas& vg = f.vg;
    const int32_t page = f.view.page;
    // Read once and passed on, so that the help line, the mode buttons and the knob set agree on
    // the model within one frame.
    const bool fet = fetModel(f.mirror);

    // The panel goes first because the title, help line, ON/OFF text and reduction meter are all
    // painted on top of it.
    drawBox(vg, 20, 310, 800, 70, 7, rgb(48, 46, 42), rgb(36, 38, 37), rgb(72, 67, 59));
    drawText(vg, 35, 338, pageTitle(page), 19, 0, rgb(254, 213, 226));
    drawText(vg, 35, 360, pageHelpLine(page, fet), 12, 0, rgb(218, 174, 195));

    const int32_t enable = pageSwitch(page);
    // A negative enable means the page has no switch. The && stops there, so the negative number
    // is never cast to a huge unsigned index, and the text reads OFF.
    const bool on = enable >= 0 && f.mirror.mirroredValue(static_cast<uint32_t>(enable)) > 0.5f;
    drawText(vg, 807, 326, on ? "ON" : "OFF", 9, 0, on ? rgb(250, 125, 111) : rgb(164, 144, 145), true);

    const int32_t reduction = pageReductionSource(page);
    // Output index 0 is valid, so only a negative source leaves out the meter.
    if (reduction >= 0)
        drawReductionMeter(f, f.mirror.output(static_cast<uint32_t>(reduction)));

    drawModeButtons(f, fet);

    uint32_t knobs[kMaxPageKnobs];
    // The table depends on the model as well as the page. The position i in the table, not the
    // parameter index, decides the card's place in the row.
    const int count = pageKnobTable(page, fet, knobs);
    for (int i = 0; i < count; ++i) {
        const Rect card = rowKnobCard(i, kModuleKnobRowY);
        drawKnobCard(f, knobs[i], card.x, card.y, card.w);
    }
}

void drawEnhancerVoices(const Frame& f) {
    Canvas& vg = f.vg;
    // The selection comes from the mirror, not from the view state, and a voice number outside the
    // list highlights no card.
    const int selected = f.mirror.enhanceVoice();
    for (int i = 0; i < kEnhancerVoices; ++i) {
        const Rect card = voiceCard(i);
        const float x = card.x, y = card.y;
        const bool on = i == selected;
        drawBox(vg, x, y, card.w, card.h, 6, on ? rgb(95, 53, 48) : rgb(44, 44, 41),
                on ? rgb(72, 43, 39) : rgb(34, 36, 35), on ? rgb(159, 89, 74) : rgb(71, 65, 60));
        drawText(vg, x + 14, y + 21, enhancerVoice(i).name, 13, 0, rgb(255, 213, 201));
        drawText(vg, x + 14, y + 39, enhancerVoice(i).description, 11, 0, rgb(213, 181, 182));
    }
}

}  // namespace ui
}  // namespace tuvo
