#include "core/io/buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "core/error.h"

namespace vx::io {
namespace {

[[noreturn]] void _fail_errno(int err, const std::string& path) {
    throw Error(fmt::format("{}: '{}'", std::generic_category().message(err), path));
}

// A directory opens fine and a FIFO or a device may never end: only regular files are data.
void _check_stat(const struct stat& st, const std::string& path) {
    if (S_ISDIR(st.st_mode)) _fail_errno(EISDIR, path);
    if (!S_ISREG(st.st_mode)) throw Error(fmt::format("Não é um arquivo comum: '{}'", path));
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

Buffer Buffer::copy_of(std::string_view bytes) {
    Buffer b;
    b.data = std::make_unique_for_overwrite<char[]>(bytes.size() + 1);
    if (!bytes.empty()) std::memcpy(b.data.get(), bytes.data(), bytes.size());
    b.size = bytes.size();
    return b;
}

void check_regular_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) _fail_errno(errno, path);
    _check_stat(st, path);
    if (::access(path.c_str(), R_OK) != 0) _fail_errno(errno, path);
}

Buffer read_file(const std::string& path) {
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (f.fd < 0) _fail_errno(errno, path);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) _fail_errno(errno, path);
    _check_stat(st, path);

    Buffer b;
    size_t cap = static_cast<size_t>(st.st_size);
    b.data = std::make_unique_for_overwrite<char[]>(cap + 1);
    // The file may change size while we read it; keep what is there.
    while (true) {
        if (b.size == cap) {
            char probe;
            ssize_t n = ::read(f.fd, &probe, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) _fail_errno(errno, path);
            if (n == 0) break;
            cap = cap * 2 + 4096;
            auto bigger = std::make_unique_for_overwrite<char[]>(cap + 1);
            std::memcpy(bigger.get(), b.data.get(), b.size);
            b.data = std::move(bigger);
            b.data[b.size++] = probe;
            continue;
        }
        ssize_t n = ::read(f.fd, b.data.get() + b.size, cap - b.size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) _fail_errno(errno, path);
        if (n == 0) break;
        b.size += static_cast<size_t>(n);
    }
    return b;
}

}  // namespace vx::io
