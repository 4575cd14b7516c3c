// Audio file input and atomic output for the command-line renderer (libsndfile).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {
namespace cli {

struct AudioData {
    int sampleRate = 0;
    int channels = 0;  // as stored in the file (1 or 2)
    int format = 0;    // libsndfile container | sample format
    std::vector<float> left, right;
    int64_t frames() const { return static_cast<int64_t>(left.size()); }
};

// Reads a WAV, FLAC or AIFF file of one or two channels. A mono file comes
// back as two identical channels. On failure returns false with `error` set;
// `warning` is set when the file is usable but shorter than its header says.
bool readAudioFile(const std::string& path, AudioData& out, std::string& error, std::string& warning);

// Writes a stereo file in `format` (same container and sample format as the
// input). Integer formats clip at full scale. The file is written to a
// temporary beside `path` and renamed over it only when complete, so a failed
// render never leaves a partial file at `path`.
bool writeAudioFileAtomic(const std::string& path, int sampleRate, int format, const std::vector<float>& left,
                          const std::vector<float>& right, std::string& error);

}  // namespace cli
}  // namespace tuvo
