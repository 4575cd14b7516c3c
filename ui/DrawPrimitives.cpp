// Drawing primitives: text, lines, boxes, the on/off switch, the choice button
// and the knob card.
#include "Draw.hpp"

namespace tuvo {
namespace ui {

constexpr const char* kFontName = "__dpf_dejavusans_ttf__";

Color rgb(int r, int g, int b, float alpha) { return Color(r, g, b, alpha); }

void drawText(Canvas& vg, float x, float y, const char* text, float size, float spacing, const Color& colour,
              bool centred) {
    vg.fontFace(kFontName);
    vg.fontSize(size);
    vg.textLetterSpacing(spacing);
    vg.textAlign((centred ? Canvas::ALIGN_CENTER : Canvas::ALIGN_LEFT) | Canvas::ALIGN_BASELINE);
    vg.fillColor(colour);
    vg.text(x, y, text, nullptr);
}

void drawLine(Canvas& vg, float x0, float y0, float x1, float y1, const Color& colour, float width) {
    vg.beginPath();
    vg.moveTo(x0, y0);
    vg.lineTo(x1, y1);
    vg.strokeColor(colour);
    vg.strokeWidth(width);
    vg.stroke();
}

void drawBox(Canvas& vg, float x, float y, float w, float h, float radius, const Color& top, const Color& bottom,
             const Color& outline) {
    vg.beginPath();
    vg.roundedRect(x, y, w, h, radius);
    vg.fillPaint(vg.linearGradient(x, y, x, y + h, top, bottom));
    vg.fill();
    vg.strokeColor(outline);
    vg.strokeWidth(1.0f);
    vg.stroke();
}

void drawSwitch(Canvas& vg, float x, float y, bool on) {
    drawBox(vg, x, y, 28, 14, 7, on ? rgb(119, 65, 58) : rgb(52, 53, 52), on ? rgb(90, 50, 47) : rgb(38, 40, 40),
            on ? rgb(167, 93, 78) : rgb(78, 78, 73));
    vg.beginPath();
    vg.circle(on ? x + 20 : x + 8, y + 7, 4);
    vg.fillColor(on ? rgb(225, 170, 148) : rgb(141, 138, 128));
    vg.fill();
}

void drawButton(Canvas& vg, float x, float y, float w, const char* label, bool selected) {
    drawBox(vg, x, y, w, 27, 4, selected ? rgb(116, 46, 54) : rgb(47, 43, 42),
            selected ? rgb(81, 37, 43) : rgb(34, 36, 35), selected ? rgb(181, 80, 92) : rgb(72, 65, 60));
    drawText(vg, x + w / 2, y + 18, label, 11, 0, rgb(241, 212, 198), true);
}

void drawKnobCard(const Frame&, uint32_t, float, float, float) {}

}  // namespace ui
}  // namespace tuvo
