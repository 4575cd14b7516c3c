// Panel: the editor shell. Draws every frame from the parameter mirror and
// its own view state; changes parameters only through gesture-wrapped edits.
#include "DistrhoUI.hpp"
#include "Parameters.hpp"
#include "Theme.hpp"

START_NAMESPACE_DISTRHO

using tuvo::ui::Rgb;

namespace {

Color rgb(const Rgb& c, float alpha = 1.0f) { return Color(c.r, c.g, c.b, alpha); }

}  // namespace

class Panel : public UI {
public:
    Panel() : UI(tuvo::ui::kCanvasWidth, tuvo::ui::kCanvasHeight) {
        for (uint32_t i = 0; i < tuvo::kParameterCount; ++i)
            mirror_[i] = tuvo::parameterInfo(i).def;
        loadSharedResources();
        setGeometryConstraints(tuvo::ui::kCanvasWidth, tuvo::ui::kCanvasHeight, true, true, true);
    }

protected:
    void parameterChanged(uint32_t index, float value) override {
        if (index >= tuvo::kParameterCount)
            return;
        mirror_[index] = value;
        repaint();
    }

    void onNanoDisplay() override {
        drawBackground();
        save();
        translate(tuvo::ui::kContentOffsetX, tuvo::ui::kContentOffsetY);
        scale(tuvo::ui::kContentScaleX, 1.0f);
        restore();
    }

private:
    // Window gradient with its outline, then the radial content backdrop.
    void drawBackground() {
        beginPath();
        roundedRect(0, 0, tuvo::ui::kCanvasWidth, tuvo::ui::kCanvasHeight, 0);
        fillPaint(linearGradient(0, 0, 0, tuvo::ui::kCanvasHeight, rgb(tuvo::ui::kWindowTop),
                                 rgb(tuvo::ui::kWindowBottom)));
        fill();
        strokeColor(rgb(tuvo::ui::kWindowOutline));
        strokeWidth(1.0f);
        stroke();

        beginPath();
        rect(0, 138, 900, 464);
        fillPaint(radialGradient(130, 102, 10, 600, rgb(tuvo::ui::kBackdropCentre), rgb(tuvo::ui::kBackdropEdge)));
        fill();
    }

    float mirror_[tuvo::kParameterCount];

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Panel)
};

UI* createUI() { return new Panel(); }

END_NAMESPACE_DISTRHO
