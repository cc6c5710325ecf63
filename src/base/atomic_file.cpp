#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

#include <fmt/format.h>

#include "base/error.h"
#include "base/os_error.h"

namespace vx::io {
namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // close() is where some file systems (NFS, FUSE) report a failed write.
    int release() {
        int r = ::close(fd);
        fd = -1;
        return r;
    }
};

std::string _dir_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Follows symbolic links at the end of the path (not in its folders, which the kernel resolves
// itself) up to the file that is to be replaced, which may not exist yet.
std::string _final_target(const std::string& path) {
    std::string cur = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return cur;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(cur.c_str(), buf, sizeof buf - 1);
        if (n < 0) fail_os(errno, path);
        std::string link(buf, static_cast<size_t>(n));
        cur = !link.empty() && link[0] == '/' ? link : _dir_of(cur) + "/" + link;
    }
    fail_os(ELOOP, path);
}

void _write_all(int fd, std::string_view bytes, const std::string& path) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_os(errno, path);
        if (n == 0) fail_os(EIO, path);
        p += n;
        left -= static_cast<size_t>(n);
    }
}

// Devices and FIFOs are written in place; a FIFO is opened without waiting for a reader.
void _write_in_place(const std::string& target, std::string_view bytes, const std::string& path) {
    Fd f{::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (f.fd < 0) fail_os(errno, path);
    int flags = ::fcntl(f.fd, F_GETFL);
    if (flags >= 0) ::fcntl(f.fd, F_SETFL, flags & ~O_NONBLOCK);
    _write_all(f.fd, bytes, path);
    if (f.release() != 0) fail_os(errno, path);
}

std::string _temporary_name(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() > 200) name.resize(200);  // room for the suffix within NAME_MAX
    auto tick = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return fmt::format("{}.{}.{:x}{:x}{:x}.tmp", dir, name, static_cast<unsigned>(::getpid()),
                       counter.fetch_add(1), tick & 0xffffff);
}

}  // namespace

void write_file_atomically(const std::string& path, std::string_view bytes) {
    if (path.empty()) fail_os(ENOENT, path);
    const std::string target = _final_target(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) fail_os(EISDIR, path);
    if (exists && !S_ISREG(st.st_mode)) return _write_in_place(target, bytes, path);

    std::string tmp;
    Fd f;
    for (int attempt = 0; attempt < 100 && f.fd < 0; ++attempt) {
        tmp = _temporary_name(target);
        // Mode 0666 lets the process's umask decide, as for any new file.
        f.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (f.fd < 0 && errno != EEXIST) fail_os(errno, path);
    }
    if (f.fd < 0) fail_os(EEXIST, path);
    try {
        if (exists) {
            // Keep the old file's permissions (and, where allowed, its owner).
            ::fchmod(f.fd, st.st_mode & 07777);
            if (::fchown(f.fd, st.st_uid, st.st_gid) != 0) {
                // Only a privileged process may give a file away; the bits above still hold.
            }
        }
        _write_all(f.fd, bytes, path);
        if (::fsync(f.fd) != 0) fail_os(errno, path);
        if (f.release() != 0) fail_os(errno, path);
        if (::rename(tmp.c_str(), target.c_str()) != 0) fail_os(errno, path);
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    // Make the rename itself durable; a folder that cannot be synced changes nothing above.
    Fd d{::open(_dir_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (d.fd >= 0) ::fsync(d.fd);
}

}  // namespace vx::io
