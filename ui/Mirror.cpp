/*
 * Holds the editor's copy of the parameter values and passes changes both ways. Host values enter
 * through parameterChanged, which stores them and asks for a repaint where the view calls for one.
 * User edits are stored here and sent to the sink, either bare through sendEdit or wrapped in a
 * begin and end gesture. Drawing reads controls with mirroredValue and meters with output, which
 * substitutes floor values while the outputs are stale. applyValueVector sends a whole set of
 * values through the same edit methods, then adjusts the shared view state.
 */
#include "Mirror.hpp"

#include <cmath>

namespace tuvo {
namespace ui {

// The titles stand in page order, so a new page needs its title at the matching position. A page
// outside the range gives an empty string.
const char* pageTitle(int32_t page) {
    static const char* const kTitles[kPageCount] = {
        "Chain",  "Input",        "EQ",    "Compressor", "De-esser",    "Drive",      "Enhancer",
        "Room",   "Output",       "Gate",  "Delay",      "Vocal Rider", "De-plosive", "Doubler",
        "Chorus", "Stereo Width", "Plate", "Saturation", "Optical",     "Presets"};
    return page >= 0 && page < kPageCount ? kTitles[page] : "";
}

int32_t pageSwitch(int32_t page) {
    if (page >= kPageInput && page <= kPagePlate)
        return static_cast<int32_t>(kInputOn) + page - kPageInput;
    if (page == kPageSaturation)
        return kSatOn;
    if (page == kPageOptical)
        return kOptoOn;
    return -1;
}

Mirror::Mirror(EditSink& sink, ViewState& view) : sink_(sink), view_(view) {
    for (uint32_t i = 0; i < kParameterCount; ++i)
        values_[i] = parameterInfo(i).def;
    // These values replace table defaults and so must follow the loop above.
    values_[kEnhanceAmount] = 0.0f;
    values_[kAnalyzeVocal] = 0.0f;
    values_[kLeftPeak] = values_[kRightPeak] = -60.0f;
    values_[kAnalysisProgress] = 0.0f;
    values_[kCompressorReduction] = values_[kLimiterReduction] = values_[kOptoReduction] = 0.0f;
    // Suggestions start at the defaults of the macros they stand for.
    for (uint32_t k = 0; k < kMacroCount; ++k)
        values_[kSuggestedFirst + k] = parameterInfo(k).def;
}

namespace {
// The live readings that fall to their floors when the host stops processing.
bool isLiveMeter(uint32_t index) {
    return index == kLeftPeak || index == kRightPeak || index == kCompressorReduction || index == kLimiterReduction ||
           index == kOptoReduction || (index >= kSpectrumFirst && index < kSpectrumFirst + kSpectrumBands);
}
}  // namespace

// The stored reading is kept while stale and becomes visible again once the flag clears.
float Mirror::output(uint32_t index) const {
    if (outputsStale_ && isLiveMeter(index))
        return parameterInfo(index).min;  // -60 dBFS, 0 dB of reduction, -90 dB
    return values_[index];
}

void Mirror::setOutputsStale(bool stale) {
    // Repeating the same state costs no repaint.
    if (stale == outputsStale_)
        return;
    outputsStale_ = stale;
    sink_.requestRepaint();
}

// True for an analysis that has started but not finished, for example at 0.4, while no outputs
// arrive.
bool Mirror::analysisWaitsForAudio() const {
    const float p = values_[kAnalysisProgress];
    return outputsStale_ && p > 0.0f && p < 1.0f;
}

void Mirror::parameterChanged(uint32_t index, float value) {
    if (index >= kParameterCount)
        return;
    // An arriving output proves that the host is processing again, so the stale flag clears before
    // the branches below, one of which returns early.
    if (isOutputParameter(index)) {
        ++outputArrivals_;
        setOutputsStale(false);
    }
    bool repaint = true;
    if (index == kLeftPeak || index == kRightPeak) {
        const float old = values_[index];
        // A repeated peak, such as -60 during silence, asks for no further repaint.
        if (old == value && !std::isnan(old) && !std::isnan(value))
            return;
        values_[index] = value;
    } else if (index == kAnalyzeVocal) {
        // The request goes to its own flag, and the entry in values_ stays as it was.
        analyseFlag_ = analyzeRequestValue(value);
        repaint = false;
    } else if (index >= kSuggestedFirst && index < kSuggestedFirst + kMacroCount) {
        values_[index] = value;
        repaint = false;
    } else if (index == kCompressorReduction) {
        values_[index] = value;
        // The reading is stored on each page but redrawn only where it is shown; the limiter and
        // optical branches do the same.
        repaint = view_.page == kPageCompressor;
    } else if (index == kLimiterReduction) {
        values_[index] = value;
        repaint = view_.page == kPageOutput;
    } else if (index == kOptoReduction) {
        values_[index] = value;
        repaint = view_.page == kPageOptical;
    } else if (index >= kSpectrumFirst && index < kSpectrumFirst + kSpectrumBands) {
        values_[index] = value;
        const float progress = values_[kAnalysisProgress];
        // Besides the EQ page, the spectrum is redrawn while an analysis is under way and the
        // plugin bank is closed: progress 0.5 repaints, 0 and 1 do not.
        repaint = view_.page == kPageEq || (!view_.pluginBankOpen && progress > 0.0f && progress < 1.0f);
    } else if (index == kEnhanceVoice) {
        // The voice is kept both as an integer and in values_, and the two must change together
        // because mirroredValue reads the integer.
        enhanceVoice_ = enhancerVoiceOf(value);
        values_[index] = static_cast<float>(enhanceVoice_);
    } else if (isModuleSwitch(index)) {
        values_[index] = conformValue(index, value);
    } else if (index >= kBodyDynThreshold) {
        values_[index] = value;
        repaint = false;
    } else {
        values_[index] = value;
    }
    if (repaint)
        sink_.requestRepaint();
}

float Mirror::mirroredValue(uint32_t index) const {
    if (index == kEnhanceVoice)
        return static_cast<float>(enhanceVoice_);
    return values_[index];
}

// Opens no gesture itself, so a drag calls it repeatedly between its own begin and end. The
// conformed value is both stored and sent, which keeps mirror and host equal.
void Mirror::sendEdit(uint32_t index, float value) {
    const float v = conformValue(index, value);
    values_[index] = v;
    sink_.hostSetParameterValue(index, v);
    sink_.requestRepaint();
}

void Mirror::editWithGesture(uint32_t index, float value) {
    sink_.hostEditParameter(index, true);
    sendEdit(index, value);
    sink_.hostEditParameter(index, false);
}

void Mirror::setSwitch(uint32_t index, float value) {
    const float v = conformValue(index, value);
    // Stored before the first sink call, so code that reads the mirror during the gesture already
    // sees the new state.
    values_[index] = v;
    sink_.hostEditParameter(index, true);
    sink_.hostSetParameterValue(index, v);
    sink_.hostEditParameter(index, false);
    sink_.requestRepaint();
}

// Updates both copies of the voice, which sendEdit would not. The number is not conformed, so the
// caller must pass a valid voice.
void Mirror::setEnhancerVoice(uint32_t voice) {
    enhanceVoice_ = static_cast<int32_t>(voice);
    values_[kEnhanceVoice] = static_cast<float>(voice);
    sink_.hostEditParameter(kEnhanceVoice, true);
    sink_.hostSetParameterValue(kEnhanceVoice, static_cast<float>(voice));
    sink_.hostEditParameter(kEnhanceVoice, false);
    sink_.requestRepaint();
}

void Mirror::applyValueVector(const float* vector, VectorSource origin) {
    // A factory preset discards a finished analysis; one still running at 0.6 keeps its progress.
    if (origin == VectorSource::FactoryPreset && values_[kAnalysisProgress] >= 1.0f) {
        values_[kAnalysisProgress] = 0.0f;
        view_.analysisApplied = false;
    }
    // vectorEdits must return no more than kPresetParameterCount entries, the size of this array.
    ParameterEdit edits[kPresetParameterCount];
    const uint32_t count = vectorEdits(vector, origin, edits);
    for (uint32_t k = 0; k < count; ++k) {
        const ParameterEdit& e = edits[k];
        // Switches and the voice have their own setters; the voice in particular needs its integer
        // copy updated.
        if (isModuleSwitch(e.index))
            setSwitch(e.index, e.value);
        else if (e.index == kEnhanceVoice)
            setEnhancerVoice(static_cast<uint32_t>(static_cast<int32_t>(e.value)));
        else
            editWithGesture(e.index, e.value);
    }
    // A factory preset closes the bank and returns to the chain page. Other origins leave the page
    // alone and clear the analysis whatever its progress.
    if (origin == VectorSource::FactoryPreset) {
        view_.presetBankOpen = false;
        view_.page = kPageChain;
    } else {
        view_.analysisApplied = false;
        values_[kAnalysisProgress] = 0.0f;
    }
    sink_.requestRepaint();
}

}  // namespace ui
}  // namespace tuvo
