/*
 * Interleaves planar float frames into one descriptor and splits them apart again on reading. The
 * calls go open, write as often as needed, rewind, then read until it yields 0 frames. Writing and
 * reading share the file position and the chunk buffer, so they cannot overlap or run on two
 * threads at once.
 */
#include "FrameSpool.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tuvo {
namespace cli {
namespace {

// For stereo this makes a buffer of 16384 * 2 * 4 = 131072 bytes.
constexpr uint32_t kChunk = 16384;  // frames per system call

std::string folder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

}  // namespace

// With no name left, closing the descriptor is also what frees the disk space.
FrameSpool::~FrameSpool() {
    if (fd_ >= 0)
        close(fd_);
}

bool FrameSpool::open(int channels, std::string& error) {
    channels_ = channels;
    const std::string dir = folder();
    fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {  // a file system without unnamed files: name one and unlink it at once
        std::string path = dir + "/tuvo-spool.XXXXXX";
        // Replaces the X's in place, so path then holds the real name that unlink needs.
        fd_ = mkostemp(&path[0], O_CLOEXEC);
        if (fd_ >= 0)
            unlink(path.c_str());
    }
    if (fd_ < 0) {
        error = "cannot create a temporary file in '" + dir + "' for the first pass: " + std::strerror(errno);
        return false;
    }
    interleaved_.resize(static_cast<size_t>(channels_) * kChunk);
    return true;
}

// Takes any number of frames, split into chunks: 40000 go out as 16384, 16384 and 7232. After a
// failure, part of the frames may already be in the file.
bool FrameSpool::write(const float* const* channels, uint32_t frames, std::string& error) {
    const uint32_t width = static_cast<uint32_t>(channels_);
    for (uint32_t start = 0; start < frames; start += kChunk) {
        const uint32_t n = std::min(frames - start, kChunk);
        // Channel c of frame f goes to width * f + c, so in stereo the right value of frame 3 is
        // at index 7.
        for (uint32_t c = 0; c < width; ++c)
            for (uint32_t f = 0; f < n; ++f)
                interleaved_[width * f + c] = channels[c][start + f];
        const char* p = reinterpret_cast<const char*>(interleaved_.data());
        size_t remaining = width * n * sizeof(float);
        while (remaining > 0) {
            // The system may take fewer bytes than offered, so the loop goes on from where it
            // stopped. A result of 0 sets no errno and is reported as a full disk.
            const ssize_t w = ::write(fd_, p, remaining);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                error = std::string("error writing the first pass to a temporary file: ") +
                        std::strerror(w < 0 ? errno : ENOSPC);
                return false;
            }
            p += w;
            remaining -= static_cast<size_t>(w);
        }
    }
    return true;
}

bool FrameSpool::rewind(std::string& error) {
    if (lseek(fd_, 0, SEEK_SET) != 0) {
        error = std::string("cannot read back the first pass: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Gives at most one chunk however many frames are asked for, so callers must go by got and keep
// calling.
bool FrameSpool::read(float* const* channels, uint32_t frames, uint32_t& got, std::string& error) {
    const uint32_t width = static_cast<uint32_t>(channels_);
    const uint32_t n = std::min(frames, kChunk);
    char* p = reinterpret_cast<char*>(interleaved_.data());
    const size_t want = width * n * sizeof(float);
    size_t have = 0;
    // A single read may stop inside a frame; filling up to want or the end of the file keeps the
    // next call aligned to a frame.
    while (have < want) {
        const ssize_t r = ::read(fd_, p + have, want - have);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            error = std::string("cannot read back the first pass: ") + std::strerror(errno);
            return false;
        }
        if (r == 0)
            break;
        have += static_cast<size_t>(r);
    }
    // Counts whole frames only: 800 bytes of stereo are 800 / 8 = 100 frames.
    got = static_cast<uint32_t>(have / (width * sizeof(float)));
    for (uint32_t c = 0; c < width; ++c)
        for (uint32_t f = 0; f < got; ++f)
            channels[c][f] = interleaved_[width * f + c];
    return true;
}

}  // namespace cli
}  // namespace tuvo
