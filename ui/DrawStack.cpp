// Effect stack overlay.
#include "Draw.hpp"

namespace tuvo {
namespace ui {

void drawStackOverlay(const Frame&) {}

}  // namespace ui
}  // namespace tuvo
