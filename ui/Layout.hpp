// Where the editor's controls sit: the rectangles that drawing and pointer
// handling share, in content units, except the strip's (window units, as the
// strip is drawn and pressed in window space).
#pragma once

#include <cstdint>

namespace tuvo {
namespace ui {

struct Rect {
    float x, y, w, h;
    // Half-open: the right and bottom edges belong to what lies beyond.
    constexpr bool contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

constexpr float kButtonHeight = 27.0f;  // every drawButton

// A row of equal buttons: button k at x0 + step * k.
struct ButtonRow {
    float x0, step, y, w;
    constexpr Rect at(int k) const { return {x0 + step * static_cast<float>(k), y, w, kButtonHeight}; }
    // The button of the first `count` under (px, py), or -1.
    constexpr int hit(int count, double px, double py) const {
        for (int k = 0; k < count; ++k)
            if (at(k).contains(px, py))
                return k;
        return -1;
    }
};

// ---- strip (window units)
enum Tab { kTabPluginBank, kTabPresetBank, kTabChain, kTabPresetFiles, kTabStack, kTabCount };
constexpr Rect kTabs[kTabCount] = {
    {20, 89, 113, 34}, {140, 89, 113, 34}, {260, 89, 60, 34}, {327, 89, 67, 34}, {401, 89, 72, 34}};
// The module switch of a module page, drawn at (608, 99); presses reach it
// across this column of the strip.
constexpr float kStripSwitchX = 608.0f, kStripSwitchY = 99.0f;
constexpr Rect kStripSwitchPress = {603, 89, 39, 34};

// ---- overlays
// "Close" of every overlay (the stack draws it as a button, 2 units shorter).
constexpr Rect kCloseBox = {716, 208, 88, 29};

// Plugin bank tile of page 1 + i, five to a row; its switch sits at
// (x + 104, y + 14) and presses from x + 98 above y + 36 toggle it.
constexpr Rect bankTile(int i) {
    return {34.0f + 153.0f * static_cast<float>(i % 5), 271.0f + 78.0f * static_cast<float>(i / 5), 145, 68};
}
constexpr float kTileSwitchX = 104.0f, kTileSwitchY = 14.0f;
constexpr Rect tileSwitchPress(const Rect& tile) { return {tile.x + 98.0f, tile.y, tile.w - 98.0f, 36}; }

// Preset bank card of factory preset k: the five defaults in a row, then the
// seven artist chains four to a row.
constexpr Rect presetBankCard(uint32_t k) {
    if (k < 5)
        return {35.0f + 153.0f * static_cast<float>(k), 294, 145, 34};
    const uint32_t n = k - 5;
    return {35.0f + 191.0f * static_cast<float>(n % 4), 377.0f + 59.0f * static_cast<float>(n / 4), 182, 49};
}

// ---- main view
// The five preset cards above the analysis panel, and the panel's button.
constexpr Rect presetCard(uint32_t k) { return {20.0f + 161.0f * static_cast<float>(k), 193, 156, 34}; }
constexpr Rect kAnalysisButton = {670, 250, 136, 34};

// Preset files page: the save and load cards.
constexpr Rect fileCard(bool save) { return {save ? 46.0f : 431.0f, 323, 363, 124}; }

// Knob cards, 156 x 119 and 161 apart: the overview's ten macros in two rows
// of five, 129 apart; a module page's row; the EQ page's row (kEqKnobRowY).
constexpr float kKnobCardWidth = 156.0f;
constexpr float kKnobCardHeight = 119.0f;
constexpr float kKnobCardPitch = 161.0f;  // card width plus a 5-unit gap
constexpr float kModuleKnobRowY = 395.0f;
constexpr Rect rowKnobCard(int i, float y) {
    return {20.0f + kKnobCardPitch * static_cast<float>(i), y, kKnobCardWidth, kKnobCardHeight};
}
constexpr Rect overviewKnobCard(int n) { return rowKnobCard(n % 5, 310.0f + 129.0f * static_cast<float>(n / 5)); }

// Module page controls: the compressor's models and FET ratios, the
// saturation and optical modes, the enhancer's voice cards.
constexpr ButtonRow kModelButtons = {422, 108, 320, 100};
constexpr ButtonRow kRatioButtons = {92, 103, 534, 96};
constexpr ButtonRow kModeButtons = {20, 105, 534, 96};
constexpr Rect voiceCard(int i) {
    return {i % 2 == 0 ? 192.0f : 505.0f, 395.0f + 61.0f * static_cast<float>(i / 2), 306, 52};
}

// EQ page: the Static/Dynamic buttons (a press between them counts as
// Static) and the band chips, two columns of 146 x 29, rows 36 apart.
constexpr Rect kStaticButton = {20, 470, 88, kButtonHeight};
constexpr Rect kDynamicButton = {112, 470, 92, kButtonHeight};
constexpr Rect eqChip(int32_t band) {
    return {band % 2 == 0 ? 516.0f : 667.0f, 504.0f + 36.0f * static_cast<float>(band / 2), 146, 29};
}
constexpr float kEqKnobRowY = 500.0f;

// Effect stack overlay: the three slot cards (the switch of a filled slot at
// (x + 193, 292); presses from x + 185 toggle it), the type buttons and the
// selected slot's knob cards (122 wide).
constexpr Rect stackSlotCard(int32_t slot) { return {35.0f + 254.0f * static_cast<float>(slot), 272, 239, 55}; }
constexpr float kSlotSwitchX = 193.0f, kSlotSwitchY = 292.0f, kSlotSwitchPressX = 185.0f;
constexpr ButtonRow kStackTypeButtons = {35, 137, 349, 124};
constexpr Rect stackKnobCard(int32_t j) { return {35.0f + 129.0f * static_cast<float>(j), 399, 122, 119}; }

}  // namespace ui
}  // namespace tuvo
