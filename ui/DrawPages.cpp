// Overview and module pages; enhancer voice cards.
#include "Draw.hpp"

namespace tuvo {
namespace ui {

void drawOverview(const Frame&) {}
void drawModulePage(const Frame&) {}
void drawEnhancerVoices(const Frame&) {}

}  // namespace ui
}  // namespace tuvo
