/*
 * Carries out vocal analysis, factory preset loading and saving or loading preset files for the
 * editor. Values leave the mirror as a full parameter vector to be compared or written, and come
 * back through the mirror's edit operations, so the host sees them like any other user edit. The
 * file dialog answers later: openPresetDialog records the mode in the view, and presetFileChosen
 * consumes it. The analysis button moves between request and apply using the mirrored progress
 * output and the view's analysisApplied flag. Outcomes of file work are reported through the
 * view's statusText.
 */
#include "PresetActions.hpp"

#include "FactoryPresets.hpp"
#include "Pointer.hpp"
#include "PresetFile.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tuvo {
namespace ui {
namespace {

// Suggestions that the analysis button applies: input, cleanup, body, air,
// compress and de-ess (drive, space, mix and output are left alone).
constexpr uint32_t kAppliedSuggestions = 6;

// The mirrored progress just after a request: listening, five seconds left.
constexpr float kRequestedProgress = 0.001f;

// Must stay lower case, because withPresetExtension compares lower-cased text with it.
constexpr const char* kPresetExtension = ".tuvopreset";

// Changes only A to Z, independent of the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

// Writes all kParameterCount entries. Parameters that do not belong to a preset become 0, so
// outputs and triggers do not leak into comparisons or files.
void gatherMirrorVector(const Mirror& mirror, float* vector) {
    for (uint32_t i = 0; i < kParameterCount; ++i)
        vector[i] = isPresetParameter(i) ? mirror.mirroredValue(i) : 0.0f;
}

// No loaded preset is remembered; the match is worked out from the mirrored values on each call,
// so a later edit can end it.
bool presetCardMatches(const Mirror& mirror, uint32_t preset) {
    float current[kParameterCount];
    gatherMirrorVector(mirror, current);
    return factoryPresetMatches(preset, current);
}

void loadFactoryPreset(Mirror& mirror, uint32_t preset) {
    float vector[kParameterCount];
    // On failure the array may be partly unset, so it is dropped without sending any edit.
    if (!buildFactoryPreset(preset, vector))
        return;
    mirror.applyValueVector(vector, VectorSource::FactoryPreset);
}

// The order of the tests decides. Progress strictly between 0 and 1 wins even over `applied`;
// after that 1 with no apply is Ready, `applied` gives Applied, -1 gives Failed and 0 gives Idle.
// NaN fails every comparison and ends as Idle unless `applied` is set.
AnalysisState analysisState(float progress, bool applied) {
    if (progress > 0.0f && progress < 1.0f)
        return AnalysisState::Listening;
    if (progress >= 1.0f && !applied)
        return AnalysisState::Ready;
    if (applied)
        return AnalysisState::Applied;
    if (progress < 0.0f)
        return AnalysisState::Failed;
    return AnalysisState::Idle;
}

AnalysisDisplay analysisDisplay(float progress, bool applied, bool waitsForAudio) {
    AnalysisDisplay d{};
    // Waiting for audio overrides the progress, so a request made while playback is stopped does
    // not show a countdown that stands still.
    d.state = waitsForAudio ? AnalysisState::Idle : analysisState(progress, applied);
    d.buttonLabel = "Analyze Vocal";
    const char* chip = "";
    switch (d.state) {
    case AnalysisState::Listening:
        d.message = "Measuring level, dynamics and tone.";
        // At progress 0.4 the chip reads 3.0 s left; just after a request, at 0.001, the remaining
        // 4.995 s is shown as 5.0.
        d.buttonLabel = "Listening...";
        // (1 - p) x 5 seconds remain
        std::snprintf(d.chip, sizeof d.chip, "LISTENING    %.1f s left", static_cast<double>((1.0f - progress) * 5.0f));
        break;
    case AnalysisState::Ready:
        d.message = "EQ, gain and dynamics settings are ready.";
        d.buttonLabel = "Apply Settings";
        chip = "READY TO APPLY";
        break;
    case AnalysisState::Applied:
        d.message = "Settings applied to the vocal chain.";
        chip = "APPLIED";
        break;
    case AnalysisState::Failed:
        d.message = "Too little signal. Play a longer passage and retry.";
        chip = "TRY AGAIN";
        break;
    case AnalysisState::Idle:
        d.message = waitsForAudio ? "Playback is stopped. The scan starts when audio plays."
                                  : "Play a dry vocal passage to find a starting mix.";
        chip = "5-SECOND SCAN";
        break;
    }
    // The Listening chip was already formatted in its case, and copying the still empty `chip`
    // here would wipe it.
    if (d.state != AnalysisState::Listening)
        std::snprintf(d.chip, sizeof d.chip, "%s", chip);
    if (applied || d.state == AnalysisState::Ready)
        d.fill = 1.0f;
    else if (d.state == AnalysisState::Listening)
        d.fill = progress;
    else
        d.fill = 0.0f;
    return d;
}

// Finished and unapplied progress applies the suggestions, a running measurement ignores the
// press, and everything else starts a scan: idle, failed, already applied, or requested but
// waiting for audio. A waiting request can thus be sent again.
void pressAnalysisButton(ViewState& view, Mirror& mirror) {
    const float p = mirror.output(kAnalysisProgress);
    const bool a = view.analysisApplied;
    if (p >= 1.0f && !a)
        applySuggestions(view, mirror);
    else if (p > 0.0f && p < 1.0f && !a && !mirror.analysisWaitsForAudio())
        return;  // a measurement is running and its result is still to come
    else
        requestAnalysis(view, mirror);
}

void requestAnalysis(ViewState& view, Mirror& mirror) {
    view.analysisApplied = false;
    // Written locally so that the display changes to Listening at once, without waiting for the
    // host to report progress. It also makes a second press count as a running measurement while
    // audio is being processed.
    mirror.setOutput(kAnalysisProgress, kRequestedProgress);
    EditSink& host = mirror.sink();
    host.hostEditParameter(kAnalyzeVocal, true);
    // One value per press, the request value other than the last one sent or
    // reported: a host hands over only the value a press leaves, and passes it
    // on only when it changed (AnalyzeRequestFilter.hpp).
    const float request = mirror.analyseFlag() == 1 ? 2.0f : 1.0f;
    mirror.parameterChanged(kAnalyzeVocal, request);  // stores the flag, no repaint
    host.hostSetParameterValue(kAnalyzeVocal, request);
    host.hostEditParameter(kAnalyzeVocal, false);
    // Needed because storing the flag does not repaint, while the progress and the applied state
    // have just changed.
    host.requestRepaint();
}

// Suggestion i goes to parameter i, so the suggestion outputs must keep the same order as the
// first six parameters. Each value gets its own host gesture.
void applySuggestions(ViewState& view, Mirror& mirror) {
    for (uint32_t i = 0; i < kAppliedSuggestions; ++i)
        mirror.editWithGesture(i, mirror.output(kSuggestedFirst + i));
    // With this set, the same finished progress reads as Applied, and the next press requests a
    // new scan instead of applying the old suggestions again.
    view.analysisApplied = true;
    mirror.sink().requestRepaint();
}

// Returns an empty path when no usable base folder is known; callers must check for that before
// creating anything.
std::filesystem::path presetFolder() {
    // Unset, empty and relative values are all refused, so the folder cannot depend on the
    // process's working directory.
    const auto absolute = [](const char* dir) { return dir != nullptr && std::filesystem::path(dir).is_absolute(); };
#ifdef _WIN32
    const char* appData = std::getenv("APPDATA");
    return absolute(appData) ? std::filesystem::path(appData) / "Tuvo" / "Presets" : std::filesystem::path();
#else
    // An absolute XDG_DATA_HOME wins; otherwise the folder is .local/share/Tuvo/Presets under
    // HOME.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (absolute(data))
        return std::filesystem::path(data) / "Tuvo" / "Presets";
    const char* home = std::getenv("HOME");
    return absolute(home) ? std::filesystem::path(home) / ".local" / "share" / "Tuvo" / "Presets"
                          : std::filesystem::path();
#endif
}

namespace {

// The path as the status line shows it: the home folder as "~".
std::string shownPath(const std::filesystem::path& path) {
    const std::string text = presetPathToUtf8(path);
    const char* home = std::getenv("HOME");
#ifndef _WIN32
    if (home != nullptr && *home != '\0') {
        // The trailing slash keeps the match to whole folder names: with home /home/vo, the path
        // /home/vocal/a is not shortened.
        const std::string prefix = std::string(home) + "/";
        if (text.rfind(prefix, 0) == 0)
            return "~/" + text.substr(prefix.size());
    }
#endif
    (void)home;
    return text;
}

// Saves without a dialog into presetFolder(), under the first free name.
void saveIntoPresetFolder(ViewState& view, Mirror& mirror) {
    // Path and string operations can throw, and the catch turns that into a status text instead of
    // letting it escape into the UI callback.
    try {
        const std::filesystem::path folder = presetFolder();
        std::error_code error;
        // The comma expression creates the folders first and then tests `error`. The return value
        // of create_directories would not do, since it is false for a folder that already exists.
        if (folder.empty() || (std::filesystem::create_directories(folder, error), error)) {
            view.statusText = "No file dialog, and no preset folder could be made to save in.";
            return;
        }
        float vector[kParameterCount];
        gatherMirrorVector(mirror, vector);
        // Tries My Vocal, My Vocal 2 and so on up to My Vocal 999.
        for (int n = 1; n <= 999; ++n) {
            const std::string name = n == 1 ? "My Vocal" : "My Vocal " + std::to_string(n);
            const std::filesystem::path target = folder / (name + kPresetExtension);
            // A name that exists, or whose state cannot be determined, is skipped, so a file found
            // here is not overwritten.
            if (std::filesystem::exists(target, error) || error)
                continue;
            // A failed write moves on to the next number; the failure text appears only after all
            // names have been tried.
            if (writePresetFile(target, vector)) {
                view.statusText = "No file dialog here; saved: " + shownPath(target);
                return;
            }
        }
        view.statusText = "No file dialog, and saving in " + shownPath(folder) + " failed.";
    } catch (...) {
        view.statusText = "Could not access the selected preset file.";
    }
}

}  // namespace

void openPresetDialog(ViewState& view, Mirror& mirror, int32_t mode) {
    if (view.fileDialogMode != kFileDialogNone)
        return;  // a dialog is already open
    // Set before the request, so an answer that arrives during the call already finds its mode.
    view.fileDialogMode = mode;
    if (mirror.sink().requestFileDialog(mode == kFileDialogSave))
        return;  // the answer arrives later through presetFileChosen
    // Without this reset, the check at the top would block each later attempt to open a dialog.
    view.fileDialogMode = kFileDialogNone;
    if (mode == kFileDialogSave)
        saveIntoPresetFolder(view, mirror);
    else
        view.statusText = "The file dialog could not be opened.";
    mirror.sink().requestRepaint();
}

// Appends rather than replaces: take becomes take.tuvopreset and mix.v2 becomes mix.v2.tuvopreset,
// while take.TUVOPRESET is returned unchanged.
std::filesystem::path withPresetExtension(const std::filesystem::path& chosen) {
    // extension(): from the last dot of the last component; a leading dot
    // starts none, and "." and ".." have none.
    if (lowerAscii(presetPathToUtf8(chosen.extension())) == kPresetExtension)
        return chosen;
    std::filesystem::path target = chosen;
    // += joins the text directly; the / operator would make the extension a separate path
    // component.
    target += kPresetExtension;
    return target;
}

void presetFileChosen(ViewState& view, Mirror& mirror, const std::string& path) {
    const int32_t mode = view.fileDialogMode;
    // Cleared before anything can return or fail, so a new dialog can be opened after any answer.
    view.fileDialogMode = kFileDialogNone;
    if (path.empty() || mode == kFileDialogNone)
        return;  // cancelled: status, mirror and view stay as they are
    try {
        const std::filesystem::path chosen = presetPathFromUtf8(path);
        if (mode == kFileDialogLoad) {
            // The name is converted before anything is applied, so a name that
            // cannot be shown never hides a load that happened.
            const std::string name = presetPathToUtf8(chosen.filename());
            float vector[kParameterCount] = {};
            if (!readPresetFile(chosen, vector)) {
                view.statusText = "Could not load this Tuvo preset file.";
            } else {
                // Built before the values are applied, because building it may throw. The swap
                // afterwards cannot, so a completed load is not reported as an error for lack of
                // memory.
                std::string status = "Loaded: " + name;
                mirror.applyValueVector(vector, VectorSource::PresetFile);
                view.statusText.swap(status);
            }
        } else {
            const std::filesystem::path target = withPresetExtension(chosen);
            // Prepared before writing for the same reason: once the file is saved, only the swap
            // remains.
            std::string status = "Saved: " + presetPathToUtf8(target.filename());
            float vector[kParameterCount];
            gatherMirrorVector(mirror, vector);
            if (writePresetFile(target, vector))
                view.statusText.swap(status);
            else
                view.statusText = "Could not save. Choose a new filename in a writable folder.";
        }
    } catch (...) {
        view.statusText = "Could not access the selected preset file.";
    }
    // Reached after success and failure alike, since the status text has changed in each case.
    mirror.sink().requestRepaint();
}

}  // namespace ui
}  // namespace tuvo
