#include "core/io/text_reader.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "core/error.h"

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
// First match in [t, e) of: optional sign, digits, optional point, at least one digit, optional
// exponent (e/E, optional sign, digits). Inside a token a comma can only be a decimal comma
// (all other commas are separators), so it counts as a point and is rewritten to one.

inline bool _point(char ch) {
    return ch == '.' || ch == ',';
}

bool _first_number(char* t, char* e, double& value) {
    for (char* s = t; s < e; ++s) {
        char* m = s;  // mantissa start
        if (*s == '+' || *s == '-') m = s + 1;
        if (m >= e) return false;
        bool starts = _digit(*m) || (_point(*m) && m + 1 < e && _digit(m[1]));
        if (!starts) continue;
        char* p = m;
        while (p < e && _digit(*p)) ++p;
        if (p + 1 < e && _point(*p) && _digit(p[1])) {
            *p = '.';
            p += 2;
            while (p < e && _digit(*p)) ++p;
        }
        if (p + 1 < e && (*p == 'e' || *p == 'E')) {
            char* q = p + 1;
            if (*q == '+' || *q == '-') ++q;
            if (q < e && _digit(*q)) {
                while (q < e && _digit(*q)) ++q;
                p = q;
            }
        }
        // fast_float takes no leading '+'
        const char* first = *s == '+' ? s + 1 : s;
        auto r = fast_float::from_chars(first, p, value);
        return r.ec == std::errc() && r.ptr == p;
    }
    return false;
}

// ---- value store ----------------------------------------------------------------------------
// Values of all candidate rows, in fixed blocks: growing never copies, and blocks are released
// one by one while the columns are filled.

class ValueStore {
  public:
    static constexpr size_t SHIFT = 15, BLOCK = size_t{1} << SHIFT, MASK = BLOCK - 1;

    size_t size() const { return size_; }
    void push(double v) {
        if ((size_ & MASK) == 0 && (size_ >> SHIFT) == blocks_.size())
            blocks_.push_back(std::make_unique_for_overwrite<double[]>(BLOCK));
        blocks_[size_ >> SHIFT][size_ & MASK] = v;
        ++size_;
    }
    void truncate(size_t n) {
        size_ = n;
        size_t keep = (n + MASK) >> SHIFT;
        while (blocks_.size() > keep) blocks_.pop_back();
    }
    double at(size_t i) const { return blocks_[i >> SHIFT][i & MASK]; }
    // Frees every block that lies wholly before index i.
    void release_before(size_t i) {
        for (size_t b = released_; b < (i >> SHIFT) && b < blocks_.size(); ++b) blocks_[b].reset();
        released_ = std::max(released_, i >> SHIFT);
    }

  private:
    std::vector<std::unique_ptr<double[]>> blocks_;
    size_t size_ = 0, released_ = 0;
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

DataTable parse_text(Buffer&& bytes) {
    size_t n = bytes.size;
    char* begin = bytes.data.get();
    if (n > 0 && _has_non_ascii(begin, n)) n = _clean_utf8(begin, n);
    char* const end = begin + n;

    ValueStore store;
    std::vector<Run> runs;  // widths of the candidate rows, run-length coded

    char* p = begin;
    while (p < end) {
        // Leading blanks, then a comment or an empty line.
        while (p < end && (_cls(*p) & kBlank)) ++p;
        if (p < end && *p == '#') {
            while (p < end && !(_cls(*p) & kNewline)) ++p;
        } else {
            size_t row_start = store.size(), width = 0;
            while (p < end) {
                uint8_t k = _cls(*p);
                if (k & kNewline) break;
                if (k & kSep) {
                    bool decimal_comma =
                        *p == ',' && p > begin && _digit(p[-1]) && p + 1 < end && _digit(p[1]);
                    if (!decimal_comma) {
                        ++p;
                        continue;
                    }
                }
                char* t = p++;
                while (p < end) {
                    uint8_t c = _cls(*p);
                    if (c & kNewline) break;
                    if (c & kSep) {
                        if (*p != ',' || !_digit(p[-1]) || p + 1 >= end || !_digit(p[1])) break;
                    }
                    ++p;
                }
                if (width > MAX_TEXT_COLUMNS) continue;  // over-wide line: only find its end
                double v;
                if (_first_number(t, p, v)) {
                    if (++width > MAX_TEXT_COLUMNS) {
                        store.truncate(row_start);
                    } else {
                        store.push(v);
                    }
                }
            }
            if (width >= 2 && width <= MAX_TEXT_COLUMNS) {
                if (!runs.empty() && runs.back().width == width)
                    ++runs.back().count;
                else
                    runs.push_back({width, 1});
            } else {
                store.truncate(row_start);
            }
        }
        if (p < end && *p == '\r') ++p;
        if (p < end && *p == '\n') ++p;
    }
    // The text is no longer needed: free it before the columns are allocated.
    bytes.data.reset();
    bytes.size = 0;

    if (runs.empty()) throw Error("Arquivo sem dados (X,Y) extraíveis.");

    // Modal width; a tie goes to the width seen first.
    std::map<size_t, std::pair<size_t, size_t>> tally;  // width -> (count, first run index)
    for (size_t i = 0; i < runs.size(); ++i) {
        auto [it, fresh] = tally.try_emplace(runs[i].width, 0, i);
        it->second.first += runs[i].count;
    }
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
    size_t at = 0, row = 0;
    for (const Run& r : runs) {
        if (r.width != modal) {
            at += r.width * r.count;
            continue;
        }
        for (size_t c = 0; c < r.count; ++c, ++row)
            for (size_t j = 0; j < modal; ++j)
                table.columns[j][static_cast<Eigen::Index>(row)] = store.at(at++);
        store.release_before(at);
    }
    name_columns(table);
    return table;
}

DataTable parse_text(std::string_view bytes) {
    return parse_text(Buffer::copy_of(bytes));
}

}  // namespace vx::io
