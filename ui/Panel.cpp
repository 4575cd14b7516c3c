// Panel: the editor shell. Draws every frame from the parameter mirror and
// its own view state; changes parameters only through gesture-wrapped edits.
#include "DistrhoUI.hpp"
#include "Draw.hpp"
#include "Mirror.hpp"
#include "Pointer.hpp"
#include "Theme.hpp"
#include "ViewState.hpp"

#include <algorithm>
#include <chrono>

START_NAMESPACE_DISTRHO

class Panel : public UI, private tuvo::ui::EditSink {
public:
    Panel() : UI(tuvo::ui::kCanvasWidth, tuvo::ui::kCanvasHeight), mirror_(*this, view_) {
        loadSharedResources();
        setGeometryConstraints(tuvo::ui::kCanvasWidth, tuvo::ui::kCanvasHeight, true, true, true);
    }

protected:
    void parameterChanged(uint32_t index, float value) override { mirror_.parameterChanged(index, value); }

    // A host that stops processing (deactivated, engine stopped) sends no more
    // outputs: half a second after the last one the meters, reductions and
    // spectrum fall to their floors, and a measurement waits for audio.
    void uiIdle() override {
        const auto now = std::chrono::steady_clock::now();
        if (mirror_.outputArrivals() != seenArrivals_) {
            seenArrivals_ = mirror_.outputArrivals();
            lastArrival_ = now;
        } else if (now - lastArrival_ > std::chrono::milliseconds(500)) {
            mirror_.setOutputsStale(true);
        }
    }

    bool onMouse(const MouseEvent& ev) override {
        bool needRepaint = false;
        const int button = static_cast<int>(ev.button);
        const double scale = canvasScale();
        const bool used = ev.press ? tuvo::ui::handlePress(view_, mirror_, button, ev.pos.getX() / scale,
                                                           ev.pos.getY() / scale, needRepaint)
                                   : tuvo::ui::handleRelease(view_, mirror_, button, needRepaint);
        if (needRepaint)
            repaint();
        return used;
    }

    bool onMotion(const MotionEvent& ev) override {
        const double scale = canvasScale();
        return tuvo::ui::handleMotion(view_, mirror_, ev.pos.getX() / scale, ev.pos.getY() / scale);
    }

    void uiFileBrowserSelected(const char* filename) override {
        // repaints through the mirror's sink, except after a cancelled dialog
        tuvo::ui::presetFileChosen(view_, mirror_, filename != nullptr ? filename : "");
    }

    // Frame order: background, header, strip, then in content space exactly one
    // of the overlays, the preset files page or the main view.
    void onNanoDisplay() override {
        using namespace tuvo::ui;
        const Frame f{*this, mirror_, view_, getSampleRate()};
        drawBackground(f);
        drawHeader(f);
        drawStrip(f);
        save();
        translate(kContentOffsetX, kContentOffsetY);
        scale(kContentScaleX, 1.0f);
        if (view_.stackOpen) {
            drawStackOverlay(f);
        } else if (view_.pluginBankOpen) {
            drawPluginBank(f);
        } else if (view_.presetBankOpen) {
            drawPresetBank(f);
        } else if (view_.page == kPagePresets) {
            drawPresetFilesPage(f);
        } else {
            drawPresetCards(f);
            drawAnalysisPanel(f);
            if (view_.page == kPageEq) {
                drawEqPage(f);
            } else if (view_.page == kPageChain) {
                drawOverview(f);
            } else {
                drawModulePage(f);
                if (view_.page == kPageEnhancer)
                    drawEnhancerVoices(f);
            }
            drawFooter(f);
        }
        restore();
    }

private:
    // Window pixels per canvas unit. The framework scales the drawing by this
    // factor when the window is larger than the canvas, but hands the pointer
    // events of a top-level widget over in window pixels.
    double canvasScale() const {
        const double scale = std::min(getWidth() / static_cast<double>(tuvo::ui::kCanvasWidth),
                                      getHeight() / static_cast<double>(tuvo::ui::kCanvasHeight));
        return scale > 0.0 ? scale : 1.0;
    }

    // EditSink: the framework's gesture, value, repaint and file-dialog calls.
    void hostEditParameter(uint32_t index, bool started) override { editParameter(index, started); }
    void hostSetParameterValue(uint32_t index, float value) override { setParameterValue(index, value); }
    void requestRepaint() override { repaint(); }
    bool requestFileDialog(bool save) override {
        FileBrowserOptions options;
        options.saving = save;
        options.title = save ? "Save Tuvo preset" : "Load Tuvo preset";
        options.defaultName = save ? "My Vocal.tuvopreset" : nullptr;
        return openFileBrowser(options);
    }

    tuvo::ui::ViewState view_;
    tuvo::ui::Mirror mirror_;
    uint32_t seenArrivals_ = 0;
    std::chrono::steady_clock::time_point lastArrival_ = std::chrono::steady_clock::now();

    DISTRHO_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Panel)
};

UI* createUI() { return new Panel(); }

END_NAMESPACE_DISTRHO
