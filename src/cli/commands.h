#pragma once
// vornelux-cli: the window's analyses over files, without a window.
#include <ostream>
#include <string>
#include <vector>

namespace vx::cli {

// Runs one command line (the arguments after the program name). Results go to `out` (or to
// the file of --output), messages and progress to `err`. Returns 0 when every file succeeded,
// 1 when any failed (its row says why), 2 for a command line that cannot run.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vx::cli
