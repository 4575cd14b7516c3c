// A render held on disk between passes: float frames of a few channels written to
// an unnamed temporary file in $TMPDIR (else /tmp), read back from the
// start. The file has no name, so nothing is left behind however the tool
// ends; memory stays at one chunk whatever the length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {
namespace cli {

class FrameSpool {
public:
    FrameSpool() = default;
    ~FrameSpool();
    FrameSpool(const FrameSpool&) = delete;
    FrameSpool& operator=(const FrameSpool&) = delete;

    // Frames of `channels` floats.
    bool open(int channels, std::string& error);
    // `channels` arrays of `frames` values each.
    bool write(const float* const* channels, uint32_t frames, std::string& error);
    // Back to the first frame, for reading.
    bool rewind(std::string& error);
    // Up to `frames` frames; 0 at the end. False with `error` set on a read error.
    bool read(float* const* channels, uint32_t frames, uint32_t& got, std::string& error);

private:
    int fd_ = -1;
    int channels_ = 2;
    std::vector<float> interleaved_;
};

}  // namespace cli
}  // namespace tuvo
