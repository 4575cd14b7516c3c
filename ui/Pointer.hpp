// Pointer presses: window point -> view-state changes and parameter edits.
// Framework-free so the press order can be tested without a window.
#pragma once

#include "Mirror.hpp"
#include "ViewState.hpp"

namespace tuvo {
namespace ui {

// Content point of a window point (inverse of the content transform).
inline double contentX(double windowX) { return (windowX + 2.0) / static_cast<double>(1.075f); }
inline double contentY(double windowY) { return windowY + 48.0; }

// A press of `button` (1 primary, 2 secondary) at window point (x, y).
// Returns true when the press was used; `repaint` is set when the view changed.
bool handlePress(ViewState& view, Mirror& mirror, int button, double x, double y, bool& repaint);

}  // namespace ui
}  // namespace tuvo
