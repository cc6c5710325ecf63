// PNG chunks, CRC and filtered scanlines; deflate through Qt's zlib (qCompress).
#include "figure/png_writer.h"

#include <QByteArray>

#include <array>
#include <cmath>
#include <cstdint>

namespace vx::fig {
namespace {

// Turns a QImage into a complete PNG held in memory. The encoder converts the pixels to 8-bit RGB
// or RGBA, filters every row into one buffer, compresses that buffer in a single call, then
// appends the signature and the chunks in file order. Each chunk carries a checksum computed from
// a lookup table that is built once, on first use.
const std::array<std::uint32_t, 256>& crc_table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Returns the running value without the final inversion, so the caller must XOR it with
// 0xffffffff.
std::uint32_t crc(const char* data, qsizetype n, std::uint32_t c = 0xffffffffu) {
    const auto& t = crc_table();
    for (qsizetype i = 0; i < n; ++i) c = t[(c ^ std::uint8_t(data[i])) & 0xff] ^ (c >> 8);
    return c;
}

void put32(QByteArray& b, std::uint32_t v) {
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// The length counts the payload alone, but the checksum covers type and payload, hence the joined
// buffer.
void chunk(QByteArray& out, const char type[4], const QByteArray& data) {
    put32(out, std::uint32_t(data.size()));
    QByteArray td(type, 4);
    td.append(data);
    out.append(td);
    put32(out, crc(td.constData(), td.size()) ^ 0xffffffffu);
}

}  // namespace

QByteArray encode_png(const QImage& src, double dpi, int level) {
    if (src.isNull()) return {};
    bool alpha = src.hasAlphaChannel();
    QImage img = src.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int w = img.width(), h = img.height(), bpp = alpha ? 4 : 3;
    const qsizetype row = qsizetype(w) * bpp;
    // "Up" filter: a row identical to the one above (background, frames) becomes zeros.
    QByteArray raw;
    // The extra byte per row holds the filter type: 100 RGB pixels take 301 bytes.
    raw.resize((row + 1) * h);
    char* o = raw.data();
    for (int y = 0; y < h; ++y) {
        const uchar* cur = img.constScanLine(y);
        const uchar* prev = y > 0 ? img.constScanLine(y - 1) : nullptr;
        *o++ = 2;
        if (prev) {
            // The difference wraps modulo 256: 10 below 250 stores 16, and a decoder gets 250 + 16
            // = 266, that is 10.
            for (qsizetype i = 0; i < row; ++i) *o++ = char(cur[i] - prev[i]);
        } else {
            for (qsizetype i = 0; i < row; ++i) *o++ = char(cur[i]);
        }
    }
    QByteArray z = qCompress(raw, level);
    z.remove(0, 4);  // qCompress prefixes the uncompressed length; the rest is a zlib stream

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr;
    put32(ihdr, std::uint32_t(w));
    put32(ihdr, std::uint32_t(h));
    ihdr.append(char(8))
        .append(char(alpha ? 6 : 2))
        .append(char(0))
        .append(char(0))
        .append(char(0));
    chunk(out, "IHDR", ihdr);
    QByteArray phys;
    // pHYs counts pixels per metre, so 100 dpi becomes 3937.
    auto ppm = std::uint32_t(std::lround(dpi / 0.0254));
    put32(phys, ppm);
    put32(phys, ppm);
    phys.append(char(1));
    chunk(out, "pHYs", phys);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", QByteArray());
    return out;
}

}  // namespace vx::fig
