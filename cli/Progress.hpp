// The progress line on stderr, for a terminal: "[####    ]  42%" and what
// follows it, redrawn in place within the terminal's width.
#pragma once

#include <string>

namespace tuvo {
namespace cli {

// Columns of the terminal on stderr, else $COLUMNS, else 80.
int terminalColumns();

// Draws the bar at `percent` with `after` (" 3/12 files") behind it, one
// column short of the width so the cursor never wraps; narrower, the bar goes
// first, then `after`. No newline, no flush.
void drawProgress(int percent, const std::string& after);

}  // namespace cli
}  // namespace tuvo
