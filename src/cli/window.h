#pragma once
// What the command line takes from the window: its figures and its project reader. They come
// with the toolkit, which most runs do not need and which costs a process most of its start:
// vornelux-cli starts without it and hands a run that needs them to vornelux-cli-window, the
// same program with the window linked in.
#include <memory>
#include <string>
#include <vector>

#include "cli/options.h"

namespace vx::cli {

// The window's figure of a command's files, drawn by one window that is never shown.
class Figures {
  public:
    virtual ~Figures() = default;
    // Sets the panel from the options, runs the command's action on `files` and writes the
    // figure to `out` (.png, .pdf, .svg, …). Throws vx::Error with the window's own message when
    // the action fails or the file cannot be written.
    virtual void draw(const std::string& command, const std::vector<std::string>& files,
                      const Options& o, const std::string& out) = 0;
};

struct WindowParts {
    // A hidden window for figures; needs the toolkit running on this thread.
    std::unique_ptr<Figures> (*figures)();
    // The analysis settings a saved project holds, read by the window's own project reader:
    // the fit, the normalisation and the smoothing, as --model, --norm and --smooth values
    // (options already in `o` win). Throws vx::Error with the reader's message.
    void (*apply_project_settings)(const std::string& project, Options& o);
};

// Set by a program that links the window in; null in one that does not.
void use_window(const WindowParts* parts);
const WindowParts* window();

// Whether a run of these arguments (after the program name) needs the window: a project, or
// a figure.
bool needs_window(const std::vector<std::string>& args);

// The figure path for a file: the pattern with {stem} replaced by the file's name without its
// last extension.
std::string figure_path(const std::string& pattern, const std::string& file);

}  // namespace vx::cli
