// Where the tool's outputs go, settled before anything is rendered.
//
// A regular file or a new name is written to a temporary beside it and renamed
// over it when complete, so a failed render never leaves a partial file; a
// symbolic link is followed and its target written that way, the link stays.
// A device or a FIFO (and "-", standard output) is written in place and never
// replaced. Temporaries are removed on failure and on SIGINT, SIGTERM, SIGHUP
// and SIGPIPE, after which the tool ends by the signal (exit 128 + signal).
#pragma once

#include "TemporaryFile.hpp"

#include <sys/types.h>
#include <string>

namespace tuvo {
namespace cli {

// Identity of a file for "same file" checks: an existing file by device and
// inode, a new name by its folder's device and inode and its last component.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino && name == o.name; }
};

// The identity of an input path ("-": standard input); false when it cannot be stat'ed.
bool inputFileId(const std::string& path, FileId& id);

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // abandons an output not committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks `name` ("-": standard output) without creating anything: a folder,
    // a missing or unwritable parent folder, a socket and (unless allowed) a
    // terminal are refused with `error` set. `what` names it in messages.
    bool resolve(const std::string& name, const char* what, bool allowTerminal, std::string& error);
    const FileId& id() const { return id_; }
    // Written in place to something that cannot seek (a FIFO, a device, a pipe).
    bool streaming() const { return streaming_; }

    // Creates the temporary (0666 minus the umask for a new name, the old
    // file's mode when replacing one) or opens the target in place.
    bool open(std::string& error);
    int fd() const { return inPlace_ ? fd_ : file_.fd(); }
    // Flushes, and renames the temporary over the target.
    bool commit(std::string& error);
    // Closes and removes the temporary, if any.
    void abandon();

private:
    void releaseSlot();

    std::string name_;  // as given, for messages
    std::string path_;  // the file written (a symbolic link's target)
    const char* what_ = "output";
    FileId id_;
    bool inPlace_ = false;
    bool standardOutput_ = false;
    bool streaming_ = false;
    bool allowTerminal_ = false;
    mode_t mode_ = 0;
    int fd_ = -1;  // written in place
    TemporaryFile file_;
    int slot_ = -1;  // cleanup slot holding the temporary's path
};

// Temporaries open at once that a signal removes (a batch's jobs hold two each).
constexpr int kTemporarySlots = 128;

// Installs the signal handlers that remove registered temporaries.
void installSignalCleanup();
// What the handler says after removing the temporaries, before the tool ends:
// `say` runs inside the signal handler (write(2) only), or nullptr.
void setSignalLastWords(void (*say)());
// Keeps the cleanup signals from the calling thread (a batch's workers), so
// the handler runs on the main thread while they create files.
void blockCleanupSignals();
// Removes every registered temporary (after an exception escaped the render).
void removeTemporaries();

}  // namespace cli
}  // namespace tuvo
