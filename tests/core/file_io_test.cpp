// Files on disk at the program's edges: saving atomically (a failure keeps the previous file),
// reading regular files only and only as far as they were when opened, and the operating
// system's reasons in Portuguese with the path.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "base/atomic_file.h"
#include "base/error.h"
#include "base/os_error.h"
#include "core/io/buffer.h"

namespace {

namespace fs = std::filesystem;
using vx::io::write_file_atomically;

// Exercises atomic writes and bounded reads against real files, links, FIFOs and a device. The
// fixture gives each test an empty scratch directory and removes it afterwards. Tests trigger a
// failure through error_of, which turns the thrown error into text, then check the old bytes with
// slurp and count directory entries to catch leftover temporaries. That count includes links and
// FIFOs, so each expected number depends on what the test has created so far.
class FileIo : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directories.
        dir = fs::temp_directory_path() / ("vx_file_io_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    static std::string slurp(const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    // The temporary stream closes at the end of the statement, so the bytes are on file before the
    // caller goes on.
    static void put(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Nothing but the named files: no temporary file is left behind.
    size_t entries() const { return size_t(std::distance(fs::directory_iterator(dir), {})); }
    // An empty result means nothing was thrown; an exception of a type other than vx::Error
    // escapes and fails the test.
    static std::string error_of(const std::function<void()>& f) {
        try {
            f();
        } catch (const vx::Error& e) {
            return e.what();
        }
        return "";
    }
    fs::path dir;
};

TEST_F(FileIo, AtomicWriteReplacesTheFileKeepingItsModeAndLinks) {
    const std::string p = path("a.vnx");
    write_file_atomically(p, "first");
    EXPECT_EQ(slurp(p), "first");
    ::chmod(p.c_str(), 0640);
    write_file_atomically(p, std::string(100000, 'x'));
    EXPECT_EQ(slurp(p), std::string(100000, 'x'));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode, leaving the permissions set between the two
    // writes.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Through a link: the file it points to is replaced and the link stays a link.
    const std::string link = path("link.vnx");
    // The target is relative, so it resolves against the link's own directory, not the working
    // directory.
    fs::create_symlink("a.vnx", link);
    write_file_atomically(link, "through the link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(p), "through the link");
    write_file_atomically(p, "");
    EXPECT_EQ(slurp(p), "");
    // a.vnx and its link. The count also shows that the emptied file still exists, since slurp
    // returns "" for a missing file too.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(FileIo, AFailedWriteKeepsThePreviousFileAndSaysWhy) {
    const std::string p = path("fig.pdf");
    put(p, "previous good file");
    // A file-size limit makes the write fail midway, as a full disk does.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ kills the process; ignored, it lets the write fail with EFBIG instead.
    // This must come before the limit is lowered.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit drops, so the process may raise it again. The 1,048,576-byte write below
    // cannot fit in 4096 bytes.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string why = error_of([&] { write_file_atomically(p, std::string(1 << 20, 'z')); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(why, "Arquivo grande demais: '" + p + "'");
    EXPECT_EQ(slurp(p), "previous good file");
    EXPECT_EQ(entries(), 1u);

    struct Case {
        std::string target, expected_cause;
    };
    const std::string full = path("full.pdf");
    // On Linux /dev/full opens normally and fails writes with ENOSPC, which gives a full disk
    // without filling one.
    fs::create_symlink("/dev/full", full);
    const Case cases[] = {
        {full, "Sem espaço no dispositivo"},
        {path("no folder/x.png"), "Arquivo não encontrado"},
        {dir.string(), "É uma pasta, não um arquivo"},
        {p + "/x.png", "Parte do caminho não é uma pasta"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { write_file_atomically(c.target, "bytes"); }),
                  c.expected_cause + ": '" + c.target + "'");
    EXPECT_EQ(slurp(p), "previous good file");
    // fig.pdf and the full.pdf link; none of the four failures added an entry.
    EXPECT_EQ(entries(), 2u);
}

TEST_F(FileIo, FifosAreRefusedAtOnceBothWays) {
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody on the other side: neither open may wait for a partner.
    EXPECT_EQ(error_of([&] { (void)vx::io::read_file(fifo); }),
              "É um pipe (FIFO), não um arquivo de dados: '" + fifo + "'");
    EXPECT_NE(error_of([&] { vx::io::check_regular_file(fifo); }), "");
    // ENXIO is what a non-blocking open for writing reports when a FIFO has no reader.
    EXPECT_EQ(error_of([&] { write_file_atomically(fifo, "x"); }),
              vx::io::os_cause(ENXIO) + ": '" + fifo + "'");
}

TEST_F(FileIo, AGrowingFileIsReadOnlyAsFarAsItWasWhenOpened) {
    const std::string p = path("growing.txt");
    put(p, std::string(1 << 20, '1'));
    std::atomic<bool> stop{false};
    // Appends 64 KiB blocks of '2' throughout the read, so original bytes and later ones can be
    // told apart.
    std::thread writer([&] {
        std::ofstream f(p, std::ios::binary | std::ios::app);
        const std::string block(1 << 16, '2');
        while (!stop) f.write(block.data(), std::streamsize(block.size())).flush();
    });
    vx::io::Buffer b = vx::io::read_file(p);
    // Measured after the read while the file can only grow, so it is an upper bound on the size at
    // opening.
    const auto size_after = fs::file_size(p);
    // The writer loops until this is set, so joining first would never return.
    stop = true;
    writer.join();
    EXPECT_GE(b.size, size_t(1) << 20);
    EXPECT_LE(b.size, size_after);
    EXPECT_EQ(b.view().substr(0, 1 << 20), std::string(1 << 20, '1'));
}

TEST(OsCauses, ArePortugueseForTheCommonFailures) {
    // EACCES and EPERM share one text, and a code without its own text falls back to a general one
    // that carries the number.
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "Arquivo não encontrado"},
        {EACCES, "Permissão negada"},
        {EPERM, "Permissão negada"},
        {ENOSPC, "Sem espaço no dispositivo"},
        {ENOMEM, "Memória insuficiente"},
        {EROFS, "Sistema de arquivos somente para leitura"},
        {EISDIR, "É uma pasta, não um arquivo"},
        {99999, "Erro do sistema operacional (código 99999)"},
    };
    for (auto [err, text] : cases) EXPECT_EQ(vx::io::os_cause(err), text) << err;
}

}  // namespace
