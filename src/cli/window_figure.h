#pragma once
// The figure the window draws for a file, drawn by a window that is never shown: the same
// panel settings, the same action, the same drawing code, written to a file.
#include <memory>
#include <string>

#include "cli/options.h"
#include "cli/window.h"

namespace vx::cli {

class WindowFigure {
  public:
    // Needs a QApplication on this thread (the command line starts one when --figure is given).
    WindowFigure();
    ~WindowFigure();
    WindowFigure(const WindowFigure&) = delete;
    WindowFigure& operator=(const WindowFigure&) = delete;

    // Sets the panel from the options, runs the command's action on `files` and writes the
    // figure to `out` (.png, .pdf, .svg, …). Throws vx::Error with the window's own message when
    // the action fails or the file cannot be written.
    void draw(const std::string& command, const std::vector<std::string>& files, const Options& o,
              const std::string& out);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The window's parts for the command line (figures and projects), for use_window().
const WindowParts& window_parts();

}  // namespace vx::cli
