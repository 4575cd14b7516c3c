/*
 * Measures the terminal behind stderr and fits the progress line into it, working out the layout
 * afresh on every draw so that a resized window is picked up.
 */
#include "Progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tuvo {
namespace cli {

int terminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    const char* columns = std::getenv("COLUMNS");
    const int n = columns != nullptr ? std::atoi(columns) : 0;
    return n > 0 ? n : 80;
}

void drawProgress(int percent, const std::string& after) {
    const int columns = terminalColumns() - 1;
    const int rest = static_cast<int>(after.size());
    // At 80 columns with 11 characters of `after`, 79 - 7 - 11 leaves 61, capped to 60; 42% then
    // fills 42 * 60 / 100 = 25 cells.
    const int bar = std::min(columns - 7 - rest, 60);  // 7: "[", "] ", "100%"
    if (bar >= 4) {
        const int filled = percent * bar / 100;
        std::fprintf(stderr, "\r[%s%*s] %3d%%%s", std::string(filled, '#').c_str(), bar - filled, "", percent,
                     after.c_str());
    } else {
        std::fprintf(stderr, "\r%3d%%%s", percent, 4 + rest <= columns ? after.c_str() : "");
    }
}

}  // namespace cli
}  // namespace tuvo
