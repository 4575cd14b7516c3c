// Shell palette and canvas geometry of the editor.
#pragma once

namespace tuvo {
namespace ui {

struct Rgb {
    int r, g, b;
};

constexpr int kCanvasWidth = 900;
constexpr int kCanvasHeight = 602;

constexpr Rgb kWindowTop{32, 26, 31};
constexpr Rgb kWindowBottom{13, 15, 21};
constexpr Rgb kWindowOutline{49, 28, 43};
constexpr Rgb kBackdropCentre{65, 24, 29};
constexpr Rgb kBackdropEdge{13, 15, 21};
constexpr Rgb kFooterText{186, 155, 174};

// Content transform: content (x, y) is drawn at window (1.075 x - 2, y - 48).
constexpr float kContentScaleX = 1.075f;
constexpr float kContentOffsetX = -2.0f;
constexpr float kContentOffsetY = -48.0f;

}  // namespace ui
}  // namespace tuvo
