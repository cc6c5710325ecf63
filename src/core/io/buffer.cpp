#include "core/io/buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "base/error.h"
#include "base/os_error.h"

namespace vx::io {
namespace {

// A file that grows while it is read (a log of a running acquisition) is read up to the size it
// had when it was opened, plus this much: a fast writer can never keep the reader going.
constexpr size_t READ_SLACK = 64 * 1024;

// A directory opens fine and a FIFO or a device may never end: only regular files are data.
void _check_stat(const struct stat& st, const std::string& path) {
    if (S_ISDIR(st.st_mode)) fail_os(EISDIR, path);
    if (S_ISFIFO(st.st_mode))
        throw Error(fmt::format("É um pipe (FIFO), não um arquivo de dados: '{}'", path));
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

size_t regular_file_size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) fail_os(errno, path);
    _check_stat(st, path);
    return static_cast<size_t>(st.st_size);
}

void check_regular_file(const std::string& path) {
    (void)regular_file_size(path);
    if (::access(path.c_str(), R_OK) != 0) fail_os(errno, path);
}

void read_file(const std::string& path, Buffer& into, size_t& capacity) {
    // Non-blocking, so that opening a FIFO with no writer returns at once; the type check
    // below then refuses it. A regular file reads the same either way.
    Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) fail_os(errno, path);
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) fail_os(errno, path);
    _check_stat(st, path);

    into.size = 0;
    const size_t cap = static_cast<size_t>(st.st_size) + READ_SLACK;
    if (capacity < cap + 1) {
        try {
            into.data.reset();
            capacity = 0;
            into.data = std::make_unique_for_overwrite<char[]>(cap + 1);
            capacity = cap + 1;
        } catch (const std::bad_alloc&) {
            fail_os(ENOMEM, path);
        }
    }
    // The file may shrink or grow while we read it; keep what is there up to the bound. A read
    // that stops short once the size seen at open is in hand has met the end: no second read
    // is needed to see it.
    const auto opened = static_cast<size_t>(st.st_size);
    while (into.size < cap) {
        const size_t asked = cap - into.size;
        ssize_t n = ::read(f.fd, into.data.get() + into.size, asked);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_os(errno, path);
        if (n == 0) break;
        into.size += static_cast<size_t>(n);
        if (into.size >= opened && static_cast<size_t>(n) < asked) break;
    }
}

Buffer read_file(const std::string& path) {
    Buffer b;
    size_t capacity = 0;
    read_file(path, b, capacity);
    return b;
}

}  // namespace vx::io
