#pragma once
// The operating system's reasons for a failed file operation, in the user's language. The C
// library's texts ("No such file or directory") are English whatever the desktop's language is.
#include <string>

namespace vx::io {

// "Arquivo não encontrado", "Permissão negada", "Sem espaço no dispositivo", …; an errno
// without a text of its own is given by its number.
std::string os_cause(int err);

// Throws vx::Error "<cause>: '<path>'".
[[noreturn]] void fail_os(int err, const std::string& path);

}  // namespace vx::io
