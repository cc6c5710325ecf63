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

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "base/error.h"
#include "numeric/parallel.h"

namespace vx::io {
namespace {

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

// ---- UTF-8 clean-up -------------------------------------------------------------------------
// Pure-ASCII files (nearly all instrument exports) skip this pass entirely.

bool _has_non_ascii(const char* p, size_t n) {
    size_t i = 0;
    uint64_t acc = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        acc |= w;
    }
    for (; i < n; ++i) acc |= static_cast<unsigned char>(p[i]);
    return (acc & 0x8080808080808080ULL) != 0;
}

// The same on the pool's threads, a megabyte an item, for large texts.
bool _has_non_ascii_parallel(const char* p, size_t n) {
    constexpr size_t BLOCK = size_t{1} << 20;
    if (n < 2 * BLOCK) return _has_non_ascii(p, n);
    const size_t blocks = (n + BLOCK - 1) / BLOCK;
    std::atomic<bool> found{false};
    numeric::parallel_for(blocks, [&](size_t i) {
        if (found.load(std::memory_order_relaxed)) return;
        const size_t at = i * BLOCK;
        if (_has_non_ascii(p + at, std::min(BLOCK, n - at))) found.store(true);
    });
    return found.load();
}

bool _is_unicode_space(uint32_t cp) {
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Decodes in place and returns the new length. Bytes that do not decode are dropped (maximal
// invalid subparts, so a broken lead byte never swallows the ASCII that follows it). Beyond
// that, three deliberate rewrites keep the ASCII tokenizer exact:
//  - a byte-order mark at the very start is dropped, so a first comment line stays a comment;
//  - U+2212 MINUS SIGN becomes '-', so "−1.5" reads as -1.5 and not as 1.5;
//  - Unicode white space becomes ' ' (it trims and separates as ASCII blanks do).
size_t _clean_utf8(char* s, size_t n) {
    auto u = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    size_t out = 0, i = 0;
    while (i < n) {
        unsigned char c = u(i);
        if (c < 0x80) {
            s[out++] = static_cast<char>(c);
            ++i;
            continue;
        }
        int len;
        unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            ++i;  // stray continuation byte or impossible lead byte
            continue;
        }
        int k = 1;
        for (; k < len && i + k < n; ++k) {
            unsigned char b = u(i + k);
            unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) break;
        }
        if (k < len) {
            i += k;  // drop the incomplete sequence, re-examine the byte that broke it
            continue;
        }
        uint32_t cp = c & (0xFF >> (len + 1));
        for (int j = 1; j < len; ++j) cp = (cp << 6) | (u(i + j) & 0x3F);
        if (cp == 0xFEFF && i == 0) {
            // leading byte-order mark
        } else if (cp == 0x2212) {
            s[out++] = '-';
        } else if (_is_unicode_space(cp)) {
            s[out++] = ' ';
        } else {
            std::memmove(s + out, s + i, static_cast<size_t>(len));
            out += static_cast<size_t>(len);
        }
        i += static_cast<size_t>(len);
    }
    return out;
}

// ---- UTF-16 ----------------------------------------------------------------------------------
// Spreadsheet programs save "Unicode text" as UTF-16 with a byte-order mark. Read byte by byte,
// its NULs would stand between every digit and its decimal comma, so "1,5" would read as the two
// numbers 1 and 5; such files are turned into UTF-8 first. FF and FE never occur in UTF-8, so
// no UTF-8 file is taken for one.

bool _utf16_order(const char* p, size_t n, bool& little) {
    if (n < 2) return false;
    const auto a = static_cast<unsigned char>(p[0]), b = static_cast<unsigned char>(p[1]);
    little = a == 0xFF && b == 0xFE;
    return little || (a == 0xFE && b == 0xFF);
}

// Unpaired surrogates and a final odd byte are dropped, as undecodable UTF-8 is.
Buffer _utf16_to_utf8(const char* p, size_t n, bool little) {
    Buffer out;
    out.data = std::make_unique_for_overwrite<char[]>(n / 2 * 3 + 1);  // 3 bytes per unit at most
    char* o = out.data.get();
    auto unit = [&](size_t i) -> uint32_t {
        const uint32_t a = static_cast<unsigned char>(p[i]),
                       b = static_cast<unsigned char>(p[i + 1]);
        return little ? (a | b << 8) : (a << 8 | b);
    };
    for (size_t i = 2; i + 1 < n; i += 2) {
        uint32_t cp = unit(i);
        if (cp >= 0xDC00 && cp <= 0xDFFF) continue;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 3 >= n) continue;
            const uint32_t lo = unit(i + 2);
            if (lo < 0xDC00 || lo > 0xDFFF) continue;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        }
        if (cp < 0x80) {
            *o++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *o++ = static_cast<char>(0xC0 | cp >> 6);
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = static_cast<char>(0xE0 | cp >> 12);
            *o++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | cp >> 18);
            *o++ = static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out.size = static_cast<size_t>(o - out.data.get());
    return out;
}

// ---- character classes ----------------------------------------------------------------------

enum : uint8_t { kDigit = 1, kBlank = 2, kSep = 4, kNewline = 8 };

struct Classes {
    uint8_t c[256] = {};
    constexpr Classes() {
        for (int d = '0'; d <= '9'; ++d) c[d] = kDigit;
        for (int b : {9, 11, 12, 32, 0x1C, 0x1D, 0x1E, 0x1F}) c[b] = kBlank | kSep;
        c[int(';')] = kSep;
        c[int(',')] = kSep;  // unless it stands between two digits
        c[int('\n')] = kNewline;
        c[int('\r')] = kNewline;
    }
};
constexpr Classes CLASSES;

inline uint8_t _cls(char ch) {
    return CLASSES.c[static_cast<unsigned char>(ch)];
}
inline bool _digit(char ch) {
    return static_cast<unsigned>(ch - '0') < 10u;
}

// ---- number pattern -------------------------------------------------------------------------
// Optional sign, digits, optional point, at least one digit, optional exponent (e/E, optional
// sign, digits); the first match inside a token counts. With decimal commas (kComma), a comma
// inside a token is always a decimal comma (every other comma separates tokens), so it counts
// as a point; in a file whose commas separate fields, every comma ends a token.

template <bool kComma>
inline bool _token_end(const char* p, const char* begin, const char* end) {
    uint8_t c = _cls(*p);
    if (c & kNewline) return true;
    if (!(c & kSep)) return false;
    if constexpr (!kComma) return true;
    return !(*p == ',' && p > begin && _digit(p[-1]) && p + 1 < end && _digit(p[1]));
}

constexpr double POW10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Eight ASCII digits at once (SWAR): the usual trick of checking and folding the digit bytes of
// one 64-bit word in three multiplications.
inline bool _eight_digits(const char* p, uint64_t& out) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if ((((v & 0xF0F0F0F0F0F0F0F0ULL) |
          (((v + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) != 0x3333333333333333ULL))
        return false;
    v -= 0x3030303030303030ULL;
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
         (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
        32;
    out = v;
    return true;
}

// Consumes a run of digits into m; nd counts them all (m is exact while nd <= 19).
inline void _digits(char*& p, char* end, uint64_t& m, int& nd) {
    uint64_t eight;
    while (end - p >= 8 && nd <= 11 && _eight_digits(p, eight)) {
        m = m * 100000000ULL + eight;
        nd += 8;
        p += 8;
    }
    while (p < end && _digit(*p)) {
        if (nd < 19) m = m * 10 + static_cast<unsigned>(*p - '0');
        ++nd;
        ++p;
    }
}

// Tries a match starting at s; on success sets value and the end of the match. Short decimals
// (a mantissa below 2^53, exponent within ±22: nearly every instrument value) convert exactly
// with one multiplication or division of two exact doubles; everything else goes to
// fast_float, which rounds correctly in every case.
template <bool kComma>
bool _match_at(char* s, char* end, double& value, char*& match_end) {
    char* p = s;
    bool neg = false;
    if (*p == '+' || *p == '-') {
        neg = *p == '-';
        if (++p >= end) return false;
    }
    uint64_t m = 0;
    int nd = 0, frac = 0;
    char* point = nullptr;
    if (_digit(*p)) {
        _digits(p, end, m, nd);
        if (p + 1 < end && (*p == '.' || (kComma && *p == ',')) && _digit(p[1])) point = p++;
    } else if (*p == '.' && p + 1 < end && _digit(p[1])) {
        point = p++;
    } else {
        return false;
    }
    if (point) {
        int before = nd;
        _digits(p, end, m, nd);
        frac = nd - before;
    }
    int exp10 = 0;
    if (p + 1 < end && (*p == 'e' || *p == 'E')) {
        char* q = p + 1;
        bool eneg = false;
        if (*q == '+' || *q == '-') eneg = *q++ == '-';
        if (q < end && _digit(*q)) {
            int e = 0;
            do {
                if (e < 100000) e = e * 10 + (*q - '0');
                ++q;
            } while (q < end && _digit(*q));
            exp10 = eneg ? -e : e;
            p = q;
        }
    }
    match_end = p;
    int e = exp10 - frac;
    if (nd <= 19 && m <= (uint64_t{1} << 53) && e >= -22 && e <= 22) {
        double v = static_cast<double>(m);
        v = e < 0 ? v / POW10[-e] : v * POW10[e];
        value = neg ? -v : v;
    } else {
        if (point) *point = '.';
        const char* first = *s == '+' ? s + 1 : s;  // fast_float takes no leading '+'
        auto r = fast_float::from_chars(first, p, value);
        if (r.ec != std::errc() || r.ptr != p) return false;
    }
    return true;
}

// ---- value store ----------------------------------------------------------------------------
// Values of all candidate rows, in fixed blocks: growing never copies, and blocks are released
// one by one while the columns are filled.

class ValueStore {
  public:
    // Small blocks for small texts; for large ones blocks of huge pages, which a fresh process
    // faults in 512 times less often.
    explicit ValueStore(bool large = false) : shift_(large ? 20 : 15), huge_(large) {}

    void push(double v) {
        if (cur_ == lim_) grow();
        *cur_++ = v;
    }
    double at(size_t i) const { return blocks_[i >> shift_][i & ((size_t{1} << shift_) - 1)]; }
    // Frees every block that lies wholly before index i.
    void release_before(size_t i) {
        for (size_t b = released_; b < (i >> shift_) && b < blocks_.size(); ++b) blocks_[b].reset();
        released_ = std::max(released_, i >> shift_);
    }

  private:
    void grow() {
        const size_t n = size_t{1} << shift_;
        blocks_.push_back(std::make_unique_for_overwrite<double[]>(n));
        cur_ = blocks_.back().get();
        lim_ = cur_ + n;
        if (huge_) _advise_huge_pages(cur_, n * sizeof(double));
    }
    std::vector<std::unique_ptr<double[]>> blocks_;
    double* cur_ = nullptr;
    double* lim_ = nullptr;
    size_t released_ = 0;
    unsigned shift_;
    bool huge_;
};

// ---- field separator and decimal mark -------------------------------------------------------
// Decided once per file from its data lines, before any line is split. A comma between two
// digits is ambiguous on its own: "220,265.7064209," read with decimal commas is the single
// number 220.265, which drops every row of a comma-separated export with point decimals. The
// other marks on the same lines settle it: a number run holding both a point and a comma
// between digits, or point decimals next to commas that stand alone, mean the commas separate
// fields; commas between digits on lines whose fields are split by semicolons, tabs or blanks,
// with no point decimals, mean decimal commas. Lines with semicolons or tabs never vote for
// separating commas ("1.234,5;2" is a thousands point, which is not guessed). Without a
// majority for separating commas the reader keeps its decimal-comma rule.

inline bool _starts_number(const char* p, const char* e) {
    if (*p == '+' || *p == '-') ++p;
    if (p < e && *p == '.') ++p;
    return p < e && _digit(*p);
}

// One trimmed, non-empty, non-comment line.
void _line_clues(const char* p, const char* e, MarkClues& c) {
    if (!_starts_number(p, e)) return;  // words first: a title, a setting, not a data line
    bool tab = false, semi = false, blank = false, point = false, digits_comma = false;
    bool mixed = false, lone_comma = false;
    for (const char* q = p; q < e;) {
        const char ch = *q;
        if (_digit(ch) || ch == '.' || ch == ',') {
            bool run_point = false, run_comma = false;
            const char* r = q;
            for (; r < e && (_digit(*r) || *r == '.' || *r == ','); ++r) {
                if (_digit(*r)) continue;
                const bool between = r > q && _digit(r[-1]) && r + 1 < e && _digit(r[1]);
                if (*r == '.')
                    run_point = run_point || between;
                else if (between)
                    run_comma = true;
                else
                    lone_comma = true;
            }
            point = point || run_point;
            digits_comma = digits_comma || run_comma;
            mixed = mixed || (run_point && run_comma);
            q = r;
            continue;
        }
        if (ch == '\t')
            tab = true;
        else if (ch == ';')
            semi = true;
        else if (_cls(ch) & kBlank)
            blank = true;
        ++q;
    }
    if (!tab && !semi && (mixed || (point && lone_comma && !digits_comma)))
        ++c.comma_sep;
    else if (digits_comma && !point && (tab || semi || blank))
        ++c.comma_dec;
    c.tab += tab;
    c.semicolon += semi;
    c.comma += lone_comma || mixed;
    c.blank += blank;
    c.point += point;
    c.comma_digits += digits_comma && !mixed;
}

// Clues from whole lines: of the whole file when it is small, else of evenly spaced windows
// (data lines of one file look alike; a window costs the same at any file size).
TextMarks _decide(const char* begin, const char* end) {
    MarkClues c;
    constexpr size_t WHOLE = size_t{256} << 10, WINDOWS = 16, WINDOW = size_t{16} << 10,
                     LONGEST = 4096;
    auto scan = [&](const char* p, const char* to) {
        while (p < to) {
            const char* lim = end - to > ptrdiff_t(LONGEST) ? to + LONGEST : end;
            const char* e = p;
            while (e < lim && !(_cls(*e) & kNewline)) ++e;
            if (e == lim && e < end) return;  // a line too long to look at
            const char *a = p, *b = e;
            while (a < b && (_cls(*a) & kBlank)) ++a;
            while (b > a && (_cls(b[-1]) & kBlank)) --b;
            if (a < b && *a != '#') _line_clues(a, b, c);
            p = e;
            if (p < end && *p == '\r') ++p;
            if (p < end && *p == '\n') ++p;
        }
    };
    const size_t n = static_cast<size_t>(end - begin);
    if (n <= WHOLE) {
        scan(begin, end);
    } else {
        for (size_t w = 0; w < WINDOWS; ++w) {
            const char* p = begin + n / WINDOWS * w;
            const char* to = std::min(end, p + WINDOW);
            if (w > 0) {  // from the start of the next whole line
                while (p < to && !(_cls(*p) & kNewline)) ++p;
                while (p < to && (_cls(*p) & kNewline)) ++p;
            }
            scan(p, to);
        }
    }
    return c.decide();
}

}  // namespace

void MarkClues::add(std::string_view line) {
    if (!line.empty()) _line_clues(line.data(), line.data() + line.size(), *this);
}

TextMarks MarkClues::decide() const {
    TextMarks d;
    if (comma_sep > comma_dec) {
        d.comma_decimal = false;
        d.separator = ',';
        d.decimal = '.';
        return d;
    }
    size_t best = 0;
    for (auto [count, ch] : {std::pair{tab, '\t'}, std::pair{semicolon, ';'},
                             std::pair{comma, ','}, std::pair{blank, ' '}}) {
        if (count > best) {
            best = count;
            d.separator = ch;
        }
    }
    d.decimal = comma_digits > point ? ',' : point > 0 ? '.' : 0;
    return d;
}

namespace {

// ---- lines ----------------------------------------------------------------------------------

// What a non-blank, non-comment line is. Rows hold two numbers or more; a wordy row also holds
// a word (a setting such as "Center wavenumber 999.96 cm-1"); a value line holds one number
// and nothing else; a text line holds words and fewer than two numbers, or no number at all.
enum Kind : uint8_t { kRow, kWordy, kValue, kText };

struct Run {
    Kind kind;
    size_t width;  // values per line: 0 for text
    size_t count;
    const char* from;  // first byte of the first line and end of the last line of the run
    const char* to;
    // Where the run's values are: from `values` on, in the text's own bytes, or from index
    // `at` of its chunk's store when `values` is null.
    const char* values = nullptr;
    size_t at = 0;
    bool keep = false;
};

inline bool _has_letter(const char* a, const char* b) {
    for (; a < b; ++a) {
        const auto ch = static_cast<unsigned char>(*a);
        if (ch >= 0x80 || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z')) return true;
    }
    return false;
}

}  // namespace

void name_columns(DataTable& table) {
    table.names.clear();
    table.names.reserve(table.columns.size());
    for (size_t i = 0; i < table.columns.size(); ++i)
        table.names.push_back(fmt::format("Canal {}", i + 1));
}

namespace {

// The candidate rows of one stretch of whole lines.
//
// A row's values are written over text already read: from the first row of the stretch on, or
// past the last line of text (which the header names still need), never beyond the end of the
// row just read, so every byte still to be read, the line ends and the text lines stay as they
// were. A fresh process then faults in no memory for them. Rows denser than eight bytes a value
// soon catch up with the text; from there on the stretch keeps its values in `store`.
struct Chunk {
    char* from;
    char* to;
    ValueStore store;
    std::vector<Run> runs;  // kinds and widths of the lines, run-length coded
    size_t comments = 0, overwide = 0;
    char* write = nullptr;  // next value in the text; null before the first row
    bool spilled = false;   // values go to the store from here on
};

template <bool kComma>
void _parse_lines(char* const begin, char* const end, Chunk& chunk) {
    std::vector<double> line;
    line.reserve(64);
    size_t stored = 0;  // values in the store
    // Appends a line to the runs; values_at: where its values went (null: the store or none).
    auto add = [&](Kind kind, size_t width, const char* from, const char* to,
                   const char* values_at) {
        if (!chunk.runs.empty()) {
            Run& last = chunk.runs.back();
            if (last.kind == kind && last.width == width &&
                (kind == kText || (last.values != nullptr) == (values_at != nullptr))) {
                ++last.count;
                last.to = to;
                return;
            }
        }
        Run r{kind, width, 1, from, to};
        r.values = values_at;
        r.at = stored - (values_at ? 0 : width);
        chunk.runs.push_back(r);
    };
    char* p = chunk.from;
    char* const to = chunk.to;
    while (p < to) {
        // Leading blanks, then a comment or an empty line.
        while (p < to && (_cls(*p) & kBlank)) ++p;
        char* const start = p;
        if (p < to && *p == '#') {
            while (p < to && !(_cls(*p) & kNewline)) ++p;
            ++chunk.comments;
        } else if (p < to && !(_cls(*p) & kNewline)) {
            line.clear();
            size_t width = 0;
            bool word = false;
            while (p < to) {
                uint8_t k = _cls(*p);
                if (k & kNewline) break;
                if ((k & kSep) && _token_end<kComma>(p, begin, end)) {
                    ++p;
                    continue;
                }
                // A token starts at p: find its first number, then its end. Numbers never
                // cross a line end, so reading up to the stretch's end stays inside this line
                // (and never reads the bytes another stretch writes its values into).
                char* const token = p;
                bool found = false;
                double v = 0;
                if (width <= MAX_TEXT_COLUMNS) {
                    for (char* s = p;;) {
                        char* q;
                        if (_match_at<kComma>(s, to, v, q)) {
                            found = true;
                            p = q;
                            break;
                        }
                        if (++s >= to || _token_end<kComma>(s, begin, end)) {
                            p = s;
                            break;
                        }
                    }
                }
                while (p < to && !_token_end<kComma>(p, begin, end)) ++p;
                if (found) {
                    if (++width <= MAX_TEXT_COLUMNS) line.push_back(v);
                } else if (!word && width <= MAX_TEXT_COLUMNS) {
                    word = _has_letter(token, p);
                }
            }
            if (width > MAX_TEXT_COLUMNS) {
                ++chunk.overwide;
            } else if (width >= 2 || (width == 1 && !word)) {
                const size_t bytes = width * sizeof(double);
                char* at = nullptr;
                if (!chunk.spilled) {
                    if (!chunk.write) chunk.write = start;
                    if (static_cast<size_t>(p - chunk.write) >= bytes) {
                        at = chunk.write;
                        for (size_t j = 0; j < width; ++j)
                            std::memcpy(at + j * sizeof(double), &line[j], sizeof(double));
                        chunk.write += bytes;
                    } else {
                        chunk.spilled = true;
                    }
                }
                if (!at) {
                    for (double v : line) chunk.store.push(v);
                    stored += width;
                }
                add(width == 1 ? kValue : word ? kWordy : kRow, width, start, p, at);
            } else {
                add(kText, 0, start, p, nullptr);
                if (chunk.write) chunk.write = p;  // the header names may need this line
            }
        }
        if (p < to && *p == '\r') ++p;
        if (p < to && *p == '\n') ++p;
    }
}

// Copies `rows` rows of `width` values kept in the text (unaligned, row after row) into the
// columns from row `row` on.
void _gather(const char* values, size_t rows, size_t width, Array* out, size_t row) {
    const auto at = static_cast<Eigen::Index>(row);
    if (width == 1) {
        std::memcpy(out[0].data() + at, values, rows * sizeof(double));
        return;
    }
    if (width == 2) {
        double* a = out[0].data() + at;
        double* b = out[1].data() + at;
        for (size_t k = 0; k < rows; ++k) {
            std::memcpy(a + k, values + 16 * k, 8);
            std::memcpy(b + k, values + 16 * k + 8, 8);
        }
        return;
    }
    for (size_t k = 0; k < rows; ++k)
        for (size_t j = 0; j < width; ++j)
            std::memcpy(out[j].data() + at + static_cast<Eigen::Index>(k),
                        values + (k * width + j) * sizeof(double), sizeof(double));
}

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

// ---- the main block -------------------------------------------------------------------------
// Rows of the table's width that lines of text separate from the largest block of such rows
// are a header or a footer (a method log, a block of settings) and are left out; blank lines,
// comments and rows of other widths do not separate blocks, so a file of blank-line-separated
// data blocks keeps all of them. Blocks of equal, largest size are all kept. Wordy rows at the
// edges of a kept block of plain rows are left out too: a title or a setting that happens to
// hold as many numbers as a data row.

struct Block {
    size_t width = 0;  // 1: one value per line, read with the sample index as X
    size_t rows = 0;
};

// Picks the table's width and marks the runs whose rows the table keeps.
Block _choose(std::vector<Run*>& runs, ReadReport& report) {
    std::map<size_t, std::pair<size_t, size_t>> tally;  // width -> (count, first run index)
    size_t values = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& r = *runs[i];
        if (r.kind == kValue) values += r.count;
        if (r.kind != kRow && r.kind != kWordy) continue;
        auto [it, fresh] = tally.try_emplace(r.width, 0, i);
        it->second.first += r.count;
    }
    Block b;
    size_t best = 0, first = 0;
    for (auto& [w, cf] : tally) {
        if (cf.first > best || (cf.first == best && cf.second < first)) {
            b.width = w;
            best = cf.first;
            first = cf.second;
        }
    }
    // One value per line, more of them than rows of any width: a one-column file.
    if (values >= 2 && values > best) b.width = 1;
    if (b.width == 0) throw Error("Arquivo sem dados (X,Y) extraíveis.");

    auto is_data = [&](const Run& r) {
        return b.width == 1 ? r.kind == kValue
                            : (r.kind == kRow || r.kind == kWordy) && r.width == b.width;
    };
    std::vector<size_t> group_of(runs.size()), group_rows{0};
    for (size_t i = 0; i < runs.size(); ++i) {
        const Run& r = *runs[i];
        if (r.kind == kText && group_rows.back() > 0) group_rows.push_back(0);
        group_of[i] = group_rows.size() - 1;
        if (is_data(r)) group_rows.back() += r.count;
    }
    const size_t largest = *std::max_element(group_rows.begin(), group_rows.end());
    size_t data_rows = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& r = *runs[i];
        if (is_data(r)) {
            r.keep = group_rows[group_of[i]] == largest;
            data_rows += r.count;
        } else if (r.kind == kText) {
            report.text_lines += r.count;
        } else {
            report.other_width += r.count;
        }
    }
    // Wordy rows at the edges of a kept block whose other rows are plain.
    for (size_t i = 0; i < runs.size();) {
        size_t j = i;
        while (j < runs.size() && group_of[j] == group_of[i]) ++j;
        std::vector<Run*> data;
        for (size_t k = i; k < j; ++k)
            if (runs[k]->keep) data.push_back(runs[k]);
        size_t lo = 0, hi = data.size();
        while (lo < hi && data[lo]->kind == kWordy) ++lo;
        while (hi > lo && data[hi - 1]->kind == kWordy) --hi;
        if (lo < hi)
            for (size_t k = 0; k < data.size(); ++k)
                if (k < lo || k >= hi) data[k]->keep = false;
        i = j;
    }
    for (const Run* r : runs)
        if (r->keep) b.rows += r->count;
    report.outside_block = data_rows - b.rows;
    report.index_as_x = b.width == 1;
    return b;
}

// ---- header names ---------------------------------------------------------------------------

std::string_view _trimmed(const char* a, const char* b) {
    while (a < b && (_cls(*a) & kBlank)) ++a;
    while (b > a && (_cls(b[-1]) & kBlank)) --b;
    return {a, static_cast<size_t>(b - a)};
}

}  // namespace

std::vector<std::string> header_fields(std::string_view line, char& sep) {
    sep = 0;
    for (char c : {'\t', ';', ','})
        if (line.find(c) != std::string_view::npos) {
            sep = c;
            break;
        }
    const bool wide_blanks = !sep && line.find("  ") != std::string_view::npos;
    std::vector<std::string> out;
    const char* p = line.data();
    const char* const e = p + line.size();
    const char* f = p;
    auto flush = [&](const char* at) {
        out.emplace_back(_trimmed(f, at));
        f = at;
    };
    while (p < e) {
        const bool blank = _cls(*p) & kBlank;
        if (sep ? *p == sep : (blank && (!wide_blanks || (p + 1 < e && (_cls(p[1]) & kBlank))))) {
            flush(p);
            if (!sep)
                while (p < e && (_cls(*p) & kBlank)) ++p;
            else
                ++p;
            f = p;
            continue;
        }
        ++p;
    }
    flush(e);
    if (!out.empty() && out.back().empty() && sep) out.pop_back();  // a trailing separator
    return out;
}

namespace {

// The last lines of text before the table (at most two: names, then units), newest last.
std::vector<std::string_view> _last_text_lines(const char* lo, const char* hi) {
    constexpr size_t LONGEST = 1024;
    std::vector<std::string_view> lines;
    const char* e = hi;
    while (e > lo && lines.size() < 2) {
        const char* b = e;
        while (b > lo && !(_cls(b[-1]) & kNewline)) --b;
        std::string_view t = _trimmed(b, e);
        if (t.size() > LONGEST) break;
        if (!t.empty() && t.front() != '#') lines.insert(lines.begin(), t);
        e = b;
        while (e > lo && (_cls(e[-1]) & kNewline)) --e;
    }
    return lines;
}

std::vector<std::string> _headers(const std::vector<Run*>& runs, size_t n_fields) {
    size_t first = 0;
    while (first < runs.size() && !runs[first]->keep) ++first;
    size_t t = first;
    while (t > 0 && runs[t - 1]->kind != kText) --t;
    if (t == 0) return {};
    const Run& text = *runs[t - 1];
    const char* lo = t >= 2 && runs[t - 2]->kind == kText ? runs[t - 2]->from : text.from;
    std::vector<std::string_view> lines = _last_text_lines(lo, text.to);
    if (lines.empty() || !_has_letter(lines.back().data(), lines.back().data() + lines.back().size()))
        return {};
    char sep = 0, sep_above = 0;
    std::vector<std::string> names = header_fields(lines.back(), sep);
    if (names.size() != n_fields) return {};
    if (lines.size() == 2) {
        // A short units row under a row of names, split alike: "Time;Signal" then "s;V", or
        // units in brackets: "Time  Signal" then "(s)  (V)".
        std::vector<std::string> above = header_fields(lines.front(), sep_above);
        const bool bracketed = std::all_of(names.begin(), names.end(), [](const std::string& u) {
            return u.empty() || u.front() == '(' || u.front() == '[';
        });
        const bool units =
            std::all_of(names.begin(), names.end(),
                        [](const std::string& u) { return u.size() <= 8; }) &&
            (bracketed || (sep && sep == sep_above));
        if (above.size() == n_fields && units) {
            for (size_t i = 0; i < n_fields; ++i) {
                std::string& u = names[i];
                if (above[i].empty() || u.empty()) {
                    u = above[i].empty() ? u : above[i];
                    continue;
                }
                u = u.front() == '(' || u.front() == '[' ? above[i] + " " + u
                                                         : above[i] + " (" + u + ")";
            }
        }
    }
    return names;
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
    const size_t parts = parts_wanted ? parts_wanted
                                      : std::clamp<size_t>(n / MIN_CHUNK, 1,
                                                           std::max(4 * threads, n / (4 * MIN_CHUNK)));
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
        parts.push_back(_count(r.text_lines,
                               r.from_text ? "linha de texto ignorada" : "linha incompleta ou com texto ignorada",
                               r.from_text ? "linhas de texto ignoradas" : "linhas incompletas ou com texto ignoradas"));
    if (r.other_width)
        parts.push_back(_count(r.other_width, "linha com outro número de valores ignorada",
                               "linhas com outro número de valores ignoradas"));
    if (r.outside_block)
        parts.push_back(_count(r.outside_block, "linha de cabeçalho ou rodapé ignorada",
                               "linhas de cabeçalho ou rodapé ignoradas"));
    if (r.separator || r.decimal) {
        auto sep = [](char c) {
            return c == '\t' ? "tabulação" : c == ';' ? "ponto e vírgula" : c == ',' ? "vírgula" : "espaço";
        };
        std::string s;
        if (r.separator) s = fmt::format("separador: {}", sep(r.separator));
        if (r.decimal)
            s += fmt::format("{}decimal: {}", s.empty() ? "" : ", ", r.decimal == ',' ? "vírgula" : "ponto");
        parts.push_back(s);
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "; ") + p;
    return out;
}

}  // namespace vx::io
