// The editor's analysis button without a window: the editor's own mirror and
// press handling, with what a press sends to the host for analyze_vocal. The
// module tests hand those values to the plug-in the way hosts do.
#pragma once

#include "Mirror.hpp"
#include "PresetActions.hpp"
#include "ViewState.hpp"

#include <cstdint>
#include <vector>

namespace tuvo::test {

class AnalysisButton : ui::EditSink {
public:
    AnalysisButton() : mirror_(*this, view_) {}

    // A value the host reports to the editor (analysis_progress, analyze_vocal).
    void report(uint32_t index, float value) { mirror_.parameterChanged(index, value); }

    // One press; the analyze_vocal values it sends, in order.
    std::vector<float> press() {
        sent_.clear();
        ui::pressAnalysisButton(view_, mirror_);
        return sent_;
    }

private:
    void hostEditParameter(uint32_t, bool) override {}
    void hostSetParameterValue(uint32_t index, float value) override {
        if (index == kAnalyzeVocal)
            sent_.push_back(value);
    }
    void requestRepaint() override {}

    ui::ViewState view_;
    ui::Mirror mirror_;
    std::vector<float> sent_;
};

}  // namespace tuvo::test
