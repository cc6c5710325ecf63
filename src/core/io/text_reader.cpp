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
#include "core/io/text_numbers.h"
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

// What the reading of a large file learnt on the way, so that the parse need not look again:
// the line ends of each piece of `piece` bytes (the last piece may be shorter) and whether any
// byte is not ASCII.
struct Scan {
    size_t piece = 0;
    std::vector<size_t> lines;
    bool non_ascii = false;
};

// Line ends in each of `pieces` stretches of [begin, end) cut at begin + n·i/pieces, on the
// pool's threads.
Scan _scan_lines(const char* begin, const char* end, size_t pieces) {
    Scan s;
    const size_t n = static_cast<size_t>(end - begin);
    s.lines.resize(pieces);
    numeric::parallel_for(pieces, [&](size_t i) {
        s.lines[i] = _count_lines(begin + n * i / pieces, begin + n * (i + 1) / pieces, end);
    });
    return s;
}

// The width and the first line of the rows the slots are laid out for, guessed from the lines
// at the start of the text: the first run of eight rows of one width, else the longest run.
// Any guess gives the same table; a good one spares copying it.
Slots _guess_slots(char* begin, char* end, const TextMarks& marks) {
    for (size_t look : {size_t{8} << 10, size_t{128} << 10}) {
        char* cut = begin + std::min(look, static_cast<size_t>(end - begin));
        while (cut < end && !(_cls(*cut) & kNewline)) ++cut;
        Chunk head{begin, cut, 0, ValueStore(), {}};
        if (marks.comma_decimal)
            _parse_lines<true>(begin, end, head, Slots{});
        else
            _parse_lines<false>(begin, end, head, Slots{});
        const Run* best = nullptr;
        for (const Run& r : head.runs) {
            if (r.kind == kText) continue;
            if (!best || r.count > best->count) best = &r;
            if (r.count >= 8) {
                best = &r;
                break;
            }
        }
        if (best && (best->count >= 8 || cut == end || look > (size_t{8} << 10))) {
            Slots s;
            s.width = best->width;
            s.first_line = _count_lines(begin, best->from, end);
            return s;
        }
        if (cut == end) break;
    }
    return {};
}

DataTable _parse(Buffer&& bytes, const Scan* scan, unsigned parts_wanted, Progress* progress) {
    bool little = false;
    if (_utf16_order(bytes.data.get(), bytes.size, little)) {
        bytes = _utf16_to_utf8(bytes.data.get(), bytes.size, little);
        scan = nullptr;
    }
    size_t n = bytes.size;
    char* begin = bytes.data.get();
    if (n > 0 && (scan ? scan->non_ascii : _has_non_ascii_parallel(begin, n))) {
        n = _clean_utf8(begin, n);
        scan = nullptr;
    }
    char* const end = begin + n;
    const TextMarks decision = _decide(begin, end);

    // Large files are parsed in stretches of whole lines on several threads, a few stretches a
    // thread, so that a thread held up elsewhere delays the read by one stretch at most, and a
    // cancellation is seen within one. Each line is read on its own, and the stretches are put
    // back together in file order, so the table is the same as a single pass would give. A
    // stretch starts at the first line after its nominal start.
    constexpr size_t MIN_CHUNK = size_t{1} << 20, LARGE = size_t{8} << 20;
    const size_t threads = static_cast<size_t>(numeric::parallel_workers()) + 1;
    Scan counted;
    size_t pieces, per_chunk = 1;  // nominal pieces with counted lines, and pieces a stretch
    if (scan) {
        pieces = scan->lines.size();
        const size_t parts =
            std::clamp<size_t>(n / MIN_CHUNK, 1, std::max(4 * threads, n / (4 * MIN_CHUNK)));
        per_chunk = std::max<size_t>(1, pieces / parts);
    } else {
        pieces = parts_wanted ? parts_wanted
                              : std::clamp<size_t>(n / MIN_CHUNK, 1,
                                                   std::max(4 * threads, n / (4 * MIN_CHUNK)));
        if (pieces > 1) {
            counted = _scan_lines(begin, end, pieces);
            scan = &counted;
        }
    }
    auto nominal = [&](size_t i) {
        return scan && scan->piece ? begin + std::min(n, i * scan->piece) : begin + n * i / pieces;
    };
    std::vector<Chunk> chunks;
    chunks.reserve(pieces / per_chunk + 1);
    const bool large = n >= LARGE;
    chunks.push_back({begin, end, 0, ValueStore(large), {}});
    size_t lines_before = 0;  // line ends before nominal piece i
    for (size_t i = 0; i < pieces; ++i) {
        if (i > 0 && i % per_chunk == 0) {
            char* const b = nominal(i);
            if (b >= chunks.back().from && b > begin) {
                char* p = b;
                while (p < end && !(_cls(*p) & kNewline)) ++p;
                if (p < end && *p == '\r') ++p;
                if (p < end && *p == '\n') ++p;
                if (p < end && p > chunks.back().from) {
                    chunks.back().to = p;
                    chunks.push_back(
                        {p, end, lines_before + _count_lines(b, p, end), ValueStore(large), {}});
                }
            }
        }
        if (scan) lines_before += scan->lines[i];
    }

    // Slots for the rows of the guessed width, as many as lines (or rows the bytes can hold)
    // from the guessed first line on.
    Slots slots = _guess_slots(begin, end, decision);
    std::vector<Array> slot_columns;
    std::vector<double*> slot_data;
    if (slots.width) {
        size_t line_at = 0;
        const char* from = begin;
        // Byte where the first slot's line starts, for the bound by bytes.
        for (const char* p = begin; p < end && line_at < slots.first_line; ++p) {
            if (*p == '\n' || (*p == '\r' && (p + 1 >= end || p[1] != '\n'))) {
                ++line_at;
                from = p + 1;
            }
        }
        size_t count = static_cast<size_t>(end - from) / (2 * slots.width) + 1;
        if (scan)
            count = std::min(count, lines_before - std::min(lines_before, slots.first_line) + 1);
        slots.count = count;
        slot_columns.reserve(slots.width);
        for (size_t j = 0; j < slots.width; ++j) {
            slot_columns.emplace_back(static_cast<Eigen::Index>(count));
            if (count * sizeof(double) >= (size_t{4} << 20))
                _advise_huge_pages(slot_columns.back().data(), count * sizeof(double));
            slot_data.push_back(slot_columns.back().data());
        }
        slots.columns = slot_data.data();
    }

    std::atomic<size_t> parsed{0};
    numeric::parallel_for(chunks.size(), [&](size_t i) {
        check_cancel(progress);
        if (decision.comma_decimal)
            _parse_lines<true>(begin, end, chunks[i], slots);
        else
            _parse_lines<false>(begin, end, chunks[i], slots);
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
    // The values are all in the slots and the stores: the text is no longer needed.
    bytes.data.reset();
    bytes.size = 0;

    const size_t width = block.width, n_cols = width == 1 ? 2 : width;
    const auto rows = static_cast<Eigen::Index>(block.rows);
    // When the kept rows fill the first slots in order, the slots are the table.
    bool in_place = width == slots.width;
    size_t row = 0;
    for (const Run* r : runs) {
        if (!r->keep || !in_place) continue;
        in_place = r->in_slots && r->at == row;
        row += r->count;
    }
    if (in_place) {
        if (width == 1) table.columns.emplace_back(rows);
        for (Array& c : slot_columns) {
            c.conservativeResize(rows);
            table.columns.push_back(std::move(c));
        }
    } else {
        table.columns.reserve(n_cols);
        for (size_t j = 0; j < n_cols; ++j) {
            table.columns.emplace_back(rows);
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
            size_t at_row = first_row[i];
            Array* const out = table.columns.data() + (n_cols - width);  // past the index column
            for (const Run& r : c.runs) {
                if (!r.keep) continue;
                const auto to_row = static_cast<Eigen::Index>(at_row);
                if (r.in_slots) {
                    for (size_t j = 0; j < width; ++j)
                        std::memcpy(out[j].data() + to_row, slot_data[j] + r.at,
                                    r.count * sizeof(double));
                } else {
                    size_t at = r.at;
                    for (size_t k = 0; k < r.count; ++k)
                        for (size_t j = 0; j < width; ++j)
                            out[j][to_row + static_cast<Eigen::Index>(k)] = c.store.at(at++);
                    c.store.release_before(at);
                }
                at_row += r.count;
            }
            c.store = ValueStore();
        });
    }
    slot_columns.clear();
    if (width == 1)
        for (Eigen::Index i = 0; i < table.columns[0].size(); ++i)
            table.columns[0][i] = static_cast<double>(i);
    name_columns(table);
    return table;
}

}  // namespace

DataTable parse_text(Buffer&& bytes, unsigned parts_wanted, Progress* progress) {
    return _parse(std::move(bytes), nullptr, parts_wanted, progress);
}

namespace {

// Reads a large file in pieces on the pool's threads, so that copying it from the page cache
// and faulting in its buffer are shared out too; each piece's line ends are counted and its
// bytes checked for ASCII while they are at hand. False when the file is small, not a regular
// file, or changed under us: then the plain reader takes it.
bool _read_pieces(const std::string& path, Buffer& b, Scan& scan, Progress* progress) {
    constexpr size_t PIECE = size_t{1} << 20;
    struct Fd {
        int fd;
        ~Fd() {
            if (fd >= 0) ::close(fd);
        }
    } f{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};  // as read_file
    struct stat st {};
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) < 4 * PIECE)
        return false;
    const size_t size = static_cast<size_t>(st.st_size);
    b.data = std::make_unique_for_overwrite<char[]>(size + 1);
    _advise_huge_pages(b.data.get(), size);
    const size_t pieces = (size + PIECE - 1) / PIECE;
    std::vector<char> complete(pieces, 0), high(pieces, 0);
    scan.piece = PIECE;
    scan.lines.assign(pieces, 0);
    numeric::parallel_for(pieces, [&](size_t i) {
        check_cancel(progress);
        const size_t from = i * PIECE, stop = std::min(size, from + PIECE);
        char* const p = b.data.get();
        for (size_t at = from; at < stop;) {
            const ssize_t got = ::pread(f.fd, p + at, stop - at, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            at += static_cast<size_t>(got);
        }
        // A CR at the end of the piece counts as a line end here; the next piece may begin
        // with its LF (mended below).
        scan.lines[i] = _count_lines(p + from, p + stop, p + stop);
        high[i] = _has_non_ascii(p + from, stop - from);
        complete[i] = 1;
    });
    // A file that shrank or failed under us: the plain reader keeps what is there and reports
    // the failure in its own words. One that grew is read whole there too.
    char probe;
    if (std::find(complete.begin(), complete.end(), 0) != complete.end() ||
        ::pread(f.fd, &probe, 1, static_cast<off_t>(size)) != 0)
        return false;
    for (size_t i = 1; i < pieces; ++i)
        if (b.data[i * PIECE - 1] == '\r' && b.data[i * PIECE] == '\n') --scan.lines[i - 1];
    scan.non_ascii = std::find(high.begin(), high.end(), 1) != high.end();
    b.size = size;
    return true;
}

}  // namespace

DataTable read_text(const std::string& path, Progress* progress) {
    check_cancel(progress);
    check_regular_file(path);  // the operating system's message for a missing or odd file
    Buffer b;
    Scan scan;
    if (_read_pieces(path, b, scan, progress)) return _parse(std::move(b), &scan, 0, progress);
    return _parse(read_file(path), nullptr, 0, progress);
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
