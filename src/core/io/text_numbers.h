#pragma once
// The tokenizer's kernels: character classes and the number pattern, inline for the line loop.
#include <bit>
#include <cstdint>
#include <cstring>

#include <fast_float/fast_float.h>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace vx::io::text {

// ---- character classes ----------------------------------------------------------------------

// The high bits tell the separators apart, for the separator and decimal clues (kSpace: a
// blank other than the tab).
enum : uint8_t {
    kDigit = 1,
    kBlank = 2,
    kSep = 4,
    kNewline = 8,
    kTab = 16,
    kSemicolon = 32,
    kCommaSep = 64,
    kSpace = 128
};

struct Classes {
    uint8_t c[256] = {};
    constexpr Classes() {
        for (int d = '0'; d <= '9'; ++d) c[d] = kDigit;
        for (int b : {11, 12, 32, 0x1C, 0x1D, 0x1E, 0x1F}) c[b] = kBlank | kSep | kSpace;
        c[9] = kBlank | kSep | kTab;
        c[int(';')] = kSep | kSemicolon;
        c[int(',')] = kSep | kCommaSep;  // unless it stands between two digits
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
constexpr uint64_t POW10_INT[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// How many of the eight bytes in w (the first byte lowest) are ASCII digits before the first
// that is not. Each byte's high bit is tested on its own, so no carry crosses bytes.
inline unsigned _digit_run(uint64_t w) {
    const uint64_t low = w & 0x7F7F7F7F7F7F7F7FULL;
    const uint64_t other = (w | (low + 0x4646464646464646ULL) | ~(low + 0x5050505050505050ULL)) &
                           0x8080808080808080ULL;
    return other ? static_cast<unsigned>(__builtin_ctzll(other)) >> 3 : 8;
}

// The value of the first k (1 to 8) digit bytes of w: the digits are moved to the top of the
// word behind zeros and folded pairwise in three multiplications (the usual SWAR trick).
inline uint64_t _fold_digits(uint64_t w, unsigned k) {
    uint64_t v = (w - 0x3030303030303030ULL) << (8 * (8 - k));
    v = (v * 10) + (v >> 8);
    return (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
            (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
           32;
}

// Consumes a run of digits into m; nd counts them all (m is exact while nd <= 19, and is not
// used beyond). Up to eight digits a step while eight bytes remain before `end`.
inline void _digits(const char*& p, const char* end, uint64_t& m, int& nd) {
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            const unsigned k = _digit_run(w);
            if (k == 0) return;
            m = m * POW10_INT[k] + _fold_digits(w, k);
            nd += static_cast<int>(k);
            p += k;
            if (k < 8) return;
        }
    }
    while (p < end && _digit(*p)) {
        m = m * 10 + static_cast<unsigned>(*p - '0');
        ++nd;
        ++p;
    }
}

// Tries a match starting at s; on success sets value and the end of the match. Short decimals
// (a mantissa below 2^53, exponent within ±22: nearly every instrument value) convert exactly
// with one multiplication or division of two exact doubles; everything else goes to
// fast_float, which rounds correctly in every case.
template <bool kComma>
bool _match_at(const char* s, const char* end, double& value, const char*& match_end) {
    const char* p = s;
    bool neg = false;
    if (*p == '+' || *p == '-') {
        neg = *p == '-';
        if (++p >= end) return false;
    }
    uint64_t m = 0;
    int nd = 0, frac = 0;
    const char* point = nullptr;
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
        const char* q = p + 1;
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
        const char* first = *s == '+' ? s + 1 : s;  // fast_float takes no leading '+'
        const fast_float::parse_options mark(fast_float::chars_format::general,
                                             point ? *point : '.');
        auto r = fast_float::from_chars_advanced(first, p, value, mark);
        if (r.ec != std::errc() || r.ptr != p) return false;
    }
    return true;
}

// Byte masks of the lanes below k, for k = 0 … 16.
struct LanesBelow {
    alignas(16) uint8_t m[17][16] = {};
    constexpr LanesBelow() {
        for (int k = 0; k <= 16; ++k)
            for (int i = 0; i < k; ++i) m[k][i] = 0xFF;
    }
};
constexpr LanesBelow LANES_BELOW;

// The common token, read in one step: an optional sign, at most fifteen digits with or without
// a decimal mark between digits, and the token's end right after them. On true the value and
// its end are what _match_at gives for the token, and the end is a token end; on false nothing
// is said (the token may still hold a number) and the caller reads it the long way. Needs 18
// bytes from p before `to`, the end of the bytes it may read. With `mark`, the decimal mark the
// number holds is kept there (0: none).
template <bool kComma>
inline bool _short_number(const char* p, const char* to, const char* begin, const char* end,
                          double& value, const char*& number_end, char* mark_seen = nullptr) {
#if defined(__SSE2__) && defined(__x86_64__)
    const bool neg = *p == '-';
    const char* const q = p + (neg || *p == '+');
    if (to - q < 17) return false;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const auto digit = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)));
    const unsigned other = ~digit | 0x10000u;
    const auto int_len = static_cast<unsigned>(__builtin_ctz(other));
    if (int_len == 0 || int_len == 16) return false;
    unsigned stop = int_len, frac = 0;
    const char mark = q[int_len];
    if ((mark == '.' || (kComma && mark == ',')) && (digit >> (int_len + 1) & 1u)) {
        stop = static_cast<unsigned>(__builtin_ctz(other & ~((2u << int_len) - 1)));
        if (stop == 16) return false;
        frac = stop - int_len - 1;
    }
    if (!_token_end<kComma>(q + stop, begin, end)) return false;
    // The digits side by side: those after the mark moved down over it.
    const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
    const __m128i below = _mm_load_si128(reinterpret_cast<const __m128i*>(LANES_BELOW.m[int_len]));
    const __m128i joined = _mm_or_si128(_mm_and_si128(below, v), _mm_andnot_si128(below, after));
    const auto lo = static_cast<uint64_t>(_mm_cvtsi128_si64(joined));
    const unsigned nd = int_len + frac;
    uint64_t m;
    if (nd <= 8) {
        m = _fold_digits(lo, nd);
    } else {
        const auto hi =
            static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(joined, joined)));
        m = _fold_digits(lo, 8) * POW10_INT[nd - 8] + _fold_digits(hi, nd - 8);
    }
    // Below 10^15, so exact, as is 10^frac: one correctly rounded division.
    double x = static_cast<double>(static_cast<int64_t>(m));
    if (frac) x /= POW10[frac];
    value = neg ? -x : x;
    number_end = q + stop;
    if (mark_seen) *mark_seen = frac ? mark : 0;
    return true;
#else
    (void)p, (void)to, (void)begin, (void)end, (void)value, (void)number_end, (void)mark_seen;
    return false;
#endif
}

}  // namespace vx::io::text
