// Presses on the EQ page: the Static/Dynamic switch, band chips and band handle drags.
#include "Pointer.hpp"

namespace tuvo {
namespace ui {

bool pressEqPage(ViewState&, Mirror&, int, double, double, bool&) { return false; }
void moveBandDrag(ViewState&, Mirror&, double, double) {}
void endBandDrag(ViewState& view, Mirror&) { view.draggedBand = -1; }

}  // namespace ui
}  // namespace tuvo
