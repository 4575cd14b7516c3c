// The one way files are written whole: under a temporary name beside the
// target, flushed to disk, then renamed over the target. Whoever reads the
// target meanwhile finds the old file or the complete new one, never a part;
// whatever fails, the temporary is removed. Presets (a fixed temporary name,
// never replacing a preset), the tool's audio files and its reports (a unique
// temporary name, replacing the previous output) all go through it.
#pragma once

#include <cstddef>
#include <filesystem>

namespace tuvo {

class TemporaryFile {
public:
    using Name = std::filesystem::path::string_type;

    TemporaryFile() = default;
    ~TemporaryFile() { abandon(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Names the temporary: the target's last component + `suffix`, in the
    // target's folder. A suffix ending in "XXXXXX" is made unique on creation
    // (POSIX only). The only step that allocates.
    void name(const std::filesystem::path& target, const Name& suffix);
    const Name& temporary() const { return temporary_; }

    // Creates the temporary exclusively: anything already under its name (a
    // leftover, a concurrent writer's temporary, a planted link) makes it
    // fail. Allocates and locks nothing, for callers whose signal handler
    // waits on them.
    bool create();
    bool write(const char* data, size_t size);
    // Flushes the content to disk and closes the file.
    bool finish();
    // Renames the finished temporary over the target, replacing what is
    // there, then syncs the folder so the new name is on disk too (best
    // effort: some file systems refuse to sync a folder).
    bool replaceTarget();
    // Closes and removes the temporary, if any. Keeps `error()`.
    void abandon();

#ifndef _WIN32
    int fd() const { return fd_; }
    // errno of the step that failed, for messages.
    int error() const { return error_; }
#endif

private:
    std::filesystem::path target_;
    Name temporary_;
    bool exists_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
    int error_ = 0;
#endif
};

}  // namespace tuvo
