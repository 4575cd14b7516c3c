// Presses on the overview and module pages: page controls and the knob grid,
// and knob drags.
#include "Knobs.hpp"
#include "Pages.hpp"
#include "Pointer.hpp"

namespace tuvo {
namespace ui {

// Returns true only when a control was hit and its edit sent; on false nothing has changed, so the
// press can still be offered elsewhere.
bool pressPageControls(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    (void)repaint;  // every control below edits through the mirror, which repaints
    if (button != 1)
        return false;
    switch (view.page) {
    case kPageCompressor: {
        const int model = kModelButtons.hit(2, cx, cy);
        if (model >= 0) {
            mirror.editWithGesture(kCompModel, static_cast<float>(model));
            return true;
        }
        // The ratio buttons are hit-tested only while fetModel holds; otherwise -1 makes a press
        // on that spot fall through to the final false.
        const int ratio = fetModel(mirror) ? kRatioButtons.hit(5, cx, cy) : -1;
        if (ratio >= 0) {
            mirror.editWithGesture(kFetRatio, static_cast<float>(ratio));
            return true;
        }
        return false;
    }
    case kPageEnhancer:
        for (int i = 0; i < kEnhancerVoices; ++i) {
            if (voiceCard(i).contains(cx, cy)) {
                mirror.setEnhancerVoice(static_cast<uint32_t>(i));
                return true;
            }
        }
        return false;
    case kPageSaturation:
    case kPageOptical: {
        // Both pages share one button row: Saturation tests three buttons, Optical two. The
        // button's index is itself the parameter value sent.
        const int k = kModeButtons.hit(view.page == kPageSaturation ? 3 : 2, cx, cy);
        if (k < 0)
            return false;
        mirror.editWithGesture(view.page == kPageSaturation ? kSatMode : kOptoMode, static_cast<float>(k));
        return true;
    }
    default: return false;
    }
}

bool pressKnobGrid(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint) {
    if (button != 1 && button != 2)
        return false;
    // Lets through the overview (0) and module pages 1..18; the preset files page (19) has no knob
    // grid.
    if (view.page < kPageChain || view.page > kModulePages)
        return false;
    KnobCardPlace cards[kMaxGridCards];
    const int count = knobGrid(view, mirror, cards);
    for (int n = 0; n < count; ++n) {
        const KnobCardPlace& c = cards[n];
        if (!c.card.contains(cx, cy))
            continue;
        // A reset is complete within this press, while a drag leaves its gesture open after the
        // return.
        if (button == 2)
            resetKnob(mirror, c.index);
        else
            beginKnobDrag(view, mirror, c.index, cy);
        repaint = true;
        return true;
    }
    return false;
}

// Also used by the stack overlay, so index may be a stack slot's parameter. The start is stored as
// a 0..1 position, the scale moveKnobDrag works in.
void beginKnobDrag(ViewState& view, Mirror& mirror, uint32_t index, double cy) {
    view.activeKnob = static_cast<int32_t>(index);
    view.knobDragStartY = static_cast<float>(cy);
    view.knobDragStartPosition = normalizedValue(index, mirror.mirroredValue(index));
    mirror.sink().hostEditParameter(index, true);
    mirror.sink().requestRepaint();
}

// Opens and closes its own gesture around a single edit, leaving the view's drag state untouched.
void resetKnob(Mirror& mirror, uint32_t index) {
    mirror.sink().hostEditParameter(index, true);
    mirror.sendEdit(index, parameterInfo(index).def);
    mirror.sink().hostEditParameter(index, false);
}

// Each move is measured from the press, not the previous move, so returning to the start height
// restores the start position. From 0.25, half of kKnobDragTravel upward gives 0.75; a full travel
// gives 1.25, held at 1.
void moveKnobDrag(ViewState& view, Mirror& mirror, double cy) {
    if (view.activeKnob < 0)
        return;
    const uint32_t index = static_cast<uint32_t>(view.activeKnob);
    // Upward travel increases; the position stays in 0..1 however far the pointer goes.
    double t = view.knobDragStartPosition + (view.knobDragStartY - cy) / kKnobDragTravel;
    // The negated test also sends NaN to 0, which t < 0.0 would let through.
    if (!(t > 0.0))
        t = 0.0;
    else if (t > 1.0)
        t = 1.0;
    mirror.sendEdit(index, valueAtPosition(index, static_cast<float>(t)));
}

}  // namespace ui
}  // namespace tuvo
