// Presses on the overview and module pages: page controls and the knob grid,
// and knob drags.
#include "Pointer.hpp"

namespace tuvo {
namespace ui {

bool pressPageControls(ViewState&, Mirror&, int, double, double, bool&) { return false; }
bool pressKnobGrid(ViewState&, Mirror&, int, double, double, bool&) { return false; }
void beginKnobDrag(ViewState& view, Mirror& mirror, uint32_t index, double cy) {
    (void)view, (void)mirror, (void)index, (void)cy;
}
void resetKnob(Mirror& mirror, uint32_t index) { (void)mirror, (void)index; }
void moveKnobDrag(ViewState&, Mirror&, double) {}

}  // namespace ui
}  // namespace tuvo
