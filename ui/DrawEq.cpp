// Equaliser page: response graph over the live spectrum, band handles and
// read-out, Static/Dynamic switch, band knob cards and band chips.
#include "Draw.hpp"
#include "EqGraph.hpp"
#include "Pages.hpp"

#include <cstdio>

namespace tuvo {
namespace ui {
namespace {

struct GridFrequency {
    float hz;
    const char* label;
    bool overHint;      // the Dynamic view's hint line runs under the label
    bool underButtons;  // the Static/Dynamic buttons cover the label
};
constexpr GridFrequency kGridFrequencies[] = {
    {30, "30", false, true},    {60, "60", false, true},     {120, "120", true, false},  {250, "250", true, false},
    {500, "500", true, false},  {1000, "1k", false, false},  {2000, "2k", false, false}, {4000, "4k", false, false},
    {8000, "8k", false, false}, {16000, "16k", false, false}};
constexpr float kGridLabelY = 483;
// While the hint shows, the labels over it stand this much higher, one clear
// pixel above its capitals.
constexpr float kGridLabelRaise = 4;
// While the buttons show, the labels they would cover stand inside the plot's
// bottom edge, one clear pixel above the -18 dB line.
constexpr float kGridLabelInsideY = 464;
constexpr int kGridLevels[] = {-18, -12, -6, 0, 6, 12, 18};

// Every band but Low Cut has the Static/Dynamic switch.
bool viewSwitch(const ViewState& view) { return view.selectedBand != 0; }

// The selected band shows its dynamic controls and the hint line.
bool dynamicView(const ViewState& view) { return viewSwitch(view) && view.eqDynamicView; }

void drawGrid(Canvas& vg) {
    for (const GridFrequency& g : kGridFrequencies) {
        const float x = graphX(g.hz);
        drawLine(vg, x, kPlotTop, x, kPlotBottom, rgb(47, 49, 48), 1.0f);
    }
    for (int db : kGridLevels) {
        const float y = graphY(static_cast<float>(db));
        drawLine(vg, kPlotLeft, y, kPlotRight, y, db == 0 ? rgb(105, 87, 77) : rgb(50, 52, 50), 1.0f);
        char label[12];
        if (db == 0)
            std::snprintf(label, sizeof label, "0");
        else
            std::snprintf(label, sizeof label, "%+d", db);
        drawText(vg, 38, y + 3, label, 9, 0, rgb(196, 171, 172), true);
    }
}

// After the spectrum, so that a label moved into the plot stays readable over
// its fill.
void drawFrequencyLabels(Canvas& vg, bool buttons, bool hint) {
    for (const GridFrequency& g : kGridFrequencies) {
        float y = kGridLabelY;
        if (buttons && g.underButtons)
            y = kGridLabelInsideY;
        else if (hint && g.overHint)
            y = kGridLabelY - kGridLabelRaise;
        drawText(vg, graphX(g.hz), y, g.label, 9, 0, rgb(197, 174, 175), true);
    }
}

void tracePoints(Canvas& vg, const GraphPoint* points, int32_t count) {
    vg.moveTo(points[0].x, points[0].y);
    for (int32_t i = 1; i < count; ++i)
        vg.lineTo(points[i].x, points[i].y);
}

// Translucent, so the grid stays visible under the spectrum; the curve and
// handles are drawn over it.
void drawSpectrum(const Frame& f) {
    Canvas& vg = f.vg;
    GraphPoint points[kSpectrumBands];
    spectrumPoints(f.mirror, points);
    vg.beginPath();
    tracePoints(vg, points, kSpectrumBands);
    vg.lineTo(kPlotRight, kPlotBottom);
    vg.lineTo(kPlotLeft, kPlotBottom);
    vg.closePath();
    vg.fillPaint(
        vg.linearGradient(0, kPlotTop, 0, kPlotBottom, rgb(94, 88, 100, 118 / 255.0f), rgb(53, 49, 59, 35 / 255.0f)));
    vg.fill();
    vg.beginPath();
    tracePoints(vg, points, kSpectrumBands);
    vg.strokeColor(rgb(126, 119, 132, 175 / 255.0f));
    vg.strokeWidth(1.0f);
    vg.stroke();
}

void drawReadout(const Frame& f, int32_t b) {
    const EqBand& band = bandTable[b];
    const double hz = f.mirror.mirroredValue(static_cast<uint32_t>(band.frequency));
    char text[72];
    if (band.gain == kNoParameter)
        std::snprintf(text, sizeof text, "%s  %.0f Hz", band.name, hz);
    else
        std::snprintf(text, sizeof text, "%s  %.0f Hz  %+.1f dB", band.name, hz,
                      static_cast<double>(f.mirror.mirroredValue(static_cast<uint32_t>(band.gain))));
    drawText(f.vg, 163, 328, text, 10, 0, rgb(249, 191, 181));
}

void drawHandles(const Frame& f, const EqResponse& response, const Color& curve) {
    Canvas& vg = f.vg;
    for (int32_t b = 0; b < kEqGraphBands; ++b) {
        const bool selected = b == f.view.selectedBand;
        const GraphPoint p = bandHandle(f.mirror, response, b);
        vg.beginPath();
        vg.circle(p.x, p.y, selected ? 7.0f : 4.5f);
        vg.fillColor(selected ? curve : rgb(35, 21, 37));
        vg.fill();
        vg.strokeColor(curve);
        vg.strokeWidth(selected ? 2.0f : 1.4f);
        vg.stroke();
        if (selected)
            drawReadout(f, b);
    }
}

void drawGraph(const Frame& f) {
    Canvas& vg = f.vg;
    const bool on = f.mirror.mirroredValue(kEqOn) > 0.5f;
    const Color curve = on ? rgb(235, 113, 119) : rgb(153, 127, 128);

    drawBox(vg, 20, 310, 800, 181, 7, rgb(31, 34, 34), rgb(24, 27, 28), rgb(66, 65, 59));
    drawText(vg, 35, 328, "EQ RESPONSE", 10, 1.2f, rgb(229, 198, 191));
    drawLine(vg, 619, 324, 633, 324, rgb(145, 137, 146), 1.5f);
    drawText(vg, 640, 328, "Spectrum", 9, 0, rgb(182, 171, 177));
    drawLine(vg, 710, 324, 724, 324, curve, 1.5f);
    drawText(vg, 731, 328, on ? "EQ curve" : "EQ bypassed", 9, 0, rgb(226, 187, 181));

    drawGrid(vg);
    drawSpectrum(f);
    drawFrequencyLabels(vg, viewSwitch(f.view), dynamicView(f.view));

    const EqResponse response(f.mirror, f.sampleRate);
    GraphPoint points[kCurvePoints];
    responseCurve(response, points);
    vg.beginPath();
    tracePoints(vg, points, kCurvePoints);
    vg.strokeColor(curve);
    vg.strokeWidth(2.0f);
    vg.stroke();

    drawHandles(f, response, curve);
}

void drawBandControls(const Frame& f) {
    Canvas& vg = f.vg;
    const int32_t band = f.view.selectedBand;
    const bool dynamic = dynamicView(f.view);
    if (viewSwitch(f.view)) {
        drawButton(vg, kStaticButton.x, kStaticButton.y, kStaticButton.w, "Static", !f.view.eqDynamicView);
        drawButton(vg, kDynamicButton.x, kDynamicButton.y, kDynamicButton.w, "Dynamic", f.view.eqDynamicView);
        if (dynamic)
            drawText(vg, 216, 488, "Range 0 dB is off. Negative cuts, positive boosts.", 10, 0, rgb(229, 198, 191));
    }
    KnobCardPlace cards[kMaxGridCards];
    const int count = knobGrid(f.view, f.mirror, cards);
    for (int n = 0; n < count; ++n)
        drawKnobCard(f, cards[n].index, cards[n].card.x, cards[n].card.y, cards[n].card.w);

    for (int32_t b = 0; b < kEqGraphBands; ++b) {
        const bool selected = b == band;
        const Rect chip = eqChip(b);
        const float x = chip.x, y = chip.y;
        drawBox(vg, x, y, chip.w, chip.h, 5, selected ? rgb(111, 61, 52) : rgb(40, 42, 42), rgb(35, 37, 37),
                selected ? rgb(169, 94, 76) : rgb(63, 63, 57));
        drawText(vg, x + 73, y + 19, bandTable[b].name, 11, 0, rgb(243, 211, 204), true);
    }
}

}  // namespace

void drawEqPage(const Frame& f) {
    drawGraph(f);
    drawBandControls(f);
}

}  // namespace ui
}  // namespace tuvo
