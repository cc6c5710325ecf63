#pragma once
// Saving a file so that a failure never costs the copy already on disk: project files and every
// figure export (PNG, PDF, SVG and the other image formats) are written here.
#include <string>
#include <string_view>

namespace vx::io {

// Replaces the file at `path` by `bytes` in one step: the bytes go to a new file in the same
// folder, are flushed to the disk, and that file is renamed over `path`. Any failure (a full
// disk, a missing folder, no permission) removes the new file, leaves a file already at `path`
// as it was and throws vx::Error "<cause in Portuguese>: '<path>'". An existing file keeps its
// permission bits. A symbolic link is followed and the file it points to is replaced. A device
// or a FIFO at the end of the path cannot be replaced: it is written directly (a FIFO with no
// reader fails at once instead of waiting for one).
void write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace vx::io
