#include "core/io/text_reader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/error.h"
#include "core/io/text_internal.h"
#include "numeric/parallel.h"

namespace vx::io {
namespace text {

// Large buffers are read or filled once, front to back, in a process that may be fresh: huge
// pages spare most of the page faults.
void _advise_huge_pages(void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t HUGE = uintptr_t{2} << 20;
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + HUGE - 1) & ~(HUGE - 1);
    const uintptr_t b = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(HUGE - 1);
    if (b > a) ::madvise(reinterpret_cast<void*>(a), b - a, MADV_HUGEPAGE);  // a hint only
#else
    (void)p;
    (void)bytes;
#endif
}

}  // namespace text

using namespace text;

namespace {

// Splits [begin, end) into about `parts` stretches of whole lines (a CR LF pair is never cut).
std::vector<char*> _line_splits(char* begin, char* end, size_t parts) {
    std::vector<char*> cuts{begin};
    const size_t n = static_cast<size_t>(end - begin);
    for (size_t i = 1; i < parts; ++i) {
        char* p = std::max(begin + n * i / parts, cuts.back());
        while (p < end && *p != '\n' && *p != '\r') ++p;
        if (p < end && *p == '\r') ++p;
        if (p < end && *p == '\n') ++p;
        if (p > cuts.back() && p < end) cuts.push_back(p);
    }
    cuts.push_back(end);
    return cuts;
}

}  // namespace

DataTable parse_text(Buffer&& bytes, unsigned parts_wanted, Progress* progress) {
    bool little = false;
    if (_utf16_order(bytes.data.get(), bytes.size, little))
        bytes = _utf16_to_utf8(bytes.data.get(), bytes.size, little);
    size_t n = bytes.size;
    char* begin = bytes.data.get();
    if (n > 0 && _has_non_ascii_parallel(begin, n)) n = _clean_utf8(begin, n);
    char* const end = begin + n;
    const TextMarks decision = _decide(begin, end);

    // Large files are parsed in stretches of whole lines on several threads, a few stretches a
    // thread, so that a thread held up elsewhere delays the read by one stretch at most, and a
    // cancellation is seen within one. Each line is read on its own, and the stretches are put
    // back together in file order, so the table is the same as a single pass would give.
    constexpr size_t MIN_CHUNK = size_t{1} << 20, LARGE = size_t{8} << 20;
    const size_t threads = static_cast<size_t>(numeric::parallel_workers()) + 1;
    const size_t parts =
        parts_wanted
            ? parts_wanted
            : std::clamp<size_t>(n / MIN_CHUNK, 1, std::max(4 * threads, n / (4 * MIN_CHUNK)));
    std::vector<char*> cuts = _line_splits(begin, end, parts);
    std::vector<Chunk> chunks;
    chunks.reserve(cuts.size() - 1);
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
        chunks.push_back({cuts[i], cuts[i + 1], ValueStore(n >= LARGE), {}});
    std::atomic<size_t> parsed{0};
    numeric::parallel_for(chunks.size(), [&](size_t i) {
        check_cancel(progress);
        if (decision.comma_decimal)
            _parse_lines<true>(begin, end, chunks[i]);
        else
            _parse_lines<false>(begin, end, chunks[i]);
        if (progress) {
            const size_t done = parsed += static_cast<size_t>(chunks[i].to - chunks[i].from);
            report(progress, static_cast<long long>(done >> 20), static_cast<long long>(n >> 20),
                   "MB");
        }
    });
    check_cancel(progress);

    DataTable table;
    ReadReport& report = table.report;
    report.from_text = true;
    report.separator = decision.separator;
    report.decimal = decision.decimal;
    std::vector<Run*> runs;
    for (Chunk& c : chunks) {
        report.text_lines += c.comments;
        report.other_width += c.overwide;
        for (Run& r : c.runs) runs.push_back(&r);
    }
    const Block block = _choose(runs, report);
    table.headers = _headers(runs, block.width);
    if (block.width == 1 && !table.headers.empty())
        table.headers.insert(table.headers.begin(), "índice da amostra");
    else if (block.width == 1)
        table.headers = {"índice da amostra", ""};

    // Without values kept in the text, it is no longer needed: free it before the columns are
    // allocated.
    const bool values_in_text =
        std::any_of(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.write; });
    if (!values_in_text) {
        bytes.data.reset();
        bytes.size = 0;
    }

    const size_t width = block.width, n_cols = width == 1 ? 2 : width;
    table.columns.reserve(n_cols);
    for (size_t j = 0; j < n_cols; ++j) {
        table.columns.emplace_back(static_cast<Eigen::Index>(block.rows));
        if (block.rows * sizeof(double) >= (size_t{4} << 20))
            _advise_huge_pages(table.columns.back().data(), block.rows * sizeof(double));
    }
    std::vector<size_t> first_row(chunks.size(), 0);
    for (size_t i = 1; i < chunks.size(); ++i) {
        first_row[i] = first_row[i - 1];
        for (const Run& r : chunks[i - 1].runs)
            if (r.keep) first_row[i] += r.count;
    }
    numeric::parallel_for(chunks.size(), [&](size_t i) {
        Chunk& c = chunks[i];
        size_t row = first_row[i];
        Array* const out = table.columns.data() + (n_cols - width);  // past the index column
        for (const Run& r : c.runs) {
            if (!r.keep) continue;
            if (r.values) {
                _gather(r.values, r.count, width, out, row);
            } else {
                size_t at = r.at;
                for (size_t k = 0; k < r.count; ++k)
                    for (size_t j = 0; j < width; ++j)
                        out[j][static_cast<Eigen::Index>(row + k)] = c.store.at(at++);
                c.store.release_before(at);
            }
            row += r.count;
        }
        c.store = ValueStore();
    });
    bytes.data.reset();
    bytes.size = 0;
    if (width == 1)
        for (Eigen::Index i = 0; i < table.columns[0].size(); ++i)
            table.columns[0][i] = static_cast<double>(i);
    name_columns(table);
    return table;
}

Buffer read_text_file(const std::string& path, Progress* progress) {
    constexpr size_t PIECE = size_t{1} << 20;
    check_cancel(progress);
    check_regular_file(path);  // the operating system's message for a missing or odd file
    struct Fd {
        int fd;
        ~Fd() {
            if (fd >= 0) ::close(fd);
        }
    } f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};  // as read_file
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) < 4 * PIECE)
        return read_file(path);
    // A large file is read in pieces on the pool's threads, so that copying it from the page
    // cache and faulting in its buffer are shared out too.
    const size_t size = static_cast<size_t>(st.st_size);
    Buffer b;
    b.data = std::make_unique_for_overwrite<char[]>(size + 1);
    _advise_huge_pages(b.data.get(), size);
    const size_t pieces = (size + PIECE - 1) / PIECE;
    std::vector<char> complete(pieces, 0);
    numeric::parallel_for(pieces, [&](size_t i) {
        check_cancel(progress);
        size_t at = i * PIECE;
        const size_t stop = std::min(size, at + PIECE);
        while (at < stop) {
            const ssize_t n = ::pread(f.fd, b.data.get() + at, stop - at, static_cast<off_t>(at));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            at += static_cast<size_t>(n);
        }
        complete[i] = 1;
    });
    // A file that shrank or failed under us: the plain reader keeps what is there and reports
    // the failure in its own words. One that grew is read whole there too.
    char probe;
    if (std::find(complete.begin(), complete.end(), 0) != complete.end() ||
        ::pread(f.fd, &probe, 1, static_cast<off_t>(size)) != 0)
        return read_file(path);
    b.size = size;
    return b;
}

DataTable parse_text(std::string_view bytes, unsigned parts, Progress* progress) {
    return parse_text(Buffer::copy_of(bytes), parts, progress);
}

// ---- what the user is told ------------------------------------------------------------------

namespace {

std::string _count(size_t n, const char* one, const char* many) {
    return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

std::string read_summary(const DataTable& table) {
    const ReadReport& r = table.report;
    std::vector<std::string> parts;
    parts.push_back(_count(static_cast<size_t>(table.n_rows()), "linha lida", "linhas lidas"));
    if (r.index_as_x) parts.back() += " (uma coluna: X é o índice da amostra)";
    if (r.text_lines)
        parts.push_back(_count(
            r.text_lines,
            r.from_text ? "linha de texto ignorada" : "linha incompleta ou com texto ignorada",
            r.from_text ? "linhas de texto ignoradas"
                        : "linhas incompletas ou com texto ignoradas"));
    if (r.other_width)
        parts.push_back(_count(r.other_width, "linha com outro número de valores ignorada",
                               "linhas com outro número de valores ignoradas"));
    if (r.outside_block)
        parts.push_back(_count(r.outside_block, "linha de cabeçalho ou rodapé ignorada",
                               "linhas de cabeçalho ou rodapé ignoradas"));
    if (r.separator || r.decimal) {
        auto sep = [](char c) {
            return c == '\t'  ? "tabulação"
                   : c == ';' ? "ponto e vírgula"
                   : c == ',' ? "vírgula"
                              : "espaço";
        };
        std::string s;
        if (r.separator) s = fmt::format("separador: {}", sep(r.separator));
        if (r.decimal)
            s += fmt::format("{}decimal: {}", s.empty() ? "" : ", ",
                             r.decimal == ',' ? "vírgula" : "ponto");
        parts.push_back(s);
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

}  // namespace vx::io
