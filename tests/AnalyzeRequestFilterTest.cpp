// The plug-in shell's reading of analyze_vocal as hosts hand it over: a change
// to a request value is a request; the same value again, 0, and what a host
// restores before the first block are not.
#include "AnalyzeRequestFilter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tuvo;

namespace {

// 'a' activates, 'b' is a block, a number is a value followed by whether it
// must be a request ("1+" yes, "1-" no).
std::string replay(const std::vector<std::string>& steps) {
    AnalyzeRequestFilter filter;
    std::string wrong;
    for (const std::string& s : steps) {
        if (s == "a") {
            filter.activate();
        } else if (s == "b") {
            filter.blockDone();
        } else {
            const float value = s.rfind("nan", 0) == 0 ? NAN : std::stof(s);
            if (filter.accept(value) != (s.back() == '+'))
                wrong += s + " ";
        }
    }
    return wrong;
}

}  // namespace

TEST(AnalyzeRequestFilter, RequestsAreChangesToARequestValue) {
    const struct {
        const char* what;
        std::vector<std::string> steps;
    } cases[] = {
        {"alternating presses each count, a value sent again does not",
         {"a", "b", "1+", "1-", "2+", "2-", "1+", "b", "2+"}},
        {"0 asks for nothing and makes the next request value count", {"a", "b", "1+", "0-", "1+", "0-", "0-", "2+"}},
        {"a value restored before the first block is taken without a request", {"a", "2-", "b", "2-", "1+"}},
        {"the same after a reactivation, with a value changed while inactive",
         {"a", "b", "1+", "a", "2-", "b", "2-", "1+"}},
        {"values read as the nearest of 0, 1 and 2; NaN is ignored",
         {"a", "b", "0.5-", "1.4+", "1.6+", "7-", "-3-", "0.7+", "nan-", "1-", "2.4+"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replay(c.steps), "") << c.what;
}
