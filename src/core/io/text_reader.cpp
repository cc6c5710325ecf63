#include "core/io/text_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "core/error.h"
#include "numeric/parallel.h"

namespace vx::io {
namespace {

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
// sign, digits); the first match inside a token counts. A comma inside a token is always a
// decimal comma (every other comma separates tokens), so it counts as a point.

inline bool _token_end(const char* p, const char* begin, const char* end) {
    uint8_t c = _cls(*p);
    if (c & kNewline) return true;
    if (!(c & kSep)) return false;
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
        if (p + 1 < end && (*p == '.' || *p == ',') && _digit(p[1])) point = p++;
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
    static constexpr size_t SHIFT = 15, BLOCK = size_t{1} << SHIFT, MASK = BLOCK - 1;

    size_t size() const { return blocks_.empty() ? 0 : (blocks_.size() - 1) * BLOCK + fill(); }
    void push(double v) {
        if (cur_ == lim_) grow();
        *cur_++ = v;
    }
    void truncate(size_t n) {
        size_t keep = (n + MASK) >> SHIFT;
        while (blocks_.size() > keep) blocks_.pop_back();
        if (blocks_.empty()) {
            cur_ = lim_ = nullptr;
        } else {
            cur_ = blocks_.back().get() + (n - (blocks_.size() - 1) * BLOCK);
            lim_ = blocks_.back().get() + BLOCK;
        }
    }
    double at(size_t i) const { return blocks_[i >> SHIFT][i & MASK]; }
    // Frees every block that lies wholly before index i.
    void release_before(size_t i) {
        for (size_t b = released_; b < (i >> SHIFT) && b < blocks_.size(); ++b) blocks_[b].reset();
        released_ = std::max(released_, i >> SHIFT);
    }

  private:
    size_t fill() const { return static_cast<size_t>(cur_ - blocks_.back().get()); }
    void grow() {
        blocks_.push_back(std::make_unique_for_overwrite<double[]>(BLOCK));
        cur_ = blocks_.back().get();
        lim_ = cur_ + BLOCK;
    }
    std::vector<std::unique_ptr<double[]>> blocks_;
    double* cur_ = nullptr;
    double* lim_ = nullptr;
    size_t released_ = 0;
};

struct Run {
    size_t width, count;
};

}  // namespace

void name_columns(DataTable& table) {
    table.names.clear();
    table.names.reserve(table.columns.size());
    for (size_t i = 0; i < table.columns.size(); ++i)
        table.names.push_back(fmt::format("Canal {}", i + 1));
}

namespace {

// The candidate rows of one stretch of whole lines.
struct Chunk {
    char* from;
    char* to;
    ValueStore store;
    std::vector<Run> runs;  // widths of the candidate rows, run-length coded
    std::exception_ptr error;
};

void _parse_lines(char* const begin, char* const end, Chunk& chunk) {
    std::vector<double> line;
    line.reserve(64);
    char* p = chunk.from;
    char* const to = chunk.to;
    while (p < to) {
        // Leading blanks, then a comment or an empty line.
        while (p < to && (_cls(*p) & kBlank)) ++p;
        if (p < to && *p == '#') {
            while (p < to && !(_cls(*p) & kNewline)) ++p;
        } else {
            line.clear();
            size_t width = 0;
            while (p < to) {
                uint8_t k = _cls(*p);
                if (k & kNewline) break;
                if ((k & kSep) && _token_end(p, begin, end)) {
                    ++p;
                    continue;
                }
                // A token starts at p: find its first number, then its end. Numbers never
                // cross a line end, so reading up to `end` stays inside this line.
                bool found = false;
                double v = 0;
                if (width <= MAX_TEXT_COLUMNS) {
                    for (char* s = p;;) {
                        char* q;
                        if (_match_at(s, end, v, q)) {
                            found = true;
                            p = q;
                            break;
                        }
                        if (++s >= to || _token_end(s, begin, end)) {
                            p = s;
                            break;
                        }
                    }
                }
                while (p < to && !_token_end(p, begin, end)) ++p;
                if (found && ++width <= MAX_TEXT_COLUMNS) line.push_back(v);
            }
            if (width >= 2 && width <= MAX_TEXT_COLUMNS) {
                for (double v : line) chunk.store.push(v);
                if (!chunk.runs.empty() && chunk.runs.back().width == width)
                    ++chunk.runs.back().count;
                else
                    chunk.runs.push_back({width, 1});
            }
        }
        if (p < to && *p == '\r') ++p;
        if (p < to && *p == '\n') ++p;
    }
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

// Runs fn(i) for i in [0, n), on threads when n > 1; rethrows the first failure.
template <class Fn>
void _for_each_chunk(std::vector<Chunk>& chunks, Fn fn) {
    auto guarded = [&](size_t i) {
        try {
            fn(i);
        } catch (...) {
            chunks[i].error = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < chunks.size(); ++i) threads.emplace_back(guarded, i);
    guarded(0);
    for (auto& t : threads) t.join();
    for (auto& c : chunks)
        if (c.error) std::rethrow_exception(c.error);
}

}  // namespace

DataTable parse_text(Buffer&& bytes, unsigned parts_wanted) {
    bool little = false;
    if (_utf16_order(bytes.data.get(), bytes.size, little))
        bytes = _utf16_to_utf8(bytes.data.get(), bytes.size, little);
    size_t n = bytes.size;
    char* begin = bytes.data.get();
    if (n > 0 && _has_non_ascii(begin, n)) n = _clean_utf8(begin, n);
    char* const end = begin + n;

    // Large files are parsed in stretches of whole lines on several threads. Each line is read
    // on its own, and the stretches are put back together in file order, so the table is the
    // same as a single pass would give.
    constexpr size_t MIN_CHUNK = size_t{2} << 20;
    const size_t hw = static_cast<size_t>(vx::numeric::hardware_threads());
    const size_t parts =
        parts_wanted ? parts_wanted : std::clamp<size_t>(n / MIN_CHUNK, 1, std::min<size_t>(hw, 8));
    std::vector<char*> cuts = _line_splits(begin, end, parts);
    std::vector<Chunk> chunks(cuts.size() - 1);
    for (size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].from = cuts[i];
        chunks[i].to = cuts[i + 1];
    }
    _for_each_chunk(chunks, [&](size_t i) { _parse_lines(begin, end, chunks[i]); });

    // The text is no longer needed: free it before the columns are allocated.
    bytes.data.reset();
    bytes.size = 0;

    // Modal width; a tie goes to the width seen first in the file.
    std::map<size_t, std::pair<size_t, size_t>> tally;  // width -> (count, first run index)
    size_t run_index = 0;
    for (const Chunk& c : chunks) {
        for (const Run& r : c.runs) {
            auto [it, fresh] = tally.try_emplace(r.width, 0, run_index++);
            it->second.first += r.count;
        }
    }
    if (tally.empty()) throw Error("Arquivo sem dados (X,Y) extraíveis.");
    size_t modal = 0, best = 0, first = 0;
    for (auto& [w, cf] : tally) {
        if (cf.first > best || (cf.first == best && cf.second < first)) {
            modal = w;
            best = cf.first;
            first = cf.second;
        }
    }

    DataTable table;
    table.columns.reserve(modal);
    for (size_t j = 0; j < modal; ++j) table.columns.emplace_back(static_cast<Eigen::Index>(best));
    std::vector<size_t> first_row(chunks.size(), 0);
    for (size_t i = 1; i < chunks.size(); ++i) {
        first_row[i] = first_row[i - 1];
        for (const Run& r : chunks[i - 1].runs)
            if (r.width == modal) first_row[i] += r.count;
    }
    _for_each_chunk(chunks, [&](size_t i) {
        Chunk& c = chunks[i];
        size_t at = 0, row = first_row[i];
        for (const Run& r : c.runs) {
            if (r.width != modal) {
                at += r.width * r.count;
                continue;
            }
            for (size_t k = 0; k < r.count; ++k, ++row)
                for (size_t j = 0; j < modal; ++j)
                    table.columns[j][static_cast<Eigen::Index>(row)] = c.store.at(at++);
            c.store.release_before(at);
        }
        c.store = ValueStore();
    });
    name_columns(table);
    return table;
}

DataTable parse_text(std::string_view bytes, unsigned parts) {
    return parse_text(Buffer::copy_of(bytes), parts);
}

}  // namespace vx::io
