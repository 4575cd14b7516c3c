// Regions still to be drawn; each moves to its own Draw*.cpp file.
#include "Draw.hpp"

namespace tuvo {
namespace ui {

void drawPresetCards(const Frame&) {}
void drawPresetBank(const Frame&) {}
void drawPresetFilesPage(const Frame&) {}
void drawAnalysisPanel(const Frame&) {}
void drawStackOverlay(const Frame&) {}
void drawEqPage(const Frame&) {}
void drawOverview(const Frame&) {}
void drawModulePage(const Frame&) {}
void drawEnhancerVoices(const Frame&) {}

}  // namespace ui
}  // namespace tuvo
