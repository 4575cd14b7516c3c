// Many inputs rendered with the same settings into one folder, a few files at
// a time: each job renders one file after another with an engine of its own,
// the main thread draws the combined progress line and sums up at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tuvo {
namespace cli {

// What a job tells of the file it renders.
struct BatchJob {
    std::atomic<int64_t> frames{0};  // rendered so far
    std::atomic<int64_t> total{-1};  // expected; -1 unknown
    std::vector<std::string> notes;  // what the render said ("clipped 3 samples")
    std::string error;               // why it failed, one line
    bool leveled = false;            // rendered to a loudness target
    std::string shortOf;             // why it fell short of the target; empty: at it
};

class BatchRender {
public:
    struct File {
        std::string input, output, report;
    };

    // At most this many files at once: each holds two temporaries a signal removes.
    static const unsigned kMaxJobs;

    // Names every output: DIR/NAME with SUFFIX before the extension, the
    // extension `format`'s if given, else the input's; with a `reportDir`,
    // each report is that folder's OUTPUT-NAME.json. DIR is made if missing.
    // Refuses, before anything is rendered, names that give no format (exit 2)
    // and outputs that collide, replace an input or cannot be written (exit
    // 1); returns 0 or that exit with `error` set. `skipExisting`: a file
    // whose output (and report) exists already is left out, and counted.
    int plan(const std::vector<std::string>& inputs, const std::string& dir, const std::string& suffix,
             const std::string& format, int bits, const std::string& reportDir, bool skipExisting,
             std::string& error);
    const std::vector<File>& files() const { return files_; }

    // Renders every planned file with `render` (0 for success, else
    // `job.error` says why), `jobs` at once; on a terminal a combined progress
    // line; at the end the files done and those that failed with their
    // reasons, and with a loudness target the files at it and those short of
    // it with their reasons. Returns 0, or 1 when any failed. A signal ends
    // the progress line and says how many were written.
    using Render = std::function<int(const File&, BatchJob&)>;
    int run(unsigned jobs, const Render& render);

private:
    std::vector<File> files_;
    std::string dir_;
    bool madeDir_ = false;
    size_t skipped_ = 0;
};

}  // namespace cli
}  // namespace tuvo
