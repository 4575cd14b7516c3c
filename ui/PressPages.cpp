// Presses on the overview and module pages: page controls and the knob grid,
// and knob drags.
#include "Knobs.hpp"
#include "Pages.hpp"
#include "Pointer.hpp"

namespace tuvo {
namespace ui {
namespace {

bool inside(double v, double lo, double hi) { return v >= lo && v < hi; }

// Index of the button of width w whose left edges are `lefts` that contains cx, or -1.
int buttonAt(const double* lefts, int count, double w, double cx) {
    for (int k = 0; k < count; ++k)
        if (inside(cx, lefts[k], lefts[k] + w))
            return k;
    return -1;
}

}  // namespace

bool pressPageControls(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    (void)repaint;  // every control below edits through the mirror, which repaints
    if (button != 1)
        return false;
    switch (view.page) {
        case kPageCompressor: {
            if (inside(cy, 320, 347)) {
                static const double kModels[] = {422, 530};
                const int k = buttonAt(kModels, 2, 100, cx);
                if (k >= 0) {
                    mirror.editWithGesture(kCompModel, static_cast<float>(k));
                    return true;
                }
            }
            if (fetModel(mirror) && inside(cy, 534, 561)) {
                static const double kRatios[] = {92, 195, 298, 401, 504};
                const int k = buttonAt(kRatios, 5, 96, cx);
                if (k >= 0) {
                    mirror.editWithGesture(kFetRatio, static_cast<float>(k));
                    return true;
                }
            }
            return false;
        }
        case kPageEnhancer:
            for (int i = 0; i < kEnhancerVoices; ++i) {
                const double x = voiceCardX(i), y = voiceCardY(i);
                if (inside(cx, x, x + 306) && inside(cy, y, y + 52)) {
                    mirror.setEnhancerVoice(static_cast<uint32_t>(i));
                    return true;
                }
            }
            return false;
        case kPageSaturation:
        case kPageOptical: {
            if (!inside(cy, 534, 561))
                return false;
            static const double kModes[] = {20, 125, 230};
            const int k = buttonAt(kModes, view.page == kPageSaturation ? 3 : 2, 96, cx);
            if (k < 0)
                return false;
            mirror.editWithGesture(view.page == kPageSaturation ? kSatMode : kOptoMode, static_cast<float>(k));
            return true;
        }
        default:
            return false;
    }
}

bool pressKnobGrid(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    if (button != 1 && button != 2)
        return false;
    if (view.page < kPageChain || view.page > kModulePages)
        return false;
    KnobCardPlace cards[kMaxGridCards];
    const int count = knobGrid(view, mirror, cards);
    for (int n = 0; n < count; ++n) {
        const KnobCardPlace& c = cards[n];
        if (!inside(cx, c.x, c.x + kKnobCardWidth) || !inside(cy, c.y, c.y + kKnobCardHeight))
            continue;
        if (button == 2)
            resetKnob(mirror, c.index);
        else
            beginKnobDrag(view, mirror, c.index, cy);
        repaint = true;
        return true;
    }
    return false;
}

void beginKnobDrag(ViewState& view, Mirror& mirror, uint32_t index, double cy) {
    view.activeKnob = static_cast<int32_t>(index);
    view.knobDragStartY = static_cast<float>(cy);
    view.knobDragStartPosition = normalizedValue(index, mirror.mirroredValue(index));
    mirror.sink().hostEditParameter(index, true);
    mirror.sink().requestRepaint();
}

void resetKnob(Mirror& mirror, uint32_t index) {
    mirror.sink().hostEditParameter(index, true);
    mirror.sendEdit(index, parameterInfo(index).def);
    mirror.sink().hostEditParameter(index, false);
}

void moveKnobDrag(ViewState& view, Mirror& mirror, double cy) {
    if (view.activeKnob < 0)
        return;
    const uint32_t index = static_cast<uint32_t>(view.activeKnob);
    // Upward travel increases; the position stays in 0..1 however far the pointer goes.
    double t = view.knobDragStartPosition + (view.knobDragStartY - cy) / kKnobDragTravel;
    if (!(t > 0.0))
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    mirror.sendEdit(index, valueAtPosition(index, static_cast<float>(t)));
}

}  // namespace ui
}  // namespace tuvo
