// Preset files (.tuvopreset): a header line "TUVO PRESET 2", then one line
// "<symbol> <value>" per preset parameter in ascending index, LF line ends.
// Values are written with 9 significant digits, enough to bring every float
// back bit for bit. Both operations report success or failure only and run
// synchronously on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tuvo {

// Files above this size are rejected without being read.
constexpr size_t kPresetFileMaxBytes = 16384;

// Writes the preset parameters of `vector` (kParameterCount floats) to `path`.
// Never replaces an existing file: fails when `path` or its temporary
// (`path` + ".writing") already exists. The content goes to the temporary
// first and is renamed into place once complete and on disk, so a failure
// leaves nothing at `path` and no temporary behind. Also fails, creating
// nothing, when a preset value is not finite (such a file could not be read
// back).
bool writePresetFile(const std::filesystem::path& path, const float* vector);

// Reads the file at `path` into `vector` (kParameterCount floats). On success
// every preset parameter holds the file's value or its default (keys a
// legacy or partial file may omit), the other entries 0; no clamping or
// rounding. On failure `vector` is untouched.
bool readPresetFile(const std::filesystem::path& path, float* vector);

// The reader's parser on a file's bytes already in memory, same rules and the
// same size limit.
bool readPresetText(const char* data, size_t size, float* vector);

// What the reader found wrong with a file, for people fixing it by hand.
// `error` is empty when the file loads; `warnings` lists what the format
// allows but is likely a mistake (keys it does not know, which are ignored).
// Messages start with "line N: " when one line is at fault.
struct PresetDiagnosis {
    std::string error;
    std::vector<std::string> warnings;
};

// The same readers, telling what they found; the yes/no readers above are
// these with no diagnosis asked for.
bool readPresetFile(const std::filesystem::path& path, float* vector, PresetDiagnosis* diagnosis);
bool readPresetText(const char* data, size_t size, float* vector, PresetDiagnosis* diagnosis);

// Path text conversions for callers holding UTF-8 names (file dialogs, the
// command line). Either may throw when the text cannot be converted.
std::filesystem::path presetPathFromUtf8(const std::string& utf8);
std::string presetPathToUtf8(const std::filesystem::path& path);

namespace testhooks {

// Points in the writer where a test can inject a failure.
enum class WriteStage {
    TemporaryCreated,  // the temporary file exists, nothing written yet
    ContentWritten,    // content written, temporary still open
    BeforeRename,      // temporary closed, about to be renamed into place
};

// Called at each stage with the temporary's path; returning true makes the
// writer fail there as if the operation had failed. nullptr (the default)
// disables the hook. For tests only.
using WriteFaultHook = bool (*)(WriteStage stage, const std::filesystem::path& temporary);
void setPresetWriteFaultHook(WriteFaultHook hook);

}  // namespace testhooks
}  // namespace tuvo
