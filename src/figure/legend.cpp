// Legends: layout of the entries, the eleven places and the automatic "best" choice.
#include "figure/legend.h"

#include <fmt/format.h>

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "figure/axes.h"
#include "figure/renderer.h"

namespace vx::fig {

std::optional<int> legend_loc_code(std::string_view name) {
    for (std::size_t i = 0; i < LEGEND_LOCATIONS.size(); ++i)
        if (name == LEGEND_LOCATIONS[i]) return int(i);
    return std::nullopt;
}

Legend::Legend(std::vector<LegendEntry> entries, const LegendProps& p)
    : entries_(std::move(entries)),
      fontsize_(p.fontsize),
      frameon_(p.frameon),
      shadow_(p.shadow),
      face_(to_color(p.facecolor)),
      edge_(to_color(p.edgecolor)),
      text_color_(to_color(p.labelcolor)),
      framealpha_(p.framealpha) {
    set_loc(p.loc);
    zorder_ = p.zorder;
    clip_on_ = false;
}

void Legend::set_loc(std::string_view name) {
    auto code = legend_loc_code(name);
    if (!code) throw vx::Error(fmt::format("Posição de legenda inválida: '{}'", name));
    loc_ = *code;
}

std::vector<std::string> Legend::texts() const {
    std::vector<std::string> out;
    for (const auto& e : entries_) out.push_back(e.text);
    return out;
}

void Legend::set_texts(const std::vector<std::string>& t) {
    for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].text = i < t.size() ? t[i] : "";
}

namespace {

// Does the segment a-b cross the rectangle (Liang-Barsky)?
bool segment_hits(QPointF a, QPointF b, const QRectF& r) {
    double t0 = 0, t1 = 1, dx = b.x() - a.x(), dy = b.y() - a.y();
    auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;
        double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    return clip(-dx, a.x() - r.left()) && clip(dx, r.right() - a.x()) &&
           clip(-dy, a.y() - r.top()) && clip(dy, r.bottom() - a.y());
}

// How much drawn data a legend frame at r would hide.
double badness(const Axes& ax, const QRectF& r, const Artist* self) {
    double bad = 0;
    for (const auto& a : ax.artists()) {
        if (!a->visible() || a.get() == self) continue;
        if (a->kind() == ArtistKind::Line) {
            const auto& pts = static_cast<const Line2D&>(*a).drawn_points();
            for (std::size_t i = 0; i < pts.size(); ++i) {
                if (std::isnan(pts[i].x())) continue;
                if (r.contains(pts[i])) bad += 1;
                if (i > 0 && !std::isnan(pts[i - 1].x()) && segment_hits(pts[i - 1], pts[i], r))
                    bad += 1;
            }
        } else if (a->kind() == ArtistKind::Text) {
            const auto& t = static_cast<const Text&>(*a);
            if (t.drawn_extent().boundingRect().intersects(r)) bad += 1;
        } else if (a->kind() == ArtistKind::Fill) {
            // sampled: corners and centre of the candidate inside the band
            const QPointF probes[5] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(),
                                       r.center()};
            for (const auto& p : probes)
                if (a->contains(p)) bad += 1;
        }
    }
    return bad;
}

QRectF place(int code, const QRectF& box, QSizeF size, double pad) {
    double w = size.width(), h = size.height();
    double left = box.left() + pad, right = box.right() - pad - w;
    double top = box.top() + pad, bottom = box.bottom() - pad - h;
    double cx = box.center().x() - w / 2, cy = box.center().y() - h / 2;
    switch (code) {
        case 1:
            return {right, top, w, h};
        case 2:
            return {left, top, w, h};
        case 3:
            return {left, bottom, w, h};
        case 4:
            return {right, bottom, w, h};
        case 5:
        case 7:
            return {right, cy, w, h};
        case 6:
            return {left, cy, w, h};
        case 8:
            return {cx, bottom, w, h};
        case 9:
            return {cx, top, w, h};
        default:
            return {cx, cy, w, h};
    }
}

}  // namespace

void Legend::draw(Renderer& r) {
    drawn_ = QRectF();
    Axes* ax = axes();
    if (!visible_ || !ax) return;
    double f = r.pt(fontsize_);
    double borderpad = 0.4 * f, labelspacing = 0.5 * f, handlelength = 2.0 * f,
           handleheight = 0.7 * f, textpad = 0.8 * f, axespad = 0.5 * f;
    QFont font = r.font(fontsize_);
    std::vector<TextBlock> blocks;
    double text_w = 0, total_h = 0;
    for (const auto& e : entries_) {
        blocks.push_back(r.layout_text(QString::fromStdString(e.text), font));
        text_w = std::max(text_w, blocks.back().width);
        total_h += std::max(blocks.back().height, handleheight);
    }
    if (!entries_.empty()) total_h += labelspacing * double(entries_.size() - 1);
    QSizeF size(2 * borderpad + handlelength + textpad + text_w, 2 * borderpad + total_h);
    QRectF box = ax->box();
    int code = loc_;
    if (code == 0) {
        double best = std::numeric_limits<double>::infinity();
        for (int c = 1; c <= 10; ++c) {
            double b = badness(*ax, place(c, box, size, axespad), this);
            if (b < best) best = b, code = c;
            if (best == 0) break;
        }
    }
    placed_ = code;
    QRectF frame = place(code, box, size, axespad);
    drawn_ = frame;
    r.set_clip(std::nullopt);
    double radius = 0.2 * f;
    QPainterPath path;
    path.addRoundedRect(frame, radius, radius);
    if (frameon_) {
        if (shadow_) {
            QPainterPath sh = path.translated(r.pt(2), r.pt(2));
            Color sc{face_.r * 0.3, face_.g * 0.3, face_.b * 0.3, 0.5};
            r.draw_path(sh, Qt::NoPen, QBrush(sc.qcolor()));
        }
        QPen pen = make_pen(r, edge_.qcolor(framealpha_), 1.0, {}, Qt::SquareCap, Qt::MiterJoin);
        r.draw_path(path, pen, QBrush(face_.qcolor(framealpha_)));
    } else {
        r.add_ink(frame);
    }
    double y = frame.top() + borderpad;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        double row_h = std::max(blocks[i].height, handleheight);
        double cy = y + row_h / 2;
        double hx0 = frame.left() + borderpad, hx1 = hx0 + handlelength;
        if (auto h = entries_[i].handle.lock()) {
            if (h->kind() == ArtistKind::Line) {
                const auto& ln = static_cast<const Line2D&>(*h);
                if (ln.linestyle() != LineStyle::None && ln.linewidth() > 0) {
                    QPen pen =
                        make_pen(r, ln.color().qcolor(ln.alpha()), ln.linewidth(),
                                 dash_pattern(ln.linestyle()),
                                 ln.linestyle() == LineStyle::Solid ? Qt::SquareCap : Qt::FlatCap);
                    QPointF seg[2] = {{hx0, cy}, {hx1, cy}};
                    r.draw_polyline(seg, 2, pen);
                }
                if (ln.marker() != Marker::None) {
                    bool filled = marker_filled(ln.marker());
                    QPen pen = make_pen(
                        r, ln.markeredgecolor().qcolor(ln.alpha()),
                        filled ? ln.markeredgewidth() : std::max(ln.markeredgewidth(), 1.0));
                    QBrush brush = filled ? QBrush(ln.markerfacecolor().qcolor(ln.alpha()))
                                          : QBrush(Qt::NoBrush);
                    r.draw_markers(marker_path(ln.marker(), r.pt(ln.markersize())),
                                   {QPointF((hx0 + hx1) / 2, cy)}, pen, brush);
                }
            } else if (h->kind() == ArtistKind::Fill) {
                const auto& fb = static_cast<const FillBetween&>(*h);
                QRectF patch(hx0, cy - handleheight / 2, handlelength, handleheight);
                QPen pen = fb.edgecolor() ? make_pen(r, fb.edgecolor()->qcolor(fb.alpha()),
                                                     std::max(fb.linewidth(), 0.5))
                                          : QPen(Qt::NoPen);
                r.draw_polygon(QPolygonF(patch), pen, QBrush(fb.facecolor().qcolor(fb.alpha())));
            }
        }
        QPointF anchor(hx1 + textpad, cy);
        PlacedText pl = r.place_text(blocks[i], anchor, HAlign::Left, VAlign::Center, 0);
        r.draw_text(blocks[i], pl, anchor, 0, text_color_.qcolor(), HAlign::Left);
        y += row_h + labelspacing;
    }
}

bool Legend::contains(QPointF p, double tol) const {
    return !drawn_.isNull() && drawn_.adjusted(-tol, -tol, tol, tol).contains(p);
}

}  // namespace vx::fig
