// Contents of the overview and the module pages: which knobs each page shows,
// its help line and reduction meter, the enhancer voices, and where the knob
// cards of the current page sit (Layout.hpp; shared by drawing and pointer handling).
#pragma once

#include "Layout.hpp"
#include "Mirror.hpp"
#include "ViewState.hpp"

#include <cstdint>

namespace tuvo {
namespace ui {

constexpr int kMaxPageKnobs = 5;

// The compressor shows its FET controls while comp_model is above 0.5.
bool fetModel(const Mirror& mirror);

// Knobs of module page 1, 3..18 in left-to-right order into `out`; returns
// how many (0 for pages without a knob row).
int pageKnobTable(int32_t page, bool fet, uint32_t out[kMaxPageKnobs]);
// Parameter of overview card 0..9: the macros, with the FET input in place of
// Compression while the FET model is selected.
uint32_t overviewKnob(int card, bool fet);
// Help line of a module page ("" for pages 0, 2 and 19).
const char* pageHelpLine(int32_t page, bool fet);
// Gain-reduction output shown on a page, or -1 (only Compressor, Output, Optical).
int32_t pageReductionSource(int32_t page);
// Number of lit bars (0..18) of the reduction meter for r dB: ceil(r).
int reductionBars(float r);

struct EnhancerVoice {
    const char* name;
    const char* description;
};
constexpr int kEnhancerVoices = 4;
const EnhancerVoice& enhancerVoice(int voice);
// Voice card i: voiceCard (Layout.hpp), two columns right of the knob card.

// One knob card of the current page's grid.
struct KnobCardPlace {
    uint32_t index;
    Rect card;
};
// The overview's macro cards are the most a page shows.
constexpr int kMaxGridCards = kMacroCount;
// Cards of the current page (0..18) in hit-test order; returns how many.
int knobGrid(const ViewState& view, const Mirror& mirror, KnobCardPlace out[kMaxGridCards]);

}  // namespace ui
}  // namespace tuvo
