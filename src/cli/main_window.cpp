// vornelux-cli-window: vornelux-cli with the window linked in, for the runs that draw its
// figures or read its projects (vornelux-cli hands them here). The toolkit runs offscreen: no
// display is needed, and none is opened.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/window_figure.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    vx::cli::use_window(&vx::cli::window_parts());
    return vx::cli::run(args, std::cout, std::cerr);
}
