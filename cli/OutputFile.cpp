#include "OutputFile.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tuvo {
namespace cli {
namespace {

// Temporaries to remove on a signal: paths prepared before the file exists,
// read by the handler with nothing but unlink. A slot is 0 free, 1 holding a
// path, 2 being filled.
char gTemp[kTemporarySlots][PATH_MAX + 8];
std::atomic<int> gTempUsed[kTemporarySlots];
// Threads creating a temporary, and whether a signal is removing them: the
// handler waits until no thread is between creating a file and registering
// it, and none starts after, so a batch's workers leave nothing behind.
std::atomic<int> gCreating{0};
std::atomic<bool> gDying{false};
// Said on stderr once the temporaries are gone (a batch's "interrupted" line).
std::atomic<void (*)()> gLastWords{nullptr};
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

void onSignal(int sig) {
    gDying = true;
    while (gCreating.load() > 0) {
    }
    for (int s = 0; s < kTemporarySlots; ++s)
        if (gTempUsed[s].load() == 1)
            unlink(gTemp[s]);
    if (void (*words)() = gLastWords.load())
        words();
    // Default action, raised again: the shell sees the signal (exit 128 + sig).
    signal(sig, SIG_DFL);
    raise(sig);
}

// Blocks the cleanup signals while a temporary is created or renamed, so the
// handler never misses a file nor removes one it no longer owns.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kCleanupSignals)
            sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t currentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

bool inputFileId(const std::string& path, FileId& id) {
    struct stat st {};
    if ((path == "-" ? fstat(STDIN_FILENO, &st) : stat(path.c_str(), &st)) != 0)
        return false;
    id = FileId{st.st_dev, st.st_ino, {}};
    return true;
}

OutputFile::~OutputFile() { abandon(); }

bool OutputFile::resolve(const std::string& name, const char* what, bool allowTerminal, std::string& error) {
    name_ = name;
    what_ = what;
    allowTerminal_ = allowTerminal;
    const std::string quoted = std::string(what) + " '" + name + "'";
    struct stat st {};
    if (name == "-") {
        standardOutput_ = inPlace_ = true;
        if (fstat(STDOUT_FILENO, &st) != 0) {
            error = "cannot write " + std::string(what) + " to standard output: " + std::strerror(errno);
            return false;
        }
        if (!allowTerminal && isatty(STDOUT_FILENO)) {
            error = "standard output is a terminal; redirect " + std::string(what) + " to a file or a pipe";
            return false;
        }
        streaming_ = !S_ISREG(st.st_mode);
        id_ = FileId{st.st_dev, st.st_ino, {}};
        return true;
    }
    if (stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // Whatever a link leads to that is not a regular file is written in place.
        if (S_ISDIR(st.st_mode)) {
            error = quoted + " is a folder";
            return false;
        }
        if (S_ISSOCK(st.st_mode)) {
            error = quoted + " is a socket";
            return false;
        }
        inPlace_ = streaming_ = true;
        path_ = name;
        id_ = FileId{st.st_dev, st.st_ino, {}};
        return true;
    }
    // A regular file or a new name; a symbolic link leads to the file written.
    std::string path = name;
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            break;
        if (hops == 40) {
            error = quoted + ": too many levels of symbolic links";
            return false;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
        if (n < 0) {
            error = "cannot follow " + quoted + ": " + std::strerror(errno);
            return false;
        }
        target[n] = '\0';
        path = target[0] == '/' ? std::string(target) : directoryOf(path) + "/" + target;
    }
    path_ = path;
    if (path.size() + 8 > PATH_MAX) {
        error = quoted + ": the name is too long";
        return false;
    }
    const std::string dir = directoryOf(path);
    struct stat dirSt {};
    if (stat(dir.c_str(), &dirSt) != 0 || !S_ISDIR(dirSt.st_mode)) {
        error = "cannot write " + quoted + ": folder '" + dir + "' does not exist";
        return false;
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write " + quoted + ": folder '" + dir + "' is not writable (" + std::strerror(errno) + ")";
        return false;
    }
    if (stat(path.c_str(), &st) == 0) {
        mode_ = st.st_mode & 07777;
        id_ = FileId{st.st_dev, st.st_ino, {}};
    } else {
        mode_ = 0666 & ~currentUmask();
        id_ = FileId{dirSt.st_dev, dirSt.st_ino, baseOf(path)};
    }
    return true;
}

bool OutputFile::open(std::string& error) {
    if (standardOutput_) {
        fd_ = STDOUT_FILENO;
        return true;
    }
    if (inPlace_) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY);
        if (fd_ < 0) {
            error = "cannot write " + std::string(what_) + " '" + name_ + "': " + std::strerror(errno);
            return false;
        }
        if (!allowTerminal_ && isatty(fd_)) {
            error = std::string(what_) + " '" + name_ + "' is a terminal; name a file or a pipe";
            return false;
        }
        return true;
    }
    SignalsBlocked blocked;
    file_.name(path_, ".XXXXXX");
    // From here to the registration nothing allocates or locks: a signal's
    // handler on another thread waits for it.
    ++gCreating;
    if (gDying) {
        --gCreating;
        error = "interrupted";
        return false;
    }
    for (int s = 0; s < kTemporarySlots && slot_ < 0; ++s) {
        int free = 0;
        if (gTempUsed[s].compare_exchange_strong(free, 2))
            slot_ = s;
    }
    const bool created = file_.create();
    if (created && slot_ >= 0) {
        std::memcpy(gTemp[slot_], file_.temporary().c_str(), file_.temporary().size() + 1);
        gTempUsed[slot_] = 1;
    }
    --gCreating;
    if (!created) {
        releaseSlot();
        error = "cannot write " + std::string(what_) + " '" + name_ + "': " + std::strerror(file_.error());
        return false;
    }
    fchmod(file_.fd(), mode_);
    return true;
}

bool OutputFile::commit(std::string& error) {
    const std::string quoted = std::string(what_) + " '" + name_ + "'";
    if (inPlace_) {
        const int fd = fd_;
        fd_ = -1;
        if (!standardOutput_ && close(fd) != 0) {
            error = "error writing " + quoted + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    if (!file_.finish()) {
        error = "error writing " + quoted + ": " + std::strerror(file_.error());
        abandon();
        return false;
    }
    SignalsBlocked blocked;
    if (!file_.replaceTarget()) {
        error = "cannot write " + quoted + ": " + std::strerror(file_.error());
        abandon();
        return false;
    }
    releaseSlot();
    return true;
}

void OutputFile::abandon() {
    if (fd_ >= 0 && !standardOutput_)
        close(fd_);
    fd_ = -1;
    SignalsBlocked blocked;
    file_.abandon();
    releaseSlot();
}

void OutputFile::releaseSlot() {
    if (slot_ >= 0)
        gTempUsed[slot_] = 0;
    slot_ = -1;
}

void installSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : kCleanupSignals)
        sigaddset(&action.sa_mask, sig);
    for (int sig : kCleanupSignals) {
        // A signal ignored by whoever started us (a background job's SIGINT) stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

void setSignalLastWords(void (*say)()) { gLastWords = say; }

void blockCleanupSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kCleanupSignals)
        sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void removeTemporaries() {
    for (int s = 0; s < kTemporarySlots; ++s)
        if (gTempUsed[s].load() == 1) {
            unlink(gTemp[s]);
            gTempUsed[s] = 0;
        }
}

}  // namespace cli
}  // namespace tuvo
