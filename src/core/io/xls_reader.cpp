// Legacy .xls (BIFF) workbooks through FreeXL: the first worksheet, cell by cell.
//
// FreeXL trusts the lengths written inside the file, and a damaged workbook can make it read
// outside its buffers (found by fuzzing). A corrupt file must never take the whole workstation
// down, so the library runs in a short-lived child process that sends the cells back through a
// pipe; a child that dies or stalls is reported as a damaged file.
#include <fcntl.h>
#include <freexl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/error.h"
#include "core/io/buffer.h"
#include "core/io/sheet_reader.h"
#include "core/io/sheet_table.h"

namespace vx::io {
namespace {

constexpr int CHILD_TIMEOUT_MS = 30000;

std::string _freexl_reason(int code) {
    switch (code) {
        case FREEXL_INSUFFICIENT_MEMORY:
            return "memória insuficiente";
        case FREEXL_BIFF_OBFUSCATED:
            return "planilha protegida por senha";
        case FREEXL_UNSUPPORTED_CHARSET:
            return "conjunto de caracteres não suportado";
        default:
            return fmt::format("arquivo corrompido ou de outro formato, FreeXL {}", code);
    }
}

std::string _rejected(const std::string& why) {
    return fmt::format("Arquivo não é uma pasta de trabalho .xls válida ({}).", why);
}

struct Handle {
    const void* h = nullptr;
    ~Handle() {
        if (h) freexl_close(h);
    }
};

// The cells of the first worksheet, or the message of the failure.
bool _read_cells(const std::string& path, std::vector<SheetCell>& cells, std::string& pool,
                 std::string& error) {
    Handle x;
    int rc = freexl_open(path.c_str(), &x.h);
    if (rc != FREEXL_OK) return error = _rejected(_freexl_reason(rc)), false;
    unsigned int info = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK &&
        info == FREEXL_BIFF_OBFUSCATED)
        return error = _rejected(_freexl_reason(FREEXL_BIFF_OBFUSCATED)), false;
    unsigned int sheets = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return true;  // no worksheet, no rows
    rc = freexl_select_active_worksheet(x.h, 0);
    if (rc != FREEXL_OK) return error = _rejected(_freexl_reason(rc)), false;
    unsigned int rows = 0;
    unsigned short cols = 0;
    rc = freexl_worksheet_dimensions(x.h, &rows, &cols);
    if (rc != FREEXL_OK) return error = _rejected(_freexl_reason(rc)), false;

    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(x.h, r, c, &v) != FREEXL_OK) continue;
            SheetCell cell{r + 1, static_cast<uint32_t>(c) + 1u, false, 0, 0.0};
            switch (v.type) {
                case FREEXL_CELL_INT:
                    cell.numeric = true;
                    cell.value = v.value.int_value;
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.numeric = v.value.double_value == v.value.double_value;
                    cell.value = v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    if (!v.value.text_value || !*v.value.text_value) continue;
                    cell.numeric = parse_cell_text(v.value.text_value, cell.value);
                    if (needs_text(cell.numeric, v.value.text_value))
                        cell.text = keep_text(v.value.text_value, pool);
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    break;  // dates are no numbers
                default:
                    continue;  // empty
            }
            cells.push_back(cell);
        }
    }
    return true;
}

bool _write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace
}  // namespace vx::io

// Present only in sanitizer builds.
extern "C" void __sanitizer_set_death_callback(void (*)(void)) __attribute__((weak));

namespace vx::io {
namespace {

// Child side: one status byte, then either the cells or the error text.
[[noreturn]] void _child(const std::string& path, int fd) {
    // A sanitizer report in the child is the damaged file's, already turned into an error
    // here; the parent's death hooks (a fuzzer's crash dump) must not run for it.
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    std::vector<SheetCell> cells;
    std::string pool, error;
    bool ok = false;
    try {
        ok = _read_cells(path, cells, pool, error);
    } catch (...) {
        error = _rejected(_freexl_reason(FREEXL_INSUFFICIENT_MEMORY));
    }
    char status = ok ? 1 : 0;
    // The cells: their count, the cells, then the pool of their texts.
    const uint64_t count = cells.size();
    bool sent = _write_all(fd, &status, 1) &&
                (ok ? _write_all(fd, &count, sizeof count) &&
                          _write_all(fd, cells.data(), cells.size() * sizeof(SheetCell)) &&
                          _write_all(fd, pool.data(), pool.size())
                    : _write_all(fd, error.data(), error.size()));
    ::_exit(sent ? 0 : 1);
}

}  // namespace

DataTable read_xls(const std::string& path) {
    check_regular_file(path);  // the operating system's message for a missing or unreadable file

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Error(std::generic_category().message(errno));
    pid_t pid = ::fork();
    if (pid < 0) {
        int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        throw Error(std::generic_category().message(err));
    }
    if (pid == 0) {
        ::close(fds[0]);
        _child(path, fds[1]);
    }
    ::close(fds[1]);

    std::string payload;
    bool timed_out = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(CHILD_TIMEOUT_MS);
    char buf[65536];
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int pr = ::poll(&p, 1, static_cast<int>(left));
        if (pr < 0 && errno == EINTR) continue;
        if (pr <= 0) {
            timed_out = pr == 0;
            if (pr == 0) continue;
            break;
        }
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        payload.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (timed_out) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    bool clean = !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !payload.empty();
    if (!clean) throw Error(_rejected("arquivo corrompido"));
    if (payload[0] == 0) throw Error(payload.substr(1));
    uint64_t count = 0;
    if (payload.size() < 1 + sizeof count) throw Error(_rejected("arquivo corrompido"));
    std::memcpy(&count, payload.data() + 1, sizeof count);
    const size_t at = 1 + sizeof count;
    if (count > (payload.size() - at) / sizeof(SheetCell))
        throw Error(_rejected("arquivo corrompido"));
    std::vector<SheetCell> cells(count);
    if (!cells.empty()) std::memcpy(cells.data(), payload.data() + at, count * sizeof(SheetCell));
    payload.erase(0, at + count * sizeof(SheetCell));  // what remains is the pool of texts
    return table_from_cells(std::move(cells), payload);
}

}  // namespace vx::io
