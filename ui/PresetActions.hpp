// Actions that change many parameters at once or start work in the plug-in:
// factory chains, the vocal analysis button and the preset file flow. Also
// what the preset cards and the analysis panel show, so the drawing only
// paints. Framework-free: the host is reached through the mirror's EditSink.
#pragma once

#include "Mirror.hpp"
#include "ViewState.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace tuvo {
namespace ui {

// ---- factory chains

// Parameter value vector of the mirror: every preset parameter's mirrored
// value (switches as 0/1, enhance_voice as its integer), the other entries 0.
void gatherMirrorVector(const Mirror& mirror, float* vector);
// Whether the mirror counts as factory chain `preset` (every preset parameter
// within 0.08 of the chain's value).
bool presetCardMatches(const Mirror& mirror, uint32_t preset);
// Applies chain 0..11: 150 edits in index order, then the Chain page with the
// preset bank closed.
void loadFactoryPreset(Mirror& mirror, uint32_t preset);

// ---- vocal analysis

enum class AnalysisState { Idle, Listening, Ready, Applied, Failed };

AnalysisState analysisState(float progress, bool applied);

// What the analysis panel shows.
struct AnalysisDisplay {
    AnalysisState state;
    const char* message;
    char chip[40];  // at most 39 characters
    const char* buttonLabel;
    float fill;  // progress bar fraction 0..1
};
// `waitsForAudio`: a requested or running measurement while the host does not
// process; the panel shows idle with a line saying so.
AnalysisDisplay analysisDisplay(float progress, bool applied, bool waitsForAudio = false);

// The panel's button: applies a waiting result, starts a measurement, or
// (while one runs and nothing was applied) does nothing.
void pressAnalysisButton(ViewState& view, Mirror& mirror);
// Starts a five-second measurement and shows it as listening at once.
void requestAnalysis(ViewState& view, Mirror& mirror);
// Applies the suggested input, cleanup, body, air, compress and de-ess values.
void applySuggestions(ViewState& view, Mirror& mirror);

// ---- preset files

constexpr int32_t kFileDialogNone = 0;
constexpr int32_t kFileDialogSave = 1;
constexpr int32_t kFileDialogLoad = 2;

// Opens the save or load dialog unless one is already pending. Where no save
// dialog can open (a Linux desktop without a file portal), the chain is saved
// at once into presetFolder() under the first free name of "My Vocal.tuvopreset",
// "My Vocal 2.tuvopreset", ..., and the status line names the file.
void openPresetDialog(ViewState& view, Mirror& mirror, int32_t mode);
// The user's own preset folder: Tuvo/Presets in the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share; %APPDATA% on Windows). Empty when
// neither is known.
std::filesystem::path presetFolder();
// The save target for a chosen path: unchanged when its extension is
// ".tuvopreset" in any letter case, otherwise with ".tuvopreset" appended.
std::filesystem::path withPresetExtension(const std::filesystem::path& chosen);

// The dialog's answer is presetFileChosen (Pointer.hpp).

}  // namespace ui
}  // namespace tuvo
