/*
 * Plans and renders a batch: plan() turns the inputs into File entries and refuses bad ones up
 * front, then run() hands those entries to worker threads. Workers claim files through an atomic
 * counter and report into their own BatchJob, while the calling thread sleeps on a condition
 * variable, redraws the progress line and prints the summary. One mutex guards the done count, the
 * per-file results and stderr during rendering. The globals mirror part of that state for the
 * signal handler, which cannot take the mutex. plan() must have succeeded before run(), which
 * relies on the file list, the folder name and whether the folder was created here.
 */
#include "BatchRender.hpp"

#include "AudioWriter.hpp"
#include "OutputFile.hpp"
#include "Progress.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace tuvo {
namespace cli {
namespace {

// Marks a leveled file that reached its target, because an empty entry in run()'s shortOf already
// means the file failed or had no target.
const char* const kAtTarget = "at target";

constexpr int kExitRuntime = 1;
constexpr int kExitUsage = 2;

// A path ending in a slash gives an empty name, which plan() refuses.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string inFolder(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

using FileKey = std::tuple<dev_t, ino_t, std::string>;
// As a tuple the identity gets the ordering that std::map needs.
FileKey keyOf(const FileId& id) { return {id.dev, id.ino, id.name}; }

// For the signal handler: files written and planned, and whether the progress
// line waits for its newline.
std::atomic<int64_t> gWritten{0};
std::atomic<int64_t> gPlanned{0};
std::atomic<bool> gLineOpen{false};

// Uses write() alone, since stdio is not safe inside a signal handler. Partial writes are
// continued, and an error drops the rest because nothing more can be done there.
void putText(const char* text) {
    for (size_t n = std::strlen(text); n > 0;) {
        const ssize_t w = write(STDERR_FILENO, text, n);
        if (w <= 0)
            return;
        text += w;
        n -= static_cast<size_t>(w);
    }
}

// Fills the buffer from the end backwards, so 120 is stored as 0, 2, 1 and read as "120". The do
// loop makes zero print as "0". The value must not be negative; 24 bytes hold the 19 digits of the
// largest int64_t and the terminator.
void putNumber(int64_t value) {
    char digits[24];
    char* p = digits + sizeof digits - 1;
    *p = '\0';
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    putText(p);
}

// In the signal handler: the progress line ended, then what was written.
void sayInterrupted() {
    if (gLineOpen.load())
        putText("\n");
    putText("tuvo: interrupted: ");
    putNumber(gWritten.load());
    putText(" of ");
    putNumber(gPlanned.load());
    putText(" written\n");
}

}  // namespace

// With more files at once, OutputFile::open could find every slot taken, and a temporary without a
// slot is not removed on a signal.
const unsigned BatchRender::kMaxJobs = kTemporarySlots / 2;

int BatchRender::plan(const std::vector<std::string>& inputs, const std::string& dir, const std::string& suffix,
                      const std::string& format, int bits, const std::string& reportDir, bool skipExisting,
                      std::string& error) {
    files_.clear();
    skipped_ = 0;
    dir_ = dir;
    std::string extension;
    for (const char c : format)
        extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!extension.empty())
        extension.insert(0, ".");
    // This loop looks at names only, so its refusals leave the disk untouched.
    for (const std::string& input : inputs) {
        if (input == "-") {
            error = "standard input cannot be one of the inputs of --out-dir";
            return kExitUsage;
        }
        const std::string name = baseName(input);
        const size_t dot = name.find_last_of('.');
        // The last dot splits the name, and a leading dot does not count: "take.2.wav" with suffix
        // "-loud" and format "flac" becomes "take.2-loud.flac", while ".wav" is all stem and needs
        // a format.
        const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        const std::string ext = !extension.empty() ? extension : name.substr(stem.size());
        if (name.empty() || ext.empty()) {
            error = "cannot tell the output format for '" + input + "' (no extension); use --format";
            return kExitUsage;
        }
        File file{input, inFolder(dir, stem + suffix + ext), ""};
        const int container = containerForPath(file.output);
        if (container == 0) {
            error = "cannot tell the output format for '" + input + "'; use a known extension (" + containerNames() +
                    ") or --format";
            return kExitUsage;
        }
        // Called only to learn whether the container holds these bits; it sets the error itself,
        // and the format it returns is not kept.
        if (outputFormat(container, bits, 0, error) == 0)
            return kExitUsage;
        if (!reportDir.empty())
            file.report = inFolder(reportDir, baseName(file.output) + ".json");
        files_.push_back(std::move(file));
    }

    struct stat st {};
    // Only a missing folder is created, and only its last level, since mkdir makes no parents.
    // madeDir_ records it so that a refused or wholly failed batch can take the folder away again.
    if (stat(dir.c_str(), &st) != 0) {
        if (errno != ENOENT || mkdir(dir.c_str(), 0777) != 0) {
            error = "cannot make the folder '" + dir + "': " + std::strerror(errno);
            return kExitRuntime;
        }
        madeDir_ = true;
    } else if (!S_ISDIR(st.st_mode)) {
        error = "--out-dir '" + dir + "' is not a folder";
        return kExitRuntime;
    }
    // Does not return here: the error skips the steps below and reaches the shared exit, which
    // also removes a folder just made.
    if (!reportDir.empty() && (stat(reportDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        error = "--report '" + reportDir + "' is not a folder (with --out-dir it names the reports' folder)";

    // Every output resolved before anything is written: none may be another's,
    // nor any input's (an input that cannot be read fails on its own later).
    std::map<std::pair<dev_t, ino_t>, std::string> inputIds;
    // Keyed by device and inode, so an input is recognised through a link or another spelling of
    // its path. Built before finished files are dropped, so their inputs stay protected too.
    for (const File& f : files_) {
        FileId id{};
        if (inputFileId(f.input, id))
            inputIds.emplace(std::make_pair(id.dev, id.ino), f.input);
    }
    // Resuming: a file whose output (and report) is there was finished before;
    // outputs appear only complete, by rename.
    if (skipExisting && error.empty()) {
        // An empty path counts as present, so without reports the output alone decides.
        const auto exists = [](const std::string& path) {
            struct stat s {};
            return path.empty() || (stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode));
        };
        const auto end = std::remove_if(files_.begin(), files_.end(),
                                        [&](const File& f) { return exists(f.output) && exists(f.report); });
        skipped_ = static_cast<size_t>(files_.end() - end);
        files_.erase(end, files_.end());
    }
    // Outputs and reports share this map, so a report cannot land on another file's output either.
    // The value is an index into files_, which must not change from here on.
    std::map<FileKey, size_t> written;
    for (size_t i = 0; i < files_.size() && error.empty(); ++i) {
        const File& f = files_[i];
        for (const std::string* out : {&f.output, &f.report}) {
            if (out->empty())
                continue;
            // Resolved but never opened, so the check creates no file.
            OutputFile check;
            if (!check.resolve(*out, out == &f.output ? "output" : "report", false, error))
                break;
            // An identity with a name is a file that does not exist yet, and its device and inode
            // are the folder's. Only one without a name can be an existing input.
            const auto input = check.id().name.empty() ? inputIds.find({check.id().dev, check.id().ino})
                                                       : inputIds.end();
            if (input != inputIds.end()) {
                error = "the " + std::string(out == &f.output ? "output" : "report") + " of '" + f.input +
                        "' would replace the input '" + input->second + "'; name another --out-dir" +
                        (suffix.empty() ? " or give a --suffix" : " or --suffix");
                break;
            }
            // "a/song.wav" and "b/song.wav" both lead to song.wav in the one folder; the second
            // emplace fails and the stored index names the first input.
            const auto [at, added] = written.emplace(keyOf(check.id()), i);
            if (!added) {
                error = "'" + files_[at->second].input + "' and '" + f.input + "' would both be written to '" + *out +
                        "'; render them in separate batches";
                break;
            }
        }
    }
    if (!error.empty()) {
        if (madeDir_)
            rmdir(dir.c_str());
        return kExitRuntime;
    }
    return 0;
}

int BatchRender::run(unsigned jobs, const Render& render) {
    const size_t count = files_.size();
    // Asking for 8 jobs with 3 files gives 3. The lower bound keeps one job even when every file
    // was skipped.
    jobs = static_cast<unsigned>(std::clamp<size_t>(std::min<size_t>(jobs, count), 1, kMaxJobs));
    // Sized once and never grown: the atomics make BatchJob immovable, and the threads hold
    // references to the elements.
    std::vector<BatchJob> slots(jobs);
    std::vector<std::string> failures(count);
    std::vector<std::string> shortOf(count);  // kAtTarget or why a leveled file is short
    std::atomic<size_t> next{0};
    size_t done = 0;  // guarded by `lock`, as is everything written to stderr
    std::mutex lock;
    std::condition_variable finished;
    const bool progress = isatty(STDERR_FILENO) != 0;
    // The counters are reset before the handler's words are installed, so an interruption cannot
    // report an earlier run's numbers.
    gWritten = 0;
    gPlanned = static_cast<int64_t>(count);
    gLineOpen = false;
    setSignalLastWords(sayInterrupted);

    auto work = [&](BatchJob& job) {
        // From here on a signal sent to the process is handled on a thread that has not blocked
        // it, rather than in the middle of a render.
        blockCleanupSignals();
        for (size_t i; (i = next++) < count;) {
            job.notes.clear();
            job.error.clear();
            job.leveled = false;
            job.shortOf.clear();
            job.frames = 0;
            job.total = -1;
            int result = kExitRuntime;
            // An exception leaving a thread function would end the whole program; caught here, it
            // fails this file and the job goes on to the next.
            try {
                result = render(files_[i], job);
            } catch (const std::bad_alloc&) {
                job.error = "out of memory";
            } catch (const std::exception& e) {
                job.error = e.what();
            }
            // The summary recognises a failure by its non-empty text, so a failed render without a
            // reason must be given one.
            if (result != 0 && job.error.empty())
                job.error = "failed";
            // Takes this file's fraction out of the progress before done counts it whole;
            // otherwise it could be counted twice.
            job.total = -1;
            const std::lock_guard<std::mutex> guard(lock);
            // Wipes the open progress line so that the notes start in a clean column. They end
            // with a newline, so the line is no longer open afterwards.
            if (gLineOpen && !job.notes.empty())
                std::fputs("\r\033[K", stderr);
            for (const std::string& note : job.notes)
                std::fprintf(stderr, "tuvo: %s: %s\n", files_[i].input.c_str(), note.c_str());
            std::fflush(stderr);
            gLineOpen = gLineOpen && job.notes.empty();
            gWritten += result == 0;
            if (result != 0)
                failures[i] = job.error;
            else if (job.leveled)
                shortOf[i] = job.shortOf.empty() ? kAtTarget : job.shortOf;
            ++done;
            finished.notify_one();
        }
    };

    std::vector<std::thread> threads;
    try {
        for (BatchJob& job : slots)
            threads.emplace_back(work, std::ref(job));
    } catch (const std::system_error&) {
        // With no thread at all, done would never reach count and the loop below would wait
        // forever.
        if (threads.empty())
            throw;  // the jobs that started take the rest
    }

    // The combined line: files done, and how far the ones in hand are.
    auto draw = [&](bool last) {
        double fraction = static_cast<double>(done);
        for (const BatchJob& job : slots) {
            const int64_t total = job.total, frames = job.frames;
            if (total > 0)
                fraction += static_cast<double>(std::min(frames, total)) / static_cast<double>(total);
        }
        // With 4 files, one done and one half rendered, 1.5 * 100 / 4 gives 37. Held at 99 until
        // the last draw, which also avoids dividing by a count of zero.
        const int percent = last ? 100 : std::min(99, static_cast<int>(fraction * 100.0 / static_cast<double>(count)));
        drawProgress(percent, " " + std::to_string(done) + "/" + std::to_string(count) + " files");
        if (last)
            std::fputc('\n', stderr);
        std::fflush(stderr);
        gLineOpen = !last;
    };
    {
        std::unique_lock<std::mutex> guard(lock);
        while (done < count) {
            if (progress)
                draw(false);
            // Releases the lock while waiting, so workers can report. The timeout redraws the line
            // while long files are still in progress.
            finished.wait_for(guard, std::chrono::milliseconds(100));
        }
        if (progress)
            draw(true);
    }
    // After the joins no worker is left, so the results below are read without the lock.
    for (std::thread& t : threads)
        t.join();
    setSignalLastWords(nullptr);
    if (skipped_ > 0)
        std::fprintf(stderr, "tuvo: skipped %zu file%s already in '%s' (--skip-existing)\n", skipped_,
                     skipped_ == 1 ? "" : "s", dir_.c_str());

    const size_t failed = static_cast<size_t>(
        std::count_if(failures.begin(), failures.end(), [](const std::string& f) { return !f.empty(); }));
    // rmdir removes only an empty folder, so anything that did land in it is kept.
    if (failed == count && madeDir_)
        rmdir(dir_.c_str());
    const size_t atTarget = static_cast<size_t>(std::count(shortOf.begin(), shortOf.end(), kAtTarget));
    const size_t short_ = static_cast<size_t>(std::count_if(
        shortOf.begin(), shortOf.end(), [](const std::string& s) { return !s.empty() && s != kAtTarget; }));
    const auto sayLoudness = [&] {
        // Stays silent when no file that succeeded was rendered to a loudness target.
        if (atTarget + short_ == 0)
            return;
        std::fprintf(stderr, "tuvo: %zu at the loudness target, %zu short of it%s\n", atTarget, short_,
                     short_ > 0 ? ":" : "");
        for (size_t i = 0; i < count; ++i)
            if (!shortOf[i].empty() && shortOf[i] != kAtTarget)
                std::fprintf(stderr, "  %s: %s\n", files_[i].input.c_str(), shortOf[i].c_str());
    };
    if (failed == 0) {
        std::fprintf(stderr, "tuvo: rendered %zu file%s into '%s'\n", count, count == 1 ? "" : "s", dir_.c_str());
        sayLoudness();
        return 0;
    }
    sayLoudness();
    std::fprintf(stderr, "tuvo: rendered %zu of %zu files into '%s'; %zu failed:\n", count - failed, count,
                 dir_.c_str(), failed);
    for (size_t i = 0; i < count; ++i)
        if (!failures[i].empty())
            std::fprintf(stderr, "  %s: %s\n", files_[i].input.c_str(), failures[i].c_str());
    return kExitRuntime;
}

}  // namespace cli
}  // namespace tuvo
