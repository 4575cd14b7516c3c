// Presses on the stack overlay, the preset bank, the preset files page, the
// analysis button and the preset cards; the preset file dialog's answer.
#include "Pointer.hpp"

namespace tuvo {
namespace ui {
namespace {

bool inside(double v, double lo, double hi) { return v >= lo && v < hi; }
bool onClose(double cx, double cy) { return inside(cx, 716, 804) && inside(cy, 208, 237); }

}  // namespace

bool pressStackOverlay(ViewState& view, Mirror&, int button, double cx, double cy, bool& repaint) {
    if (button == 1 && onClose(cx, cy)) {
        view.stackOpen = false;
        repaint = true;
        return true;
    }
    return false;
}

bool pressPresetBank(ViewState& view, Mirror&, int button, double cx, double cy, bool& repaint) {
    if (button == 1 && onClose(cx, cy)) {
        view.presetBankOpen = false;
        repaint = true;
        return true;
    }
    return false;
}

bool pressPresetFilesPage(ViewState&, Mirror&, int, double, double, bool&) { return false; }
bool pressMainActions(ViewState&, Mirror&, int, double, double, bool&) { return false; }
void presetFileChosen(ViewState&, Mirror&, const std::string&) {}

}  // namespace ui
}  // namespace tuvo
