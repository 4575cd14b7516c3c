// Drawing of the editor, one file per region (ui/Draw*.cpp). Every function
// draws from the mirror and the view state only, through DGL's NanoVG, in the
// coordinate space its caller set up (window space for the header and strip,
// content space for everything else).
#pragma once

#include "Mirror.hpp"
#include "ViewState.hpp"

#include "NanoVG.hpp"

#include <cstdint>

namespace tuvo {
namespace ui {

using Canvas = DGL_NAMESPACE::NanoVG;
using DGL_NAMESPACE::Color;

// What every drawing function reads.
struct Frame {
    Canvas& vg;
    const Mirror& mirror;
    const ViewState& view;
    double sampleRate;  // host sample rate as the editor sees it
};

// ---- primitives (DrawPrimitives.cpp)
Color rgb(int r, int g, int b, float alpha = 1.0f);
// Text in the editor's face, left-baseline or centre-baseline.
void drawText(Canvas& vg, float x, float y, const char* text, float size, float spacing, const Color& colour,
              bool centred = false);
void drawLine(Canvas& vg, float x0, float y0, float x1, float y1, const Color& colour, float width);
// Rounded rectangle, vertical gradient fill from y to y + h, 1-unit outline.
void drawBox(Canvas& vg, float x, float y, float w, float h, float radius, const Color& top, const Color& bottom,
             const Color& outline);
void drawSwitch(Canvas& vg, float x, float y, bool on);
void drawButton(Canvas& vg, float x, float y, float w, const char* label, bool selected);
// Knob card of width w (156 on pages, 122 in the stack) and height 119.
void drawKnobCard(const Frame& f, uint32_t index, float x, float y, float w);

// ---- regions
void drawBackground(const Frame& f);       // DrawShell.cpp
void drawHeader(const Frame& f);           // DrawShell.cpp
void drawStrip(const Frame& f);            // DrawShell.cpp
void drawFooter(const Frame& f);           // DrawShell.cpp
void drawPluginBank(const Frame& f);       // DrawShell.cpp
void drawPresetCards(const Frame& f);      // DrawPresets.cpp
void drawPresetBank(const Frame& f);       // DrawPresets.cpp
void drawPresetFilesPage(const Frame& f);  // DrawPresets.cpp
void drawAnalysisPanel(const Frame& f);    // DrawPresets.cpp
void drawStackOverlay(const Frame& f);     // DrawStack.cpp
void drawEqPage(const Frame& f);           // DrawEq.cpp
void drawOverview(const Frame& f);         // DrawPages.cpp
void drawModulePage(const Frame& f);       // DrawPages.cpp
void drawEnhancerVoices(const Frame& f);   // DrawPages.cpp

}  // namespace ui
}  // namespace tuvo
