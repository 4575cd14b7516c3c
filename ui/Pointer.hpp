// Pointer handling: window point -> view-state changes and parameter edits.
// Framework-free so the press order can be tested without a window. The
// header strip and the plugin bank are handled in Pointer.cpp; every other
// region has its own press function (Press*.cpp).
#pragma once

#include "Mirror.hpp"
#include "ViewState.hpp"

#include <string>

namespace tuvo {
namespace ui {

// Content point of a window point (inverse of the content transform); 1.075 is
// the single-precision value, divided in double precision.
inline double contentX(double windowX) { return (windowX + 2.0) / static_cast<double>(1.075f); }
inline double contentY(double windowY) { return windowY + 48.0; }

// A press of `button` (1 primary, 2 secondary) at window point (x, y).
// Returns true when the press was used; `repaint` is set when the view changed
// and the edit operations did not already ask for it.
bool handlePress(ViewState& view, Mirror& mirror, int button, double x, double y, bool& repaint);
// Release of `button`: ends a knob or band drag. Returns true when used.
bool handleRelease(ViewState& view, Mirror& mirror, int button, bool& repaint);
// Pointer motion: continues a drag. Returns true while a drag is active.
bool handleMotion(ViewState& view, Mirror& mirror, double x, double y);

// ---- region handlers, in content coordinates (cx, cy); each returns true when
// the press was used and sets `repaint` when it changed the view itself.

// Stack overlay (PressPresets.cpp).
bool pressStackOverlay(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint);
// Preset bank overlay (PressPresets.cpp).
bool pressPresetBank(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint);
// Preset files page, page 19 (PressPresets.cpp).
bool pressPresetFilesPage(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint);
// Main view: analysis button and the five preset cards, button 1 (PressPresets.cpp).
bool pressMainActions(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint);
// The file dialog's answer: an empty path when cancelled (PressPresets.cpp).
void presetFileChosen(ViewState& view, Mirror& mirror, const std::string& path);

// Page controls of pages 0, 1, 3..18 (mode buttons, voice cards) (PressPages.cpp).
bool pressPageControls(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint);
// Knob grid of the current page, both buttons (PressPages.cpp).
bool pressKnobGrid(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint);
// Knob drag helpers, also used by the stack overlay (PressPages.cpp).
void beginKnobDrag(ViewState& view, Mirror& mirror, uint32_t index, double cy);
void resetKnob(Mirror& mirror, uint32_t index);
// Continues a knob drag (PressPages.cpp).
void moveKnobDrag(ViewState& view, Mirror& mirror, double cy);

// EQ page controls: Static/Dynamic switch, band chips, band handles (PressEq.cpp).
bool pressEqPage(ViewState& view, Mirror& mirror, int button, double cx, double cy, bool& repaint);
// Continues and ends an EQ band drag (PressEq.cpp).
void moveBandDrag(ViewState& view, Mirror& mirror, double cx, double cy);
void endBandDrag(ViewState& view, Mirror& mirror);

}  // namespace ui
}  // namespace tuvo
