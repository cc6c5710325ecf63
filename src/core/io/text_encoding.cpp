#include <cstdint>
#include <cstring>

#include "core/io/text_internal.h"
#include "numeric/parallel.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace vx::io::text {

// ---- UTF-8 clean-up -------------------------------------------------------------------------
// Pure-ASCII files (nearly all instrument exports) skip this pass entirely.

bool _has_non_ascii(const char* p, size_t n) {
    size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    for (; i + 64 <= n; i += 64) {  // the high bits of 64 bytes at a time
        auto at = [&](size_t k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k));
        };
        const __m128i v = _mm_or_si128(_mm_or_si128(at(0), at(16)), _mm_or_si128(at(32), at(48)));
        if (_mm_movemask_epi8(v)) return true;
    }
#endif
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

namespace {

// The code point of the valid sequence of `len` bytes at s.
uint32_t _code_point(const unsigned char* s, int len) {
    uint32_t cp = s[0] & (0xFF >> (len + 1));
    for (int j = 1; j < len; ++j) cp = (cp << 6) | (s[j] & 0x3F);
    return cp;
}

// Length of the valid sequence that starts with lead byte c at s[0] (n bytes at hand), or the
// number of bytes to drop when it is not valid, negated.
int _sequence(const unsigned char* s, size_t n) {
    const unsigned char c = s[0];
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
        return -1;  // stray continuation byte or impossible lead byte
    }
    int k = 1;
    for (; k < len && static_cast<size_t>(k) < n; ++k) {
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (s[k] < l || s[k] > h) break;
    }
    return k < len ? -k : len;  // an incomplete sequence drops up to the byte that broke it
}

// Bytes of ASCII from s on, eight at a time (then one by one).
size_t _ascii_run(const char* s, size_t n) {
    size_t i = 0;
    for (uint64_t w; i + 8 <= n; i += 8) {
        std::memcpy(&w, s + i, 8);
        if (w & 0x8080808080808080ULL) break;
    }
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

}  // namespace

// Decodes in place and returns the new length. Bytes that do not decode are dropped (maximal
// invalid subparts, so a broken lead byte never swallows the ASCII that follows it). Beyond
// that, three deliberate rewrites keep the ASCII tokenizer exact:
//  - a byte-order mark at the very start is dropped, so a first comment line stays a comment;
//  - U+2212 MINUS SIGN becomes '-', so "−1.5" reads as -1.5 and not as 1.5;
//  - Unicode white space becomes ' ' (it trims and separates as ASCII blanks do).
size_t _clean_utf8(char* s, size_t n) {
    auto u = reinterpret_cast<unsigned char*>(s);
    size_t out = 0, i = 0;
    while (i < n) {
        const size_t ascii = _ascii_run(s + i, n - i);
        if (out != i) std::memmove(s + out, s + i, ascii);
        out += ascii;
        i += ascii;
        if (i >= n) break;
        const int len = _sequence(u + i, n - i);
        if (len < 0) {
            i += static_cast<size_t>(-len);  // dropped; the byte that broke it is read again
            continue;
        }
        const uint32_t cp = _code_point(u + i, len);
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

bool _clean_keeps(const char* p, size_t n, bool at_start) {
    auto u = reinterpret_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n;) {
        i += _ascii_run(p + i, n - i);
        if (i >= n) break;
        const int len = _sequence(u + i, n - i);
        if (len < 0) return false;
        const uint32_t cp = _code_point(u + i, len);
        if ((cp == 0xFEFF && i == 0 && at_start) || cp == 0x2212 || _is_unicode_space(cp))
            return false;
        i += static_cast<size_t>(len);
    }
    return true;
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

}  // namespace vx::io::text
