// Saving preset files under real faults: a file-size limit hit mid-write, a
// parent that is not a folder, and two saves racing for one name. Each save
// returns the right answer and never leaves a partial target or a temporary.
#include "FactoryPresets.hpp"
#include "Parameters.hpp"
#include "PresetFile.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace tuvo;

namespace {

class PresetFaults : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tuvo-preset-faults-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::vector<float> chain(uint32_t n) {
        std::vector<float> v(kParameterCount);
        buildFactoryPreset(n, v.data());
        return v;
    }
    // Names in the folder other than `keep`.
    std::vector<std::string> leftovers(const fs::path& keep = {}) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path() != keep)
                names.push_back(e.path().filename().string());
        return names;
    }
    fs::path dir_;
};

}  // namespace

// The write hits RLIMIT_FSIZE part-way (in a child, so the limit stays there).
TEST_F(PresetFaults, FileSizeLimitMidWrite) {
    const fs::path target = dir_ / "limited.tuvopreset";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // get EFBIG from write() instead of the signal
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<float> v = chain(3);
        _exit(writePresetFile(target, v.data()) ? 1 : 0);  // 0: failure reported, as expected
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_TRUE(leftovers().empty()) << "left behind: " << leftovers().front();
}

TEST_F(PresetFaults, ParentIsARegularFile) {
    std::ofstream(dir_ / "notafolder") << "x";
    const std::vector<float> v = chain(0);
    EXPECT_FALSE(writePresetFile(dir_ / "notafolder" / "a.tuvopreset", v.data()));
    EXPECT_EQ(leftovers().size(), 1u);
}

// Two savers race for one name many times: every round ends with the target
// holding one complete chain or nothing, no temporary, and at least one save
// reported as done exactly when the target exists.
TEST_F(PresetFaults, RacingSavesOfOneName) {
    const std::vector<float> a = chain(5), b = chain(10);
    for (int round = 0; round < 200; ++round) {
        const fs::path target = dir_ / "race.tuvopreset";
        std::atomic<int> ready{0};
        bool okA = false, okB = false;
        auto save = [&](const std::vector<float>& v, bool& ok) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            ok = writePresetFile(target, v.data());
        };
        std::thread ta(save, std::cref(a), std::ref(okA)), tb(save, std::cref(b), std::ref(okB));
        ta.join();
        tb.join();
        ASSERT_TRUE(okA || okB) << "round " << round << ": neither save succeeded";
        std::vector<float> read(kParameterCount);
        ASSERT_TRUE(readPresetFile(target, read.data())) << "round " << round;
        const bool isA = factoryPresetMatches(5, read.data()), isB = factoryPresetMatches(10, read.data());
        EXPECT_TRUE((okA && isA) || (okB && isB)) << "round " << round << ": target holds a save that failed";
        EXPECT_TRUE(leftovers(target).empty()) << "round " << round;
        fs::remove(target);
    }
}
