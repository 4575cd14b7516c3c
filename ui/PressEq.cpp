// Presses on the EQ page: the Static/Dynamic switch, band chips and band handle drags.
#include "EqGraph.hpp"
#include "Layout.hpp"
#include "Pointer.hpp"

#include <cmath>

namespace tuvo {
namespace ui {
namespace {

uint32_t param(int32_t index) { return static_cast<uint32_t>(index); }

// Band chip under (cx, cy), or -1.
int32_t chipAt(double cx, double cy) {
    for (int32_t b = 0; b < kEqGraphBands; ++b)
        if (eqChip(b).contains(cx, cy))
            return b;
    return -1;
}

}  // namespace

bool pressEqPage(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    if (button != 1)
        return false;
    const Rect switchRow = {kStaticButton.x, kStaticButton.y, kDynamicButton.x + kDynamicButton.w - kStaticButton.x,
                            kButtonHeight};
    if (view.selectedBand != 0 && switchRow.contains(cx, cy)) {
        view.eqDynamicView = cx >= kDynamicButton.x;
        repaint = true;
        return true;
    }
    const int32_t chip = chipAt(cx, cy);
    if (chip >= 0) {
        view.selectedBand = chip;  // the Static/Dynamic choice stays
        repaint = true;
        return true;
    }
    if (cy >= kPlotTop && cy <= kPlotBottom) {
        const int32_t b = nearestBandHandle(mirror, static_cast<float>(cx));
        if (b < 0)
            return false;  // the knob grid below gets the press
        const EqBand& band = bandTable[b];
        view.draggedBand = b;
        view.selectedBand = b;
        // Bands with a gain drag two parameters at once: two open gestures.
        mirror.sink().hostEditParameter(param(band.frequency), true);
        if (band.gain != kNoParameter) {
            mirror.sink().hostEditParameter(param(band.gain), true);
            view.bandDragStartGain = mirror.mirroredValue(param(band.gain));
        }
        view.bandDragStartY = static_cast<float>(cy);
        repaint = true;
        return true;
    }
    return false;
}

// Frequency from x across the plot (30 Hz .. 18 kHz, logarithmic); gain from
// vertical travel, 3.5 units up per dB. sendEdit clamps both to their ranges.
void moveBandDrag(ViewState& view, Mirror& mirror, double cx, double cy) {
    const EqBand& band = bandTable[view.draggedBand];
    float t = (static_cast<float>(cx) - kPlotLeft) / 744.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    mirror.sendEdit(param(band.frequency), 30.0f * std::pow(600.0f, t));
    if (band.gain != kNoParameter)
        mirror.sendEdit(param(band.gain),
                        view.bandDragStartGain + (view.bandDragStartY - static_cast<float>(cy)) / kUnitsPerDb);
}

void endBandDrag(ViewState& view, Mirror& mirror) {
    const EqBand& band = bandTable[view.draggedBand];
    mirror.sink().hostEditParameter(param(band.frequency), false);
    if (band.gain != kNoParameter)
        mirror.sink().hostEditParameter(param(band.gain), false);
    view.draggedBand = -1;
}

}  // namespace ui
}  // namespace tuvo
