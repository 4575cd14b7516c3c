// Equaliser page and response graph.
#include "Draw.hpp"

namespace tuvo {
namespace ui {

void drawEqPage(const Frame&) {}

}  // namespace ui
}  // namespace tuvo
