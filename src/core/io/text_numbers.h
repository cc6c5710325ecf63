#pragma once
// The tokenizer's kernels: character classes and the number pattern, inline for the line loop.
#include <cstdint>
#include <cstring>

#include <fast_float/fast_float.h>

namespace vx::io::text {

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

}  // namespace vx::io::text
