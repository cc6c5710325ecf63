// vornelux-cli: the same analyses as the window, for whole folders of recordings.
#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Figures need the toolkit's fonts, drawn offscreen: no display is needed, and none is
    // opened; a project is read by the window's own reader. Otherwise the toolkit is not started.
    std::unique_ptr<QApplication> app;
    if ((!args.empty() && args.front() == "run") ||
        std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return a.rfind("--figure", 0) == 0; })) {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = std::make_unique<QApplication>(argc, argv);
    }
    return vx::cli::run(args, std::cout, std::cerr);
}
