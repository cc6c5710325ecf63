// QPainter adapter: fonts in points, pens in points, clipping and the tight-box ink record.
#include "figure/renderer.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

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

Renderer::Renderer(QPainter* painter, double dpi, double device_scale, Target target)
    : painter_(painter), dpi_(dpi), device_scale_(device_scale), target_(target) {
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
    painter_->drawPolyline(pts, n);
}

void Renderer::draw_polygon(const QPolygonF& poly, const QPen& pen, const QBrush& brush) {
    double g = pen.style() == Qt::NoPen ? 0 : pen.widthF() / 2;
    add_ink(poly.boundingRect().adjusted(-g, -g, g, g));
    if (!painter_) return;
    painter_->setPen(pen);
    painter_->setBrush(brush);
    painter_->drawPolygon(poly);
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
    TextBlock b;
    b.font = font;
    QFontMetricsF fm = metrics(font);
    QRectF lp = fm.tightBoundingRect(QStringLiteral("lp"));
    double lp_asc = -lp.top(), lp_desc = lp.bottom();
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
        if (i == 0) {
            y = asc;
        } else {
            y += std::max(lp_asc * linespacing, asc * linespacing);
        }
        b.widths.push_back(w);
        b.baselines.push_back(y);
        b.width = std::max(b.width, w);
        desc = d;
    }
    b.last_descent = desc;
    b.height = y + desc;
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
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
        double x = placed.local.left();
        if (multialign == HAlign::Center) x += (b.width - b.widths[i]) / 2;
        if (multialign == HAlign::Right) x += b.width - b.widths[i];
        painter_->drawText(QPointF(x, placed.local.top() + b.baselines[i]), b.lines[i]);
    }
    painter_->restore();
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
