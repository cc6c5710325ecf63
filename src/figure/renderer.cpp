// QPainter adapter: fonts in points, pens in points, clipping and the tight-box ink record.
#include "figure/renderer.h"

#include <QPaintDevice>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vx::fig {

HAlign parse_halign(std::string_view s) {
    if (s == "center" || s == "centre") return HAlign::Center;
    if (s == "right") return HAlign::Right;
    return HAlign::Left;
}

VAlign parse_valign(std::string_view s) {
    if (s == "top") return VAlign::Top;
    if (s == "center" || s == "centre" || s == "center_baseline") return VAlign::Center;
    if (s == "bottom") return VAlign::Bottom;
    return VAlign::Baseline;
}

TextCache::TextCache() : thread_(std::this_thread::get_id()) {}

bool TextCache::usable() const {
    return thread_ == std::this_thread::get_id();
}

void TextCache::clear() {
    sets_.clear();
    entries_ = 0;
}

Renderer::Renderer(QPainter* painter, double dpi, double device_scale, Target target,
                   TextCache* texts)
    : painter_(painter),
      dpi_(dpi),
      device_scale_(device_scale),
      target_(target),
      texts_(texts && texts->usable() ? texts : &own_texts_) {
    if (!painter_) {
        metrics_device_ = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        metrics_device_.setDotsPerMeterX(int(std::lround(72 / 0.0254)));
        metrics_device_.setDotsPerMeterY(int(std::lround(72 / 0.0254)));
    }
    if (painter_) {
        painter_->setRenderHint(QPainter::Antialiasing, true);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
        painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
}

QFont Renderer::font(double size_pt, FontFamily family, bool bold) const {
    QFont f;
    if (family == FontFamily::Mono) {
        f.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
        f.setStyleHint(QFont::Monospace);
    } else {
        f.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
        f.setStyleHint(QFont::SansSerif);
    }
    // Unhinted glyphs keep text widths proportional to the size, so a layout measured at the
    // figure's dpi holds at 300 dpi and in a PDF.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    f.setBold(bold);
    const QPaintDevice* dev = painter_ ? painter_->device() : &metrics_device_;
    double logical_dpi = dev ? dev->logicalDpiY() : 72.0;
    if (logical_dpi <= 0) logical_dpi = 72.0;
    double px = std::max(size_pt, 0.5) * dpi_ / 72.0;
    f.setPointSizeF(px * 72.0 / logical_dpi);
    return f;
}

int Renderer::device_dpi() const {
    const QPaintDevice* dev = painter_ ? painter_->device() : &metrics_device_;
    return dev ? dev->logicalDpiY() : 72;
}

QFontMetricsF Renderer::metrics(const QFont& f) const {
    QPaintDevice* dev = painter_ ? painter_->device() : const_cast<QImage*>(&metrics_device_);
    return QFontMetricsF(f, dev);
}

void Renderer::set_clip(std::optional<QRectF> r) {
    clip_ = r;
    if (!painter_) return;
    if (r) {
        painter_->setClipRect(*r);
    } else {
        painter_->setClipping(false);
    }
}

void Renderer::add_ink(const QRectF& r) {
    QRectF box = r.normalized();
    if (clip_) box = box.intersected(*clip_);
    if (box.isEmpty() && box.width() <= 0 && box.height() <= 0) return;
    ink_ = ink_.isNull() ? box : ink_.united(box);
}

QPointF Renderer::snap(QPointF p, double pen_width) const {
    if (!painter_ || vector()) return p;
    QTransform t = painter_->deviceTransform();
    if (t.isRotating()) return p;
    QPointF d = t.map(p);
    double w = std::max(1.0, std::round(pen_width * t.m11()));
    double off = std::fmod(w, 2.0) == 1.0 ? 0.5 : 0.0;
    // Nearest pixel edge, then its centre for odd widths: values a hair apart (a grid line at
    // the limit and the frame) land on the same row.
    QPointF s(std::floor(d.x() + 0.5) + off, std::floor(d.y() + 0.5) + off);
    bool ok = false;
    QTransform inv = t.inverted(&ok);
    return ok ? inv.map(s) : p;
}

void Renderer::draw_snapped_segment(QPointF a, QPointF b, const QPen& pen) {
    if (pen.style() == Qt::NoPen) return;
    double w = pen.widthF();
    QPointF sa = snap(a, w), sb = snap(b, w);
    // Keep the free coordinate of a horizontal or vertical segment as it was.
    if (std::fabs(a.y() - b.y()) < 1e-9) sa.setX(a.x()), sb.setX(b.x());
    if (std::fabs(a.x() - b.x()) < 1e-9) sa.setY(a.y()), sb.setY(b.y());
    QPointF seg[2] = {sa, sb};
    draw_polyline(seg, 2, pen);
}

void Renderer::fill_rect(const QRectF& r, const QColor& c) {
    add_ink(r);
    if (painter_ && c.alpha() > 0) painter_->fillRect(r, c);
}

void Renderer::draw_path(const QPainterPath& p, const QPen& pen, const QBrush& brush) {
    double grow = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    add_ink(p.boundingRect().adjusted(-grow, -grow, grow, grow));
    if (!painter_) return;
    painter_->setPen(pen);
    painter_->setBrush(brush);
    painter_->drawPath(p);
}

std::vector<QPointF> simplify_polyline(const QPointF* pts, int n, double tol) {
    std::vector<QPointF> out;
    if (n <= 2) {
        out.assign(pts, pts + std::max(n, 0));
        return out;
    }
    std::vector<char> keep(static_cast<std::size_t>(n), 0);
    keep[0] = keep[static_cast<std::size_t>(n - 1)] = 1;
    const double tol2 = tol * tol;
    std::vector<std::pair<int, int>> spans{{0, n - 1}};
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        if (b - a < 2) continue;
        const QPointF p = pts[a], d = pts[b] - p;
        const double len2 = d.x() * d.x() + d.y() * d.y();
        double worst = -1;
        int at = -1;
        for (int i = a + 1; i < b; ++i) {
            const QPointF q = pts[i] - p;
            double t = len2 > 0 ? (q.x() * d.x() + q.y() * d.y()) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = q.x() - t * d.x(), ey = q.y() - t * d.y();
            const double e2 = ex * ex + ey * ey;
            if (e2 > worst) worst = e2, at = i;
        }
        if (!(worst <= tol2)) {  // NaN distances keep the point
            keep[static_cast<std::size_t>(at)] = 1;
            spans.emplace_back(a, at);
            spans.emplace_back(at, b);
        }
    }
    for (int i = 0; i < n; ++i)
        if (keep[static_cast<std::size_t>(i)]) out.push_back(pts[i]);
    return out;
}

void Renderer::draw_polyline(const QPointF* pts, int n, const QPen& pen) {
    if (n < 2) return;
    double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, pts[i].x()), x1 = std::max(x1, pts[i].x());
        y0 = std::min(y0, pts[i].y()), y1 = std::max(y1, pts[i].y());
    }
    double g = pen.widthF() / 2;
    add_ink(QRectF(QPointF(x0 - g, y0 - g), QPointF(x1 + g, y1 + g)));
    if (!painter_) return;
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    // The stroker fills one polygon per call; thousands of points that cross each other make
    // that polygon very slow. Long opaque lines are painted in overlapping runs instead (the
    // seams are invisible at that density); ordinary lines in one stroke.
    std::vector<QPointF> simple;
    if (n > kSimplifyFrom && pen.style() == Qt::SolidLine) {
        simple = simplify_polyline(pts, n, kSimplifyTolerance / std::max(1.0, device_scale_));
        pts = simple.data();
        n = static_cast<int>(simple.size());
    }
    constexpr int RUN = 256;
    if (n <= 4096 || pen.color().alpha() < 255 || pen.style() != Qt::SolidLine) {
        painter_->drawPolyline(pts, n);
        return;
    }
    for (int i = 0; i < n - 1; i += RUN) {
        int len = std::min(RUN + 1, n - i);
        painter_->drawPolyline(pts + i, len);
    }
}

void Renderer::draw_dense_line(const std::vector<QPointF>& pts, const QColor& color,
                               double width_pt, Qt::PenCapStyle cap) {
    if (pts.size() < 2) return;
    double w = pt(width_pt);
    {
        double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
        for (const auto& p : pts) {
            if (std::isnan(p.x())) continue;
            x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
        }
        if (!(x0 <= x1)) return;
        add_ink(QRectF(QPointF(x0 - w / 2, y0 - w / 2), QPointF(x1 + w / 2, y1 + w / 2)));
    }
    if (!painter_) return;
    QPaintDevice* dev = painter_->device();
    QTransform t = painter_->deviceTransform();
    QImage* img = (dev && dev->devType() == QInternal::Image) ? static_cast<QImage*>(dev) : nullptr;
    bool ok = img && !t.isRotating() && t.m11() > 0 && t.m22() > 0 &&
              (img->format() == QImage::Format_ARGB32_Premultiplied ||
               img->format() == QImage::Format_RGB32);
    if (!ok) {
        QPen pen(color);
        pen.setWidthF(w);
        pen.setCapStyle(cap);
        pen.setJoinStyle(Qt::RoundJoin);
        std::size_t start = 0;
        for (std::size_t i = 0; i <= pts.size(); ++i) {
            if (i == pts.size() || std::isnan(pts[i].x())) {
                if (i > start + 1) draw_polyline(&pts[start], int(i - start), pen);
                start = i + 1;
            }
        }
        return;
    }
    // Device-space geometry, in sub-columns of 1/S pixel so that steep edges keep their
    // horizontal antialiasing.
    constexpr int S = 4;
    const double sx = t.m11(), sy = t.m22(), tx = t.dx(), ty = t.dy();
    const double r = w * sx / 2;  // pen radius in device pixels
    QRectF clip_dev(0, 0, img->width(), img->height());
    if (clip_) {
        QRectF c(clip_->left() * sx + tx, clip_->top() * sy + ty, clip_->width() * sx,
                 clip_->height() * sy);
        clip_dev = clip_dev.intersected(c);
    }
    if (clip_dev.isEmpty()) return;
    double xmin = INFINITY, xmax = -INFINITY;
    for (const auto& p : pts)
        if (!std::isnan(p.x())) xmin = std::min(xmin, p.x()), xmax = std::max(xmax, p.x());
    long c0 = long(std::floor(xmin * sx + tx - r)) - 1,
         c1 = long(std::ceil(xmax * sx + tx + r)) + 1;
    c0 = std::max(c0, long(std::floor(clip_dev.left())));
    c1 = std::min(c1, long(std::ceil(clip_dev.right())));
    if (c1 <= c0) return;
    const long R = long(std::ceil(r * S)) + 1;  // dilation reach in sub-columns
    const long n = (c1 - c0) * S + 2 * R;
    const long base = c0 * S - R;  // sub-column index of slot 0
    // The pen's disk: its half-height at each sub-column offset 0..D it reaches.
    std::vector<float> disk;
    for (long d = 0; d <= R; ++d) {
        const double dx = double(d) / S;
        if (dx * dx <= r * r) disk.push_back(float(std::sqrt(r * r - dx * dx)));
    }
    const long D = long(disk.size()) - 1;
    // The envelopes live in the renderer: a figure of many curves paints them one after another.
    // Those of the path have D empty slots on either side for the dilation to read.
    const long padded = n + 2 * D;
    lines_.assign(2 * std::size_t(padded + n), 0.f);
    float* const lo = lines_.data() + D;
    float* const hi = lo + padded;
    float* const dlo = hi + n + D;
    float* const dhi = dlo + n;
    std::fill(lo - D, lo - D + padded, INFINITY), std::fill(hi - D, hi - D + padded, -INFINITY);
    std::fill(dlo, dhi, INFINITY), std::fill(dhi, dhi + n, -INFINITY);
    // Widen each sub-column's interval by the stretch of the device-space segment a-b over it
    // (x in sub-columns, y in pixels): the segment's height at each sub-column edge it crosses,
    // and its ends in the first and the last.
    auto cover = [&](double ax, double ay, double bx, double by, float* lo_, float* hi_) {
        if (bx < ax) std::swap(ax, bx), std::swap(ay, by);
        const long ka = long(std::floor(ax)) - base, kb = long(std::floor(bx)) - base;
        if (kb < 0 || ka >= n) return;
        const auto widen = [&](long k, double ya, double yb) {
            const float l = float(std::min(ya, yb)), h = float(std::max(ya, yb));
            lo_[k] = std::min(lo_[k], l);
            hi_[k] = std::max(hi_[k], h);
        };
        if (ka == kb) {
            widen(ka, ay, by);
            return;
        }
        const double slope = (by - ay) / (bx - ax);
        // Edges ka+1..kb, those of slots inside the envelopes only.
        const long ja = std::max(ka + 1, 1L), jb = std::min(kb, n);
        double prev = ja == ka + 1 ? ay : ay + slope * (double(ja - 1 + base) - ax);
        for (long j = ja; j <= jb; ++j) {
            const double e = ay + slope * (double(j + base) - ax);
            widen(j - 1, prev, e);
            prev = e;
        }
        if (kb < n) widen(kb, prev, by);
    };
    auto to_dev = [&](QPointF p) { return QPointF(p.x() * sx + tx, p.y() * sy + ty); };
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        QPointF a = pts[i], b = pts[i + 1];
        if (std::isnan(a.x()) || std::isnan(b.x())) continue;
        const QPointF da = to_dev(a), db = to_dev(b);
        cover(da.x() * S, da.y(), db.x() * S, db.y(), lo, hi);
    }
    // Dilate by the pen's disk: the union of round-capped segments. One straight pass over the
    // envelopes for each pair of offsets ±d (empty slots are ±infinity and stay out of every
    // min and max).
    if (D >= 0) {
        for (long j = 0; j < n; ++j) dlo[j] = lo[j] - disk[0], dhi[j] = hi[j] + disk[0];
        for (long d = 1; d <= D; ++d) {
            const float e = disk[std::size_t(d)];
            for (long j = 0; j < n; ++j) {
                dlo[j] = std::min(dlo[j], std::min(lo[j - d], lo[j + d]) - e);
                dhi[j] = std::max(dhi[j], std::max(hi[j - d], hi[j + d]) + e);
            }
        }
    }
    if (cap == Qt::SquareCap) {
        // Square caps: each run's ends reach half the pen further along their first and last
        // segments, as a rectangle as wide as the pen (the disk there lies inside it).
        // The run's end point and the first point along it that differs from it, stepping by
        // step (+1 from the first point, -1 from the last) as far as the run's other end.
        auto square = [&](long end, long step, long other) {
            const QPointF p = to_dev(pts[std::size_t(end)]);
            QPointF q = p;
            for (long j = end + step; j != other + step && q == p; j += step)
                q = to_dev(pts[std::size_t(j)]);
            const double len = std::hypot(q.x() - p.x(), q.y() - p.y());
            if (!(len > 0)) return;
            const double ux = (p.x() - q.x()) / len * r, uy = (p.y() - q.y()) / len * r;
            const QPointF c[4] = {{p.x() - uy, p.y() + ux},
                                  {p.x() - uy + ux, p.y() + ux + uy},
                                  {p.x() + uy + ux, p.y() - ux + uy},
                                  {p.x() + uy, p.y() - ux}};
            for (int e = 0; e < 4; ++e) {
                const QPointF &u = c[e], &v = c[(e + 1) % 4];
                cover(u.x() * S, u.y(), v.x() * S, v.y(), dlo, dhi);
            }
        };
        const std::size_t m = pts.size();
        for (std::size_t i = 0; i < m; ++i) {
            if (std::isnan(pts[i].x())) continue;
            std::size_t j = i;
            while (j + 1 < m && !std::isnan(pts[j + 1].x())) ++j;
            if (j > i) {
                square(long(i), 1, long(j));
                square(long(j), -1, long(i));
            }
            i = j;
        }
    }
    // Paint column by column, straight into the image's premultiplied pixels: a pixel's
    // coverage is the mean over its sub-columns of the stretch of the pixel's row they cover.
    const float ytop = float(clip_dev.top()), ybot = float(clip_dev.bottom());
    const int ca = color.alpha();
    const double fa = ca / 255.0;
    // The colour premultiplied; blends below work on two channels of a pixel at a time, in
    // fixed point with coverage in 1/256 (a channel never exceeds its alpha, so the sums of a
    // channel stay within 16 bits).
    const QRgb solid = qRgba(int(color.red() * fa + 0.5), int(color.green() * fa + 0.5),
                             int(color.blue() * fa + 0.5), ca);
    const quint32 src_rb = solid & 0x00ff00ffu, src_ag = (solid >> 8) & 0x00ff00ffu;
    const QRgb opaque_bits = img->format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
    const auto blend = [&](QRgb* px, quint32 c8) {
        const quint32 keep = 256u - (c8 * quint32(ca) + 254u) / 255u;
        const QRgb d = *px;
        const quint32 rb = (src_rb * c8 + (d & 0x00ff00ffu) * keep + 0x00800080u) >> 8;
        const quint32 ag = (src_ag * c8 + ((d >> 8) & 0x00ff00ffu) * keep + 0x00800080u);
        *px = (rb & 0x00ff00ffu) | (ag & 0xff00ff00u) | opaque_bits;
    };
    uchar* const bits = img->bits();  // once: scanLine() checks for a shared image every call
    const qsizetype stride = img->bytesPerLine();
    // Rows of non-negative coordinates (the clip lies on the image).
    const auto row_floor = [](float v) { return long(v); };
    const auto row_ceil = [](float v) {
        const long whole = long(v);
        return whole + (float(whole) < v);
    };
    typedef float Lanes __attribute__((vector_size(4 * sizeof(float))));
    static_assert(S == 4, "one lane per sub-column");
    const long cols_from = std::max(c0, 0L), cols_to = std::min(c1, long(img->width()));
    for (long c = cols_from; c < cols_to; ++c) {
        const long k = c * S - base;
        Lanes L, H;
        float span_lo = INFINITY, span_hi = -INFINITY;
        float full_lo = -INFINITY, full_hi = INFINITY;  // rows every sub-column covers
        for (int q = 0; q < S; ++q) {
            L[q] = std::max(dlo[k + q], ytop);
            H[q] = std::min(dhi[k + q], ybot);
            if (L[q] < H[q]) span_lo = std::min(span_lo, L[q]), span_hi = std::max(span_hi, H[q]);
            full_lo = std::max(full_lo, L[q]);
            full_hi = std::min(full_hi, H[q]);
        }
        if (!(span_lo < span_hi)) continue;
        const long y0 = row_floor(span_lo);
        const long y1 = std::min(row_ceil(span_hi), long(img->height()));
        // Whole pixels inside every sub-column's span are covered fully.
        long f0 = y1, f1 = y1;
        if (full_lo < full_hi) {
            f0 = std::clamp(row_ceil(full_lo), y0, y1);
            f1 = std::clamp(row_floor(full_hi), f0, y1);
        }
        uchar* const col = bits + c * qsizetype(sizeof(QRgb));
        const auto partial = [&](long y) {
            const Lanes top = Lanes{} + float(y), bottom = top + 1.f;
            Lanes in = (H < bottom ? H : bottom) - (L > top ? L : top);
            in = in > 0.f ? in : 0.f;
            const quint32 c8 = quint32((in[0] + in[1] + in[2] + in[3]) * (256.f / S) + 0.5f);
            if (c8 > 0) blend(reinterpret_cast<QRgb*>(col + y * stride), c8);
        };
        for (long y = y0; y < f0; ++y) partial(y);
        // An opaque colour takes the fully covered pixels as it is; a translucent one blends
        // at full coverage.
        if (ca == 255)
            for (long y = f0; y < f1; ++y) *reinterpret_cast<QRgb*>(col + y * stride) = solid;
        else
            for (long y = f0; y < f1; ++y) blend(reinterpret_cast<QRgb*>(col + y * stride), 256u);
        for (long y = f1; y < y1; ++y) partial(y);
    }
}

void Renderer::draw_polygon(const QPolygonF& poly, const QPen& pen, const QBrush& brush) {
    double g = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    add_ink(poly.boundingRect().adjusted(-g, -g, g, g));
    if (!painter_) return;
    painter_->setPen(pen);
    painter_->setBrush(brush);
    painter_->drawPolygon(poly);
}

void Renderer::draw_lines(const std::vector<QLineF>& lines, const QPen& pen) {
    if (lines.empty() || pen.style() == Qt::NoPen) return;
    QRectF box;
    for (const QLineF& l : lines) box = box.united(QRectF(l.p1(), l.p2()).normalized());
    const double g = pen.widthF() / 2;
    add_ink(box.adjusted(-g, -g, g, g));
    if (!painter_) return;
    painter_->setPen(pen);
    painter_->drawLines(lines.data(), int(lines.size()));
}

void Renderer::draw_markers(const QPainterPath& marker, const std::vector<QPointF>& at,
                            const QPen& pen, const QBrush& brush) {
    if (at.empty()) return;
    double g = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    QRectF mb = marker.boundingRect().adjusted(-g, -g, g, g);
    double x0 = at[0].x(), x1 = x0, y0 = at[0].y(), y1 = y0;
    for (const auto& p : at) {
        x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
    }
    add_ink(
        QRectF(QPointF(x0 + mb.left(), y0 + mb.top()), QPointF(x1 + mb.right(), y1 + mb.bottom())));
    if (!painter_) return;
    painter_->setPen(pen);
    painter_->setBrush(brush);
    if (at.size() > 4000 && !vector()) {
        // Many markers: paint one sprite at device resolution and stamp it.
        double s = device_scale_;
        QRectF dev = QRectF(mb.left() * s, mb.top() * s, mb.width() * s, mb.height() * s);
        QRect ir = dev.toAlignedRect().adjusted(-1, -1, 1, 1);
        QImage sprite(ir.size(), QImage::Format_ARGB32_Premultiplied);
        sprite.fill(Qt::transparent);
        {
            QPainter sp(&sprite);
            sp.setRenderHint(QPainter::Antialiasing, true);
            sp.translate(-ir.left(), -ir.top());
            sp.scale(s, s);
            sp.setPen(pen);
            sp.setBrush(brush);
            sp.drawPath(marker);
        }
        painter_->save();
        QTransform t = painter_->worldTransform();
        painter_->resetTransform();
        for (const auto& p : at) {
            QPointF d = t.map(p);
            painter_->drawImage(
                QPointF(std::round(d.x()) + ir.left(), std::round(d.y()) + ir.top()), sprite);
        }
        painter_->restore();
        return;
    }
    for (const auto& p : at) {
        painter_->translate(p);
        painter_->drawPath(marker);
        painter_->translate(-p);
    }
}

TextBlock Renderer::layout_text(const QString& text, const QFont& font, double linespacing) const {
    // A figure lays out the same texts more than once (a table measures its cells before it
    // paints them, rows repeat a model's name, a redraw repeats them all): each is laid out once
    // per font while its cache lasts. A cache that grows past many thousands of texts (tick
    // labels of many zooms) starts again.
    constexpr std::size_t kMaxTexts = 20000;
    if (texts_->entries_ > kMaxTexts) texts_->clear();
    auto& sets = texts_->sets_;
    // One font measures differently on devices of another dpi.
    const int dpi = device_dpi();
    auto set = std::find_if(sets.begin(), sets.end(), [&](const TextCache::Set& l) {
        return l.dpi == dpi && l.linespacing == linespacing && l.font == font;
    });
    if (set == sets.end()) {
        QFontMetricsF fm = metrics(font);
        QRectF lp = fm.tightBoundingRect(QStringLiteral("lp"));
        sets.push_back({font, dpi, linespacing, fm, -lp.top(), lp.bottom(), {}, {}});
        set = std::prev(sets.end());
    }
    auto known = set->blocks.find(text);
    if (known != set->blocks.end()) return known->second;
    TextBlock b;
    b.font = font;
    const QFontMetricsF& fm = set->metrics;
    const double lp_asc = set->lp_ascent, lp_desc = set->lp_descent;
    b.lines = [&] {
        std::vector<QString> out;
        for (const QString& s : text.split(QLatin1Char('\n'))) out.push_back(s);
        return out;
    }();
    double y = 0, desc = lp_desc;
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
        const QString& line = b.lines[i];
        double w = fm.horizontalAdvance(line);
        double asc = lp_asc, d = lp_desc;
        if (!line.isEmpty()) {
            QRectF t = fm.tightBoundingRect(line);
            asc = std::max(asc, -t.top());
            d = std::max(d, t.bottom());
        }
        // The next baseline sits below the previous line's descent by the larger of the line
        // spacing times the ascent of "lp" and of this line.
        if (i == 0) {
            y = asc;
        } else {
            y += desc + std::max(lp_asc * linespacing, asc * linespacing);
        }
        b.widths.push_back(w);
        b.baselines.push_back(y);
        b.width = std::max(b.width, w);
        desc = d;
    }
    b.last_descent = desc;
    b.height = y + desc;
    set->blocks.emplace(text, b);
    ++texts_->entries_;
    return b;
}

PlacedText Renderer::place_text(const TextBlock& b, QPointF anchor, HAlign ha, VAlign va,
                                double rotation) const {
    double left = 0, top = 0;
    switch (ha) {
        case HAlign::Left:
            left = 0;
            break;
        case HAlign::Center:
            left = -b.width / 2;
            break;
        case HAlign::Right:
            left = -b.width;
            break;
    }
    switch (va) {
        case VAlign::Top:
            top = 0;
            break;
        case VAlign::Center:
            top = -b.height / 2;
            break;
        case VAlign::Bottom:
            top = -b.height;
            break;
        case VAlign::Baseline:
            top = -(b.height - b.last_descent);
            break;
    }
    PlacedText p;
    p.local = QRectF(left, top, b.width, b.height);
    QTransform t;
    t.translate(anchor.x(), anchor.y());
    t.rotate(-rotation);
    p.polygon = t.map(QPolygonF(p.local));
    return p;
}

void Renderer::draw_text(const TextBlock& b, const PlacedText& placed, QPointF anchor,
                         double rotation, const QColor& color, HAlign multialign) {
    add_ink(placed.polygon.boundingRect());
    if (!painter_ || color.alpha() == 0) return;
    painter_->save();
    painter_->translate(anchor);
    if (rotation != 0) painter_->rotate(-rotation);
    painter_->setFont(b.font);
    painter_->setPen(color);
    // On raster targets each line is shaped once per cache and its glyphs drawn as they are;
    // vector targets get the text itself (searchable, selectable).
    TextCache::Set* set = nullptr;
    if (!vector()) {
        auto& sets = texts_->sets_;
        const int dpi = device_dpi();
        auto it = std::find_if(sets.begin(), sets.end(), [&](const TextCache::Set& l) {
            return l.dpi == dpi && l.font == b.font;
        });
        if (it != sets.end()) set = &*it;
    }
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
        double x = placed.local.left();
        if (multialign == HAlign::Center) x += (b.width - b.widths[i]) / 2;
        if (multialign == HAlign::Right) x += b.width - b.widths[i];
        const QPointF at(x, placed.local.top() + b.baselines[i]);
        if (!set) {
            painter_->drawText(at, b.lines[i]);
            continue;
        }
        auto line = set->lines.find(b.lines[i]);
        if (line == set->lines.end()) {
            QTextLayout layout(b.lines[i], b.font, painter_->device());
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine tl = layout.createLine();
            if (tl.isValid()) tl.setPosition(QPointF(0, 0));
            layout.endLayout();
            TextCache::Line shaped{layout.glyphRuns(), tl.isValid() ? tl.ascent() : 0.0};
            line = set->lines.emplace(b.lines[i], std::move(shaped)).first;
            ++texts_->entries_;
        }
        for (const QGlyphRun& run : line->second.runs)
            painter_->drawGlyphRun(at - QPointF(0, line->second.ascent), run);
    }
    painter_->restore();
}

PlacedText Renderer::draw_label(const std::string& text, const QFont& font, QPointF anchor,
                                HAlign ha, VAlign va, double rotation, const QColor& color) {
    TextBlock tb = layout_text(QString::fromStdString(text), font);
    PlacedText pl = place_text(tb, anchor, ha, va, rotation);
    draw_text(tb, pl, anchor, rotation, color, ha);
    return pl;
}

QPen make_pen(const Renderer& r, const QColor& color, double width_pt,
              const std::vector<double>& dashes, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    if (width_pt <= 0 || color.alpha() == 0) return QPen(Qt::NoPen);
    QPen pen(color);
    pen.setWidthF(r.pt(width_pt));
    pen.setCapStyle(cap);
    pen.setJoinStyle(join);
    if (!dashes.empty()) {
        QList<qreal> d;
        for (double v : dashes) d.push_back(v);
        pen.setDashPattern(d);
    }
    return pen;
}

}  // namespace vx::fig
