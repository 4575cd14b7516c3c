// The editor's copy of every parameter value, and the edit operations through
// which every user change reaches the host: conformed, mirrored at once,
// wrapped in a host gesture, followed by a repaint.
#pragma once

#include "Parameters.hpp"
#include "ValueVector.hpp"
#include "ViewState.hpp"

#include <cstdint>

namespace tuvo {
namespace ui {

// What the editor asks of its host (the framework's UI calls, or a test recorder).
class EditSink {
public:
    virtual ~EditSink() = default;
    virtual void hostEditParameter(uint32_t index, bool started) = 0;
    virtual void hostSetParameterValue(uint32_t index, float value) = 0;
    virtual void requestRepaint() = 0;
    // The native file dialog, to save (true) or open (false) a preset file; its
    // answer comes back through presetFileChosen (Pointer.hpp). Returns false
    // when the dialog could not be opened.
    virtual bool requestFileDialog(bool save) {
        (void)save;
        return false;
    }
};

class Mirror {
public:
    Mirror(EditSink& sink, ViewState& view);

    // Framework callback: stores the value in the entry's form and repaints when due.
    void parameterChanged(uint32_t index, float value);

    float mirroredValue(uint32_t index) const;
    int32_t enhanceVoice() const { return enhanceVoice_; }
    // The last analyze_vocal value sent or reported: 0, or request value 1 or 2.
    int32_t analyseFlag() const { return analyseFlag_; }
    // Meters, suggestions and other outputs as received; while the outputs are
    // stale, the meters, reductions and spectrum read their floors.
    float output(uint32_t index) const;
    void setOutput(uint32_t index, float value) { values_[index] = value; }

    // Output values received so far (any output, changed or not): the host is
    // processing while this count grows.
    uint32_t outputArrivals() const { return outputArrivals_; }
    // Stale: the host stopped processing (no output arrived for a while). The
    // next output that arrives makes them fresh again.
    bool outputsStale() const { return outputsStale_; }
    void setOutputsStale(bool stale);
    // A requested or running measurement while the host does not process: it
    // starts or goes on when audio plays again.
    bool analysisWaitsForAudio() const;

    // Conforms (conformValue), mirrors, sends and repaints; no gesture.
    void sendEdit(uint32_t index, float value);
    void editWithGesture(uint32_t index, float value);
    void setSwitch(uint32_t index, float value);
    void toggleSwitch(uint32_t index) { setSwitch(index, 1.0f - mirroredValue(index)); }
    void setEnhancerVoice(uint32_t voice);
    // Edits every preset parameter in ascending index order, one gesture each,
    // with the values vectorEdits sends.
    void applyValueVector(const float* vector, VectorSource origin);

    EditSink& sink() const { return sink_; }

private:
    EditSink& sink_;
    ViewState& view_;
    float values_[kParameterCount];
    int32_t enhanceVoice_ = 0;
    int32_t analyseFlag_ = 0;
    uint32_t outputArrivals_ = 0;
    bool outputsStale_ = false;
};

}  // namespace ui
}  // namespace tuvo
