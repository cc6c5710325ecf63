#pragma once
// The figure the window draws for a file, drawn by a window that is never shown: the same
// panel settings, the same action, the same drawing code, written to a file.
#include <memory>
#include <string>

#include "cli/options.h"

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

// The analysis settings a saved project holds, read by the window's own project reader into a
// panel that is never shown: the fit, the normalisation and the smoothing, as --model, --norm
// and --smooth values (options already in `o` win). Throws vx::Error with the reader's message.
void apply_project_settings(const std::string& project, Options& o);

// The figure path for a file: the pattern with {stem} replaced by the file's name without its
// extension.
std::string figure_path(const std::string& pattern, const std::string& file);

}  // namespace vx::cli
