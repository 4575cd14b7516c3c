#include "Mirror.hpp"

#include <cmath>

namespace tuvo {
namespace ui {
namespace {

bool isSwitch(uint32_t i) { return i >= kInputOn && i <= kPlateOn; }

int32_t voiceFrom(float v) {
    const float c = v < 0.0f ? 0.0f : (v > 3.0f ? 3.0f : v);
    return static_cast<int32_t>(roundHalfAway(c));
}

}  // namespace

const char* pageTitle(int32_t page) {
    static const char* const kTitles[20] = {
        "Chain", "Input", "EQ", "Compressor", "De-esser", "Drive", "Enhancer", "Room", "Output", "Gate",
        "Delay", "Vocal Rider", "De-plosive", "Doubler", "Chorus", "Stereo Width", "Plate", "Saturation",
        "Optical", "Presets"};
    return page >= 0 && page < 20 ? kTitles[page] : "";
}

int32_t pageSwitch(int32_t page) {
    if (page >= 1 && page <= 16)
        return static_cast<int32_t>(kInputOn) + page - 1;
    if (page == 17)
        return kSatOn;
    if (page == 18)
        return kOptoOn;
    return -1;
}

Mirror::Mirror(EditSink& sink, ViewState& view) : sink_(sink), view_(view) {
    for (uint32_t i = 0; i < kParameterCount; ++i)
        values_[i] = parameterInfo(i).def;
    values_[kEnhanceAmount] = 0.0f;
    values_[kAnalyzeVocal] = 0.0f;
    values_[kLeftPeak] = values_[kRightPeak] = -60.0f;
    values_[kAnalysisProgress] = 0.0f;
    values_[kCompressorReduction] = values_[kLimiterReduction] = values_[kOptoReduction] = 0.0f;
    for (uint32_t k = 0; k < 10; ++k)
        values_[kSuggestedFirst + k] = parameterInfo(k).def;
}

void Mirror::parameterChanged(uint32_t index, float value) {
    if (index >= kParameterCount)
        return;
    bool repaint = true;
    if (index == kLeftPeak || index == kRightPeak) {
        const float old = values_[index];
        if (old == value && !std::isnan(old) && !std::isnan(value))
            return;
        values_[index] = value;
    } else if (index == kAnalyzeVocal) {
        analyseFlag_ = analyzeRequestValue(value);
        repaint = false;
    } else if (index >= kSuggestedFirst && index < kSuggestedFirst + 10) {
        values_[index] = value;
        repaint = false;
    } else if (index == kCompressorReduction) {
        values_[index] = value;
        repaint = view_.page == 3;
    } else if (index == kLimiterReduction) {
        values_[index] = value;
        repaint = view_.page == 8;
    } else if (index == kOptoReduction) {
        values_[index] = value;
        repaint = view_.page == 18;
    } else if (index >= kSpectrumFirst && index < kSpectrumFirst + kSpectrumBands) {
        values_[index] = value;
        const float progress = values_[kAnalysisProgress];
        repaint = view_.page == 2 || (!view_.pluginBankOpen && progress > 0.0f && progress < 1.0f);
    } else if (index == kEnhanceVoice) {
        enhanceVoice_ = voiceFrom(value);
        values_[index] = static_cast<float>(enhanceVoice_);
    } else if (isSwitch(index)) {
        values_[index] = value >= 0.5f ? 1.0f : 0.0f;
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

float Mirror::conform(uint32_t index, float value) {
    const ParameterInfo& p = parameterInfo(index);
    float v = value;
    if (v < p.min)
        v = p.min;
    else if (v > p.max)
        v = p.max;
    if ((p.hints & kHintInteger) != 0 && (p.hints & kHintBoolean) == 0)
        v = roundHalfAway(v);
    return v;
}

void Mirror::sendEdit(uint32_t index, float value) {
    const float v = conform(index, value);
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
    const float v = value >= 0.5f ? 1.0f : 0.0f;
    values_[index] = v;
    sink_.hostEditParameter(index, true);
    sink_.hostSetParameterValue(index, v);
    sink_.hostEditParameter(index, false);
    sink_.requestRepaint();
}

void Mirror::setEnhancerVoice(uint32_t voice) {
    enhanceVoice_ = static_cast<int32_t>(voice);
    values_[kEnhanceVoice] = static_cast<float>(voice);
    sink_.hostEditParameter(kEnhanceVoice, true);
    sink_.hostSetParameterValue(kEnhanceVoice, static_cast<float>(voice));
    sink_.hostEditParameter(kEnhanceVoice, false);
    sink_.requestRepaint();
}

void Mirror::applyValueVector(const float* vector, VectorOrigin origin) {
    if (origin == VectorOrigin::FactoryPreset && values_[kAnalysisProgress] >= 1.0f) {
        values_[kAnalysisProgress] = 0.0f;
        view_.analysisApplied = false;
    }
    for (uint32_t i = 0; i < kParameterCount; ++i) {
        if (!isPresetParameter(i))
            continue;
        if (isSwitch(i)) {
            setSwitch(i, vector[i]);
        } else if (i == kEnhanceVoice) {
            const int32_t voice = origin == VectorOrigin::FactoryPreset ? static_cast<int32_t>(vector[i])
                                                                        : voiceFrom(vector[i]);
            setEnhancerVoice(static_cast<uint32_t>(voice));
        } else {
            editWithGesture(i, vector[i]);
        }
    }
    if (origin == VectorOrigin::FactoryPreset) {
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
