/*
 * Writes content under a temporary name and renames it over the target, with one set of methods
 * for Windows and one for POSIX. The calls run in the order name, create, write, finish,
 * replaceTarget. Each step after name returns false on failure and leaves the cleanup to abandon.
 * The open handle or descriptor and exists_ record what abandon still has to close and delete.
 */
#include "TemporaryFile.hpp"

#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#endif

namespace tuvo {

namespace fs = std::filesystem;

void TemporaryFile::name(const fs::path& target, const Name& suffix) {
    // Runs before the paths change, since abandon deletes the file that temporary_ still names.
    abandon();
    target_ = target;
    temporary_ = target.native() + suffix;  // appended to the last component: same folder
}

#ifdef _WIN32

bool TemporaryFile::create() {
    const HANDLE h =
        CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    handle_ = h;
    // Set only after CREATE_NEW succeeded, so abandon never deletes a file that another writer
    // made.
    exists_ = true;
    return true;
}

bool TemporaryFile::write(const char* data, size_t size) {
    while (size > 0) {
        // WriteFile takes a 32-bit length, so large content goes in pieces: 0x18000000 bytes need
        // a write of 0x10000000 and then one of 0x08000000.
        const DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool TemporaryFile::finish() {
    const HANDLE h = static_cast<HANDLE>(handle_);
    handle_ = nullptr;
    const bool flushed = FlushFileBuffers(h) != 0;
    return CloseHandle(h) != 0 && flushed;
}

bool TemporaryFile::replaceTarget() {
    // Returns once the move is on disk.
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return false;
    exists_ = false;
    return true;
}

void TemporaryFile::abandon() {
    if (handle_ != nullptr)
        CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    if (exists_)
        DeleteFileW(temporary_.c_str());
    exists_ = false;
}

#else

bool TemporaryFile::create() {
    constexpr char kUnique[] = "XXXXXX";
    const size_t n = temporary_.size();
    if (n >= 6 && temporary_.compare(n - 6, 6, kUnique) == 0) {
        // mkostemp replaces the X's inside temporary_ itself, so temporary() gives the real name
        // only after this call.
        fd_ = mkostemp(&temporary_[0], O_CLOEXEC);
    } else {
        do {
            fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd_ < 0 && errno == EINTR);
    }
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    exists_ = true;
    return true;
}

bool TemporaryFile::write(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno; counting it as EIO ends the loop instead of
            // repeating it forever.
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool TemporaryFile::finish() {
    const int fd = fd_;
    // Cleared before closing so that abandon can't close the same number again, which might by
    // then belong to another file.
    fd_ = -1;
    const bool synced = ::fsync(fd) == 0;
    if (!synced)
        error_ = errno;
    if (::close(fd) != 0) {
        error_ = errno;
        return false;
    }
    return synced;
}

bool TemporaryFile::replaceTarget() {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    // The rename used up the temporary name, so a later abandon must not unlink whatever appears
    // under it.
    exists_ = false;
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void TemporaryFile::abandon() {
    const int kept = errno;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (exists_)
        ::unlink(temporary_.c_str());
    exists_ = false;
    errno = kept;
}

#endif

}  // namespace tuvo
