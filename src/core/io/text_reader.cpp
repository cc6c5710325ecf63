#include "core/io/text_reader.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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

constexpr size_t LARGE = size_t{8} << 20;  // texts whose stores take huge pages

// ---- slots ----------------------------------------------------------------------------------

// The width and the first line of the rows the slots are laid out for, guessed from the lines
// of [begin, end), the start of the text: the first run of eight rows of one width, else the
// longest run. Any guess gives the same table; a good one spares copying it. `first_byte` is
// where that line starts, `row_bytes` the length of those rows.
Slots _guess_slots(const char* begin, const char* end, const TextMarks& marks, size_t& first_byte,
                   double& row_bytes) {
    for (size_t look : {size_t{8} << 10, size_t{128} << 10}) {
        const char* cut = begin + std::min(look, static_cast<size_t>(end - begin));
        while (cut < end && !(_cls(*cut) & kNewline)) ++cut;
        Chunk head{begin, cut, 0, 0, ValueStore(), {}};
        if (marks.comma_decimal)
            _parse_lines<true, false>(begin, end, head, Slots{});
        else
            _parse_lines<false, false>(begin, end, head, Slots{});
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
            s.first_line = _count_lines(begin, begin + best->from, end);
            first_byte = best->from;
            row_bytes =
                static_cast<double>(best->to - best->from) / static_cast<double>(best->count);
            return s;
        }
        if (cut == end) break;
    }
    return {};
}

// The slot columns: as many slots as rows of the guessed width the bytes from the first slot's
// line on can hold (`lines` bounds them further when the text's line ends are counted). Large
// columns take huge pages, which a fresh process faults in many times faster; only the slots
// written are ever faulted in, and the columns shrink to the table when they become it.
// Filled by many threads, each huge page would hold the rows of many stretches, whose threads
// would wait in turn while the first clears it: there the pages the rows are expected to fill
// (by the length of the first rows) are faulted in first, a page an item.
struct SlotColumns {
    Slots slots;
    std::vector<Array> columns;
    std::vector<double*> data;

    void make(size_t bytes_after, double row_bytes, size_t lines = SIZE_MAX) {
        if (!slots.width) return;
        size_t count = _count(bytes_after);
        if (lines != SIZE_MAX)
            count = std::min(count, lines - std::min(lines, slots.first_line) + 1);
        slots.count = count;
        const bool large = count * sizeof(double) >= (size_t{4} << 20);
        columns.reserve(slots.width);
        for (size_t j = 0; j < slots.width; ++j) {
            columns.emplace_back(static_cast<Eigen::Index>(count));
            if (large) _advise_huge_pages(columns.back().data(), count * sizeof(double));
            data.push_back(columns.back().data());
        }
        slots.columns = data.data();
        if (!large || numeric::parallel_workers() == 0 || numeric::in_parallel_loop()) return;
        constexpr size_t HUGE = size_t{2} << 20, PAGE = 4096;
        const double expected = row_bytes > 0 ? static_cast<double>(bytes_after) / row_bytes : 0;
        const size_t bytes = std::min(count, static_cast<size_t>(expected)) * sizeof(double);
        const size_t per_column = (bytes + HUGE - 1) / HUGE;
        numeric::parallel_for(slots.width * per_column, [&](size_t item) {
            char* const column = reinterpret_cast<char*>(data[item / per_column]);
            const size_t from = item % per_column * HUGE, to = std::min(bytes, from + HUGE);
            for (size_t at = from; at < to; at += PAGE) column[at] = 0;
        });
    }

    // The slots in memory the caller keeps for the next text (`scratch`, of `capacity` values,
    // grown when it is too small), from which the table is then copied: a text read after
    // another faults in no fresh pages, and its columns take the table's size.
    void make_in(size_t bytes_after, std::unique_ptr<double[]>& scratch, size_t& capacity) {
        const size_t count = _count(bytes_after), values = count * slots.width;
        if (capacity < values) {
            scratch.reset();
            capacity = 0;
            scratch = std::make_unique_for_overwrite<double[]>(values);
            capacity = values;
        }
        slots.count = count;
        for (size_t j = 0; j < slots.width; ++j) data.push_back(scratch.get() + j * count);
        slots.columns = data.data();
    }

  private:
    // As many slots as rows of the slots' width the bytes from the first slot's line can hold.
    size_t _count(size_t bytes_after) const { return bytes_after / (2 * slots.width) + 1; }
};

// ---- the table ------------------------------------------------------------------------------

// Puts the parsed stretches together: the main block, the header names (from the bytes
// `fetch` gives), then the columns, which are the slot columns themselves when the kept rows
// fill the first slots in order. `text_done` is called once the text is no longer needed.
DataTable _table(std::vector<Chunk>& chunks, SlotColumns& sc, const TextMarks& decision,
                 const Fetch& fetch, const std::function<void()>& text_done) {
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
    table.headers = _headers(runs, block.width, fetch);
    if (block.width == 1 && !table.headers.empty())
        table.headers.insert(table.headers.begin(), "índice da amostra");
    else if (block.width == 1)
        table.headers = {"índice da amostra", ""};
    text_done();  // the values are all in the slots and the stores

    const size_t width = block.width, n_cols = width == 1 ? 2 : width;
    const auto rows = static_cast<Eigen::Index>(block.rows);
    bool in_place = !sc.columns.empty() && width == sc.slots.width;
    size_t row = 0;
    for (const Run* r : runs) {
        if (!r->keep || !in_place) continue;
        in_place = r->in_slots && r->at == row;
        row += r->count;
    }
    if (in_place) {
        if (width == 1) table.columns.emplace_back(rows);
        for (Array& c : sc.columns) {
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
                        std::memcpy(out[j].data() + to_row, sc.data[j] + r.at,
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
    sc.columns.clear();
    if (width == 1)
        for (Eigen::Index i = 0; i < table.columns[0].size(); ++i)
            table.columns[0][i] = static_cast<double>(i);
    name_columns(table);
    return table;
}

void _parse_with(const TextMarks& d, const char* begin, const char* end, Chunk& c,
                 const Slots& slots) {
    if (d.comma_decimal)
        _parse_lines<true, false>(begin, end, c, slots);
    else
        _parse_lines<false, false>(begin, end, c, slots);
}

void _report(Progress* progress, std::atomic<size_t>& parsed, size_t bytes, size_t n) {
    if (!progress) return;
    const size_t done = parsed += bytes;
    report(progress, static_cast<long long>(done >> 20), static_cast<long long>(n >> 20), "MB");
}

// ---- a text in memory -----------------------------------------------------------------------

// A text decided from all its lines (DECIDE_WHOLE bytes at most), read in one pass on the
// calling thread. Only the lines that hold a comma tell how commas read: their clues come
// first, then the parse, which gathers the clues of all other lines on the way. So the
// decision is the one _decide makes, and the table the one a parse in one stretch gives; the
// slots are laid out at the first plain row, where the table usually starts.
DataTable _parse_in_one_pass(const char* begin, const char* end, Progress* progress,
                             const std::function<void()>& text_done) {
    check_cancel(progress);
    const size_t n = static_cast<size_t>(end - begin);
    MarkClues clues;
    const bool commas = std::memchr(begin, ',', n) != nullptr;
    if (commas) clues = _comma_line_clues(begin, end);
    std::vector<Chunk> chunks;
    chunks.push_back({begin, end, 0, 0, ValueStore(), {}});
    SlotColumns sc;
    thread_local std::unique_ptr<double[]> scratch;  // a few bytes per byte of text at most
    thread_local size_t capacity = 0;
    const OpenSlots open = [&](size_t width, size_t line, size_t byte) {
        sc.slots.width = width;
        sc.slots.first_line = line;
        sc.make_in(n - byte, scratch, capacity);
    };
    if (commas && clues.decide().comma_decimal)  // without commas both rules read alike
        _parse_lines<true, true>(begin, end, chunks[0], sc.slots, &open);
    else
        _parse_lines<false, true>(begin, end, chunks[0], sc.slots, &open);
    clues += chunks[0].clues;
    std::atomic<size_t> parsed{0};
    _report(progress, parsed, n, n);
    check_cancel(progress);
    const Fetch fetch = [&](size_t a, size_t b, std::string&) {
        return std::string_view(begin + a, b - a);
    };
    return _table(chunks, sc, clues.decide(), fetch, text_done);
}

// Parses `bytes`, decoded in place first. With `capacity` the bytes are a buffer kept for the
// next text (of `*capacity` bytes, updated when decoding replaces it); else they are freed
// as soon as the values are read.
DataTable _parse(Buffer& bytes, unsigned parts_wanted, Progress* progress,
                 size_t* capacity = nullptr) {
    bool little = false;
    if (_utf16_order(bytes.data.get(), bytes.size, little)) {
        bytes = _utf16_to_utf8(bytes.data.get(), bytes.size, little);
        if (capacity) *capacity = bytes.size + 1;
    }
    size_t n = bytes.size;
    char* const text = bytes.data.get();
    if (n > 0 && _has_non_ascii_parallel(text, n) && !_clean_keeps(text, n, true))
        n = _clean_utf8(text, n);
    const char* const begin = text;
    const char* const end = begin + n;
    const std::function<void()> text_done = [&] {
        if (capacity) return;
        bytes.data.reset();
        bytes.size = 0;
    };
    if (parts_wanted == 0 && n <= DECIDE_WHOLE)
        return _parse_in_one_pass(begin, end, progress, text_done);
    const TextMarks decision = _decide(begin, end);

    // Large texts are parsed in stretches of whole lines on several threads, a few stretches a
    // thread, so that a thread held up elsewhere delays the read by one stretch at most, and a
    // cancellation is seen within one. Each line is read on its own, and the stretches are put
    // back together in file order, so the table is the same as a single pass would give. A
    // stretch starts after the first line end from its nominal start; the line ends before
    // each are counted first, for the slots.
    constexpr size_t MIN_CHUNK = size_t{1} << 20;
    const size_t threads = static_cast<size_t>(numeric::parallel_workers()) + 1;
    const size_t parts =
        parts_wanted
            ? parts_wanted
            : std::clamp<size_t>(n / MIN_CHUNK, 1, std::max(4 * threads, n / (4 * MIN_CHUNK)));
    std::vector<size_t> lines(parts, 0);
    if (parts > 1)
        numeric::parallel_for(parts, [&](size_t i) {
            lines[i] = _count_lines(begin + n * i / parts, begin + n * (i + 1) / parts, end);
        });
    const bool large = n >= LARGE;
    std::vector<Chunk> chunks;
    chunks.reserve(parts);
    chunks.push_back({begin, end, 0, 0, ValueStore(large), {}});
    size_t lines_before = 0;  // line ends before nominal stretch i
    for (size_t i = 0; i < parts; ++i) {
        const char* const b = begin + n * i / parts;
        if (i > 0 && b >= chunks.back().from) {
            const char* p = b;
            while (p < end && !(_cls(*p) & kNewline)) ++p;
            if (p < end && *p == '\r') ++p;
            if (p < end && *p == '\n') ++p;
            if (p < end && p > chunks.back().from) {
                chunks.back().to = p;
                chunks.push_back({p,
                                  end,
                                  static_cast<size_t>(p - begin),
                                  lines_before + _count_lines(b, p, end),
                                  ValueStore(large),
                                  {}});
            }
        }
        lines_before += lines[i];
    }

    SlotColumns sc;
    size_t first_byte = 0;
    double row_bytes = 0;
    sc.slots = _guess_slots(begin, end, decision, first_byte, row_bytes);
    sc.make(n - first_byte, row_bytes, parts > 1 ? lines_before : SIZE_MAX);

    std::atomic<size_t> parsed{0};
    numeric::parallel_for(chunks.size(), [&](size_t i) {
        check_cancel(progress);
        _parse_with(decision, begin, end, chunks[i], sc.slots);
        _report(progress, parsed, static_cast<size_t>(chunks[i].to - chunks[i].from), n);
    });
    check_cancel(progress);
    const Fetch fetch = [&](size_t a, size_t b, std::string&) {
        return std::string_view(begin + a, b - a);
    };
    return _table(chunks, sc, decision, fetch, text_done);
}

// ---- a file read in pieces ------------------------------------------------------------------
// A large file is never held whole: each stretch of it is read into a small buffer, parsed
// there and its rows written to the slots, so that a fresh process faults in the table and a
// few buffers, not the file too. A stretch begins after the first line end from its piece's
// start (as a text in memory is cut) and ends after the first line end from the next piece's
// start, read past the piece as far as needed. Its first line number is the sum of the line
// ends of the stretches before it: each stretch counts its own before parsing, and one that
// finds an earlier count missing (that stretch's thread held up elsewhere) counts it itself.

class File {
  public:
    explicit File(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {
    }  // as read_file
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int fd() const { return fd_; }
    // Reads [at, at + n) into out; false when the file came up short or failed.
    bool read(char* out, size_t at, size_t n) const {
        while (n > 0) {
            const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            out += got;
            at += static_cast<size_t>(got);
            n -= static_cast<size_t>(got);
        }
        return true;
    }

  private:
    int fd_;
};

// A buffer that keeps its bytes as it grows.
struct Bytes {
    std::unique_ptr<char[]> data;
    size_t cap = 0, size = 0;
    void reserve(size_t n) {
        if (n <= cap) return;
        auto bigger = std::make_unique_for_overwrite<char[]>(n);
        if (size) std::memcpy(bigger.get(), data.get(), size);
        data = std::move(bigger);
        cap = n;
    }
};

// Buffers handed from stretch to stretch, so that only about one a thread is ever made.
class Buffers {
  public:
    Bytes take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) return {};
        Bytes b = std::move(free_.back());
        free_.pop_back();
        return b;
    }
    void give(Bytes&& b) {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(b));
    }

  private:
    std::mutex mutex_;
    std::vector<Bytes> free_;
};

struct Stretch {
    size_t base;      // file offset of the buffer's first byte: the piece's start
    size_t from, to;  // the stretch, as offsets into the buffer
};

// Reads piece i of a file of n bytes (pieces of `piece` bytes) and the line that crosses its
// end into b, and finds its stretch. False when the file came up short.
bool _read_stretch(const File& f, size_t n, size_t piece, size_t i, Bytes& b, Stretch& s) {
    constexpr size_t OVERHANG = size_t{4} << 10;
    s.base = i * piece;
    const size_t stop = std::min(n, s.base + piece);  // the next piece's start
    size_t want = std::min(n, stop + OVERHANG) - s.base;
    b.size = 0;
    b.reserve(want + 1);
    if (!f.read(b.data.get(), s.base, want)) return false;
    b.size = want;
    // More bytes when the search for a line end reaches the end of those at hand.
    bool short_read = false;
    auto more = [&](size_t k) {
        if (k < b.size || s.base + b.size >= n || short_read) return k < b.size;
        const size_t grow = std::min(n - s.base, std::max(2 * b.size, k + 1)) - b.size;
        b.reserve(b.size + grow + 1);
        short_read = !f.read(b.data.get() + b.size, s.base + b.size, grow);
        if (!short_read) b.size += grow;
        return k < b.size;
    };
    // The stretch starting from offset k: just past the first line end at or after k.
    auto cut = [&](size_t k) {
        while (more(k) && !(_cls(b.data[k]) & kNewline)) ++k;
        if (!more(k)) return k;
        if (b.data[k] == '\r' && more(k + 1) && b.data[k + 1] == '\n') return k + 2;
        return k + 1;
    };
    s.from = s.to = 0;
    if (i > 0) {  // no line starts in a piece without a line end: its stretch is empty
        const size_t inside = stop - s.base;
        while (s.from < inside && !(_cls(b.data[s.from]) & kNewline)) ++s.from;
        if (s.from == inside) {
            s.from = 0;
            return true;
        }
        s.from = cut(s.from);
    }
    s.to = stop >= n ? n - s.base : cut(stop - s.base);
    if (short_read) return false;
    s.from = std::min(s.from, s.to);
    return true;
}

}  // namespace

DataTable parse_text(Buffer&& bytes, unsigned parts_wanted, Progress* progress) {
    Buffer text = std::move(bytes);
    return _parse(text, parts_wanted, progress);
}

DataTable parse_text(std::string_view bytes, unsigned parts, Progress* progress) {
    return parse_text(Buffer::copy_of(bytes), parts, progress);
}

namespace text {

std::optional<DataTable> _read_in_pieces(const std::string& path, size_t piece,
                                         Progress* progress) {
    const File f(path);
    struct stat st {};
    if (f.fd() < 0 || ::fstat(f.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return std::nullopt;
    const auto n = static_cast<size_t>(st.st_size);
    // The first lines: the guess of the slots, and whether the text needs decoding first.
    std::string head(std::min(n, size_t{128} << 10), '\0');
    if (!f.read(head.data(), 0, head.size())) return std::nullopt;
    bool little;
    if (_utf16_order(head.data(), head.size(), little)) return std::nullopt;
    size_t whole = head.size();  // the head's whole lines (a character may straddle its end)
    while (whole > 0 && !(_cls(head[whole - 1]) & kNewline) && whole + 4 > head.size()) --whole;
    if (!_clean_keeps(head.data(), whole ? whole : head.size(), true)) return std::nullopt;

    const Fetch fetch = [&](size_t a, size_t b, std::string& bytes) {
        bytes.resize(b - a);
        if (!f.read(bytes.data(), a, b - a)) bytes.clear();
        return std::string_view(bytes);
    };
    const TextMarks decision = _decide(n, fetch);
    SlotColumns sc;
    size_t first_byte = 0;
    double row_bytes = 0;
    sc.slots =
        _guess_slots(head.data(), head.data() + head.size(), decision, first_byte, row_bytes);
    sc.make(n - first_byte, row_bytes);

    const size_t pieces = (n + piece - 1) / piece;
    constexpr size_t UNKNOWN = SIZE_MAX;
    constexpr auto WAIT = std::chrono::microseconds(500);
    std::vector<std::atomic<size_t>> lines(pieces);
    for (auto& l : lines) l.store(UNKNOWN, std::memory_order_relaxed);
    std::vector<std::atomic<size_t>> starts(pieces);  // first line numbers, once known
    for (auto& l : starts) l.store(UNKNOWN, std::memory_order_relaxed);
    std::vector<std::atomic<bool>> counting(pieces);  // a thread counts that stretch for another
    std::vector<Chunk> chunks;
    chunks.reserve(pieces);
    for (size_t i = 0; i < pieces; ++i)
        chunks.push_back({nullptr, nullptr, 0, 0, ValueStore(), {}});
    std::atomic<bool> failed{false};
    std::atomic<size_t> parsed{0};
    Buffers buffers;
    auto count = [&](const Bytes& b, const Stretch& s) {
        return _count_lines(b.data.get() + s.from, b.data.get() + s.to, b.data.get() + s.to);
    };
    numeric::parallel_for(pieces, [&](size_t i) {
        check_cancel(progress);
        if (failed.load(std::memory_order_relaxed)) {
            lines[i].store(0, std::memory_order_release);  // nobody waits on it
            return;
        }
        Bytes b = buffers.take();
        Stretch s{};
        // A stretch that cannot be read, or that needs decoding: the file is read whole.
        if (!_read_stretch(f, n, piece, i, b, s) ||
            !_clean_keeps(b.data.get() + s.from, s.to - s.from, s.base + s.from == 0)) {
            failed = true;
            lines[i].store(0, std::memory_order_release);
            return;
        }
        const char* const from = b.data.get() + s.from;
        const char* const to = b.data.get() + s.to;
        lines[i].store(count(b, s), std::memory_order_release);
        // The line number of the stretch's first line: the counts of the stretches before it,
        // back to one whose first line is known. A count still missing is most likely being
        // made now: wait that long, then count it here (one thread does, others wait for it).
        auto count_of = [&](size_t k) {
            size_t v = lines[k].load(std::memory_order_acquire);
            for (auto t0 = std::chrono::steady_clock::now(); v == UNKNOWN;) {
                std::this_thread::yield();
                v = lines[k].load(std::memory_order_acquire);
                if (v != UNKNOWN || std::chrono::steady_clock::now() - t0 < WAIT ||
                    counting[k].exchange(true))
                    continue;
                Bytes other = buffers.take();
                Stretch o{};
                const bool read = _read_stretch(f, n, piece, k, other, o);
                size_t expected = UNKNOWN;
                lines[k].compare_exchange_strong(expected, read ? count(other, o) : 0);
                buffers.give(std::move(other));
                if (!read) failed = true;
                v = lines[k].load(std::memory_order_acquire);
            }
            return v;
        };
        size_t line = 0;
        for (size_t k = i; k-- > 0;) {
            const size_t known = starts[k].load(std::memory_order_acquire);
            line += count_of(k);
            if (known != UNKNOWN) {
                line += known;
                break;
            }
        }
        starts[i].store(line, std::memory_order_release);
        Chunk& c = chunks[i];
        c = Chunk{from, to, s.base + s.from, line, ValueStore(), {}};  // a piece: small blocks
        _parse_with(decision, b.data.get(), b.data.get() + b.size, c, sc.slots);
        c.from = c.to = nullptr;  // the buffer goes to the next stretch
        buffers.give(std::move(b));
        _report(progress, parsed, s.to - s.from, n);
    });
    check_cancel(progress);
    // A file that shrank, failed or grew under us is read whole, as the plain reader reads it.
    char probe;
    if (failed || ::pread(f.fd(), &probe, 1, static_cast<off_t>(n)) != 0) return std::nullopt;
    return _table(chunks, sc, decision, fetch, [] {});
}

}  // namespace text

DataTable read_text(const std::string& path, Progress* progress) {
    check_cancel(progress);
    // The operating system's message for a missing or odd file; an unreadable one fails to open.
    const size_t size = regular_file_size(path);
    if (size >= STREAM_FROM)
        if (auto t = _read_in_pieces(path, STREAM_PIECE, progress)) return std::move(*t);
    if (size <= DECIDE_WHOLE) {
        // Small files, read one after another by the thousand, are read into a buffer each
        // thread keeps (a few hundred KB at most): no allocation, no page faults.
        thread_local Buffer scratch;
        thread_local size_t capacity = 0;
        read_file(path, scratch, capacity);
        return _parse(scratch, 0, progress, &capacity);
    }
    Buffer bytes = read_file(path);
    return _parse(bytes, 0, progress);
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
