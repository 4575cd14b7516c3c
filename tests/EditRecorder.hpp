// A host stand-in for editor tests: records every gesture and value the editor
// sends ("begin I", "set I V", "end I"), counts repaints and file dialogs.
#pragma once

#include "Mirror.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace tuvo::test {

struct EditRecorder : ui::EditSink {
    std::vector<std::string> calls;
    int repaints = 0;
    int dialogsOpened = 0;
    bool dialogOpens = true;
    bool lastDialogSave = false;

    void hostEditParameter(uint32_t i, bool started) override {
        calls.push_back((started ? "begin " : "end ") + std::to_string(i));
    }
    void hostSetParameterValue(uint32_t i, float v) override {
        char b[64];
        std::snprintf(b, sizeof b, "set %u %g", i, static_cast<double>(v));
        calls.emplace_back(b);
    }
    void requestRepaint() override { ++repaints; }
    bool requestFileDialog(bool save) override {
        ++dialogsOpened;
        lastDialogSave = save;
        return dialogOpens;
    }
    // Indices of the gestures begun, in order.
    std::vector<uint32_t> gestures() const {
        std::vector<uint32_t> begun;
        for (const std::string& c : calls)
            if (c.rfind("begin ", 0) == 0)
                begun.push_back(static_cast<uint32_t>(std::stoul(c.substr(6))));
        return begun;
    }
};

}  // namespace tuvo::test
