// The editor's view state: which page and overlay are shown, selections and drags.
// Lives as long as the editor window; never persisted.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {
namespace ui {

// The pages: the overview, the module pages 1..18 and the preset files page.
enum Page : int32_t {
    kPageChain = 0,
    kPageInput,
    kPageEq,
    kPageCompressor,
    kPageDeEsser,
    kPageDrive,
    kPageEnhancer,
    kPageRoom,
    kPageOutput,
    kPageGate,
    kPageDelay,
    kPageRider,
    kPagePlosive,
    kPageDoubler,
    kPageChorus,
    kPageWidth,
    kPagePlate,
    kPageSaturation,
    kPageOptical,
    kPagePresets,
    kPageCount
};
constexpr int32_t kModulePages = kPageOptical;  // pages 1..18

struct ViewState {
    int32_t page = kPageChain;  // 0..19
    bool pluginBankOpen = false;
    bool presetBankOpen = false;
    bool stackOpen = false;
    int32_t stackSlot = 0;
    int32_t selectedBand = 2;  // Low Mid
    bool eqDynamicView = false;
    int32_t activeKnob = -1;
    bool analysisApplied = false;
    std::string statusText = "Save your current settings or open a Tuvo preset file.";
    // Preset file dialog awaiting its answer: 0 none, 1 save, 2 load.
    int32_t fileDialogMode = 0;

    // Drags: a knob (activeKnob above) or an EQ band handle, from press to release.
    float knobDragStartY = 0.0f;
    float knobDragStartPosition = 0.0f;
    int32_t draggedBand = -1;
    float bandDragStartY = 0.0f;
    float bandDragStartGain = 0.0f;

    bool anyOverlay() const { return pluginBankOpen || presetBankOpen || stackOpen; }
};

// Page titles, index 0..kPageCount - 1.
const char* pageTitle(int32_t page);
// Enable switch of a module page 1..18 (input_on .. plate_on, sat_on, opto_on), or -1.
int32_t pageSwitch(int32_t page);

}  // namespace ui
}  // namespace tuvo
