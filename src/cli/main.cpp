// vornelux-cli: the same analyses as the window, for whole folders of recordings. It starts
// without the toolkit; a run that needs the window (a figure, a project) is handed, arguments
// and streams as they are, to vornelux-cli-window beside it.
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/window.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The folder of this program's file.
std::string own_folder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return ".";
    path.resize(static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The allocator keeps what a file's analysis freed for the next file instead of handing it back
// to the system after each one. By default glibc returns the top of a heap once 128 KiB of it
// are free, maps blocks of 128 KiB and more on their own, and grows a heap 128 KiB at a time,
// so that every file of a run paid for the same pages again: several brk calls and page faults
// a file on one thread, and on many an madvise or mprotect of a thread's heap per file, each
// madvise interrupting every core the program runs on (a quarter of the CPU time of a Raman run
// over 1,000 spectra was the kernel's). Blocks up to 32 MiB now come from the heaps, a heap is
// trimmed only past 256 MiB and grows by 1 MiB at least.
void keep_freed_memory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 1 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    keep_freed_memory();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (vx::cli::needs_window(args)) {
        const std::string windowed = own_folder() + "/vornelux-cli-window";
        std::vector<char*> argv2(argv, argv + argc + 1);
        argv2[0] = const_cast<char*>(windowed.c_str());
        execv(windowed.c_str(), argv2.data());
        std::cerr << "vornelux-cli: não foi possível iniciar " << windowed << " ("
                  << std::strerror(errno) << "), necessário para figuras e projetos\n";
        return 2;
    }
    const int code = vx::cli::run(args, std::cout, std::cerr);
    // Everything is written: the process ends here, without stopping the pool's threads one by
    // one and taking down every structure of the run (a millisecond or two of a run that may
    // have lasted a few tens). A sanitizer build still looks for leaks first.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    _exit(code);
}
