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
    // Meters, suggestions and other outputs as received.
    float output(uint32_t index) const { return values_[index]; }
    void setOutput(uint32_t index, float value) { values_[index] = value; }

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
};

}  // namespace ui
}  // namespace tuvo
