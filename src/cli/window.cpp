/*
 * Keeps the process-wide pointer to the window's functions, decides from raw arguments whether a
 * run needs them, and builds figure paths. The pointer is stored without ownership, so its target
 * must outlive every use.
 */
#include "cli/window.h"

#include <algorithm>
#include <atomic>

namespace vx::cli {

namespace {
std::atomic<const WindowParts*> g_window{nullptr};
}

void use_window(const WindowParts* parts) {
    g_window.store(parts);
}

const WindowParts* window() {
    return g_window.load();
}

bool needs_window(const std::vector<std::string>& args) {
    if (!args.empty() && args.front() == "run") return true;
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a.rfind("--figure", 0) == 0; });
}

std::string figure_path(const std::string& pattern, const std::string& file) {
    const size_t slash = file.find_last_of('/');
    std::string stem = slash == std::string::npos ? file : file.substr(slash + 1);
    // Only the last extension goes: data/a.b.csv gives the stem a.b.
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos) stem.resize(dot);
    std::string p = pattern;
    for (size_t at; (at = p.find("{stem}")) != std::string::npos;) p.replace(at, 6, stem);
    return p;
}

}  // namespace vx::cli
