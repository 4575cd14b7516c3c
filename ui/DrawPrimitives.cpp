// Drawing primitives: text, lines, boxes, the on/off switch, the choice button
// and the knob card.
#include "Draw.hpp"
#include "Knobs.hpp"

#include <cmath>

namespace tuvo {
namespace ui {

// The name under which DPF registers its built-in DejaVu Sans. The shared resources have to be
// loaded into the context before any text is drawn.
constexpr const char* kFontName = "__dpf_dejavusans_ttf__";

// The integer arguments select Color's 0..255 constructor, while alpha stays in 0..1; callers with
// an 8-bit alpha divide it by 255.
Color rgb(int r, int g, int b, float alpha) { return Color(r, g, b, alpha); }

void drawText(Canvas& vg, float x, float y, const char* text, float size, float spacing, const Color& colour,
              bool centred) {
    // NanoVG keeps text state between calls, so face, size, spacing and alignment are all set each
    // time. The fill colour set here also persists, so callers set their own paint before their
    // next fill.
    vg.fontFace(kFontName);
    vg.fontSize(size);
    vg.textLetterSpacing(spacing);
    vg.textAlign((centred ? Canvas::ALIGN_CENTER : Canvas::ALIGN_LEFT) | Canvas::ALIGN_BASELINE);
    vg.fillColor(colour);
    vg.text(x, y, text, nullptr);
}

void drawLine(Canvas& vg, float x0, float y0, float x1, float y1, const Color& colour, float width) {
    // Starts a new path and so discards one the caller is still building; finish and paint that
    // path before calling this.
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
    // The gradient is given in the same coordinates as the box, so it has to be rebuilt from y and
    // h for each box.
    vg.fillPaint(vg.linearGradient(x, y, x, y + h, top, bottom));
    vg.fill();
    // The stroke is centred on the path, so the outline reaches half a unit outside the given
    // rectangle.
    vg.strokeColor(outline);
    vg.strokeWidth(1.0f);
    vg.stroke();
}

void drawSwitch(Canvas& vg, float x, float y, bool on) {
    drawBox(vg, x, y, 28, 14, 7, on ? rgb(119, 65, 58) : rgb(52, 53, 52), on ? rgb(90, 50, 47) : rgb(38, 40, 40),
            on ? rgb(167, 93, 78) : rgb(78, 78, 73));
    vg.beginPath();
    // Both positions leave 4 units between the circle of radius 4 and the track's end: 8 - 4 on
    // the left, 28 - (20 + 4) on the right.
    vg.circle(on ? x + 20 : x + 8, y + 7, 4);
    vg.fillColor(on ? rgb(225, 170, 148) : rgb(141, 138, 128));
    vg.fill();
}

void drawButton(Canvas& vg, float x, float y, float w, const char* label, bool selected) {
    // The height of 27 is fixed here, so a button's clickable rectangle has to use the same height
    // to match.
    drawBox(vg, x, y, w, 27, 4, selected ? rgb(116, 46, 54) : rgb(47, 43, 42),
            selected ? rgb(81, 37, 43) : rgb(34, 36, 35), selected ? rgb(181, 80, 92) : rgb(72, 65, 60));
    drawText(vg, x + w / 2, y + 18, label, 11, 0, rgb(241, 212, 198), true);
}

void drawKnobCard(const Frame& f, uint32_t index, float x, float y, float w) {
    Canvas& vg = f.vg;
    // Position along the sweep, which sets both the length of the value arc and the pointer's
    // angle.
    const float n = knobPosition(index, f.mirror.mirroredValue(index));
    const bool highlighted = f.view.activeKnob == static_cast<int32_t>(index);
    const bool wide = w >= 140.0f;

    drawBox(vg, x, y, w, 119, 6, highlighted ? rgb(66, 29, 54) : rgb(39, 40, 50), rgb(18, 21, 28),
            highlighted ? rgb(202, 76, 115) : rgb(73, 69, 84));
    drawLine(vg, x + 12, y + 31, x + w - 12, y + 31, rgb(78, 46, 68), 1);
    if (highlighted)
        drawLine(vg, x + 3, y + 8, x + 3, y + 111, rgb(235, 109, 148), 2);
    drawText(vg, x + 13, y + 21, knobLabel(index), 11, 0.3f, rgb(222, 212, 193));

    // The ticks reach 30 units from the centre, so the narrow card leaves 3 units to its left edge
    // and the wide one 13.
    const float cx = w < 140.0f ? x + 33 : x + 43;
    const float cy = y + 73;
    // Eleven ticks over the sweep, 0.49 rad apart.
    for (int i = 0; i <= 10; ++i) {
        // The fixed step puts the last tick 10 * 0.49 = 4.9 rad after the start; a change to
        // kKnobSweep needs a new step here.
        const float a = kKnobStartAngle + static_cast<float>(i) * 0.49f;
        const float c = std::cos(a), s = std::sin(a);
        drawLine(vg, cx + 28 * c, cy + 28 * s, cx + 30 * c, cy + 30 * s, rgb(113, 98, 117), 1);
    }
    vg.beginPath();
    vg.arc(cx, cy, 25, kKnobStartAngle, kKnobStartAngle + kKnobSweep, Canvas::CW);
    vg.strokeColor(rgb(89, 54, 78));
    vg.strokeWidth(2.3f);
    vg.stroke();
    // Near zero there is no value arc to see, so only the track is drawn; the pointer below still
    // marks the start.
    if (n > 0.001f) {
        vg.beginPath();
        vg.arc(cx, cy, 25, kKnobStartAngle, kKnobStartAngle + kKnobSweep * n, Canvas::CW);
        vg.strokeColor(rgb(224, 92, 93));
        vg.strokeWidth(2.5f);
        vg.stroke();
    }
    vg.beginPath();
    vg.circle(cx, cy, 19.5f);
    vg.fillPaint(vg.linearGradient(cx, cy - 19, cx, cy + 19, rgb(91, 88, 103), rgb(31, 33, 42)));
    vg.fill();
    vg.strokeColor(rgb(114, 105, 124));
    vg.strokeWidth(1.0f);
    vg.stroke();
    // The pointer uses the same formula as the arc's end, so the two line up. It runs from radius
    // 11 to 18, inside the body's 19.5, and has to be drawn after the body.
    const float p = kKnobStartAngle + kKnobSweep * n;
    const float pc = std::cos(p), ps = std::sin(p);
    drawLine(vg, cx + 11 * pc, cy + 11 * ps, cx + 18 * pc, cy + 18 * ps, rgb(254, 229, 239), 1.8f);

    char value[32];
    formatKnobValue(index, f.mirror.mirroredValue(index), value, sizeof value);
    // On a narrow card the value starts 2 units right of the tick ring's edge
    // (x + 63), clear of its rightmost tick.
    drawText(vg, wide ? x + 78 : x + 65, y + 73, value, wide ? 19.0f : 14.0f, 0, rgb(232, 218, 194));
    const char* unit = knobUnit(index);
    if (unit[0] != '\0')
        drawText(vg, wide ? x + 79 : x + 64, y + 92, unit, 9, 0.75f, rgb(171, 162, 146));
}

}  // namespace ui
}  // namespace tuvo
