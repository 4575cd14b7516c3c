// Preset cards, preset bank, preset files page and the vocal analysis panel.
#include "Draw.hpp"

namespace tuvo {
namespace ui {

void drawPresetCards(const Frame&) {}
void drawPresetBank(const Frame&) {}
void drawPresetFilesPage(const Frame&) {}
void drawAnalysisPanel(const Frame&) {}

}  // namespace ui
}  // namespace tuvo
