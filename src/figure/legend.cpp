// Legends: layout of the entries, the eleven places and the automatic "best" choice.
#include "figure/legend.h"

#include <fmt/format.h>

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "base/error.h"
#include "figure/arrow.h"
#include "figure/axes.h"
#include "figure/renderer.h"
#include "figure/table.h"
#include "figure/text.h"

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

// Area enclosed by a polygon (shoelace; the closing edge is implied).
double polygon_area(const QPolygonF& p) {
    double twice = 0;
    for (qsizetype i = 0, n = p.size(); i < n; ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[(i + 1) % n];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

double path_area(const QPainterPath& path) {
    double area = 0;
    for (const auto& poly : path.toFillPolygons()) area += polygon_area(poly);
    return area;
}

// What a legend frame would hide: the area of texts, boxes, arrows and tables it would cover
// (display units squared), and a count of the data it would cover (points and segments of
// lines, sampled probes of filled bands). Covering any text or annotation is worse than covering
// any amount of data: a curve stays visible through a translucent frame, a covered text does not.
struct Cover {
    double annotations = 0;
    double data = 0;
    bool operator<(const Cover& o) const {
        return annotations != o.annotations ? annotations < o.annotations : data < o.data;
    }
    bool empty() const { return annotations == 0 && data == 0; }
};

// The part of a candidate frame over the axes' keep-clear X interval (display units); empty when
// there is none or the frame lies beside it.
QRectF head_part(const Axes& ax, const QRectF& r) {
    const auto& head = ax.keep_clear_x();
    if (!head) return {};
    const bool log_x = ax.xaxis().log;
    const auto at = [&](double x) {
        return log_x && !(x > 0) ? ax.box().left() : ax.to_display(x, 0, Coords::XDataYAxes).x();
    };
    double x0 = at(head->first), x1 = at(head->second);
    if (!std::isfinite(x0) || !std::isfinite(x1)) return {};
    if (x0 > x1) std::swap(x0, x1);
    return r.intersected(QRectF(x0, r.top(), x1 - x0, r.height()));
}

// The drawn points of a line in blocks of kBlock, each with the bounds of its points and of the
// point before it (the start of its first segment): a candidate frame that a block's bounds miss
// holds none of its points and meets none of its segments.
constexpr std::size_t kBlock = 32;
struct Bounds {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    void add(QPointF p) {
        if (std::isnan(p.x()) || std::isnan(p.y())) return;
        x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
    }
    // Closed, as QRectF::contains and segment_hits are.
    bool meets(const QRectF& r) const {
        return x0 <= r.right() && x1 >= r.left() && y0 <= r.bottom() && y1 >= r.top();
    }
};
using LineBlocks = std::unordered_map<const Artist*, std::vector<Bounds>>;

LineBlocks line_blocks(const Axes& ax) {
    LineBlocks out;
    for (const auto& a : ax.artists()) {
        if (a->kind() != ArtistKind::Line) continue;
        const auto& pts = static_cast<const Line2D&>(*a).drawn_points();
        auto& blocks = out[a.get()];
        for (std::size_t s = 0; s < pts.size(); s += kBlock) {
            Bounds b;
            if (s > 0) b.add(pts[s - 1]);
            for (std::size_t i = s; i < std::min(pts.size(), s + kBlock); ++i) b.add(pts[i]);
            blocks.push_back(b);
        }
    }
    return out;
}

Cover badness(const Axes& ax, const QRectF& r, const Artist* self, double px_per_pt,
              const LineBlocks& line_bounds) {
    Cover bad;
    const QPolygonF frame(r);
    QPainterPath frame_path;
    frame_path.addRect(r);
    // Data under the frame inside the head count as a covered annotation: the legend goes
    // elsewhere whenever it can.
    const QRectF head = head_part(ax, r);
    // So do the points to keep clear, with a few display units of margin.
    const QRectF guard = r.adjusted(-3, -3, 3, 3);
    for (const auto& [x, y] : ax.keep_clear_points()) {
        const QPointF p = ax.to_display(x, y, Coords::Data);
        if (std::isfinite(p.x()) && std::isfinite(p.y()) && guard.contains(p)) bad.annotations += 1;
    }
    for (const auto& a : ax.artists()) {
        if (!a->visible() || a.get() == self) continue;
        switch (a->kind()) {
            case ArtistKind::Line: {
                const auto& line = static_cast<const Line2D&>(*a);
                const auto& pts = line.drawn_points();
                // Lines across the axes (levels, markers of an instant) are not data of the head.
                const bool in_data = line.coords() == Coords::Data && !head.isEmpty();
                const auto blocks = line_bounds.find(a.get());
                for (std::size_t i = 0; i < pts.size(); ++i) {
                    if (i % kBlock == 0 && blocks != line_bounds.end() &&
                        i / kBlock < blocks->second.size()) {
                        const Bounds& b = blocks->second[i / kBlock];
                        if (!b.meets(r) && !(in_data && b.meets(head))) {
                            i += kBlock - 1;
                            continue;
                        }
                    }
                    if (std::isnan(pts[i].x())) continue;
                    if (r.contains(pts[i])) bad.data += 1;
                    const bool joined = i > 0 && !std::isnan(pts[i - 1].x());
                    if (joined && segment_hits(pts[i - 1], pts[i], r)) bad.data += 1;
                    if (in_data && (head.contains(pts[i]) ||
                                    (joined && segment_hits(pts[i - 1], pts[i], head))))
                        bad.annotations += 1;
                }
                break;
            }
            case ArtistKind::Fill: {
                // sampled: corners and centre of the candidate inside the band
                const QPointF probes[5] = {r.topLeft(), r.topRight(), r.bottomLeft(),
                                           r.bottomRight(), r.center()};
                for (const auto& p : probes)
                    if (a->contains(p)) bad.data += 1;
                if (!head.isEmpty()) {
                    const QPointF in_head[5] = {head.topLeft(), head.topRight(), head.bottomLeft(),
                                                head.bottomRight(), head.center()};
                    for (const auto& p : in_head)
                        if (a->contains(p)) bad.annotations += 1;
                }
                break;
            }
            case ArtistKind::Text: {
                const QPolygonF& ext = static_cast<const Text&>(*a).drawn_extent();
                if (ext.isEmpty() || !ext.boundingRect().intersects(r)) break;
                // A sliver still counts: touching a box is already covering it.
                bad.annotations += std::max(polygon_area(ext.intersected(frame)), 1.0);
                break;
            }
            case ArtistKind::Arrow: {
                const auto& arrow = static_cast<const Arrow&>(*a);
                Arrow::Shape s = arrow.shape(px_per_pt);
                QPainterPathStroker stroker;
                stroker.setWidth(std::max(arrow.linewidth() * px_per_pt, 1.0));
                QPainterPath drawn = stroker.createStroke(s.stroke);
                drawn.addPath(s.fill);
                if (!drawn.intersects(r)) break;
                bad.annotations +=
                    std::max(path_area(drawn.simplified().intersected(frame_path)), 1.0);
                break;
            }
            case ArtistKind::Table: {
                QRectF t = static_cast<const Table&>(*a).drawn_rect().intersected(r);
                if (!t.isEmpty()) bad.annotations += std::max(t.width() * t.height(), 1.0);
                break;
            }
            default:
                break;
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

namespace {

// A legend's spacings, in display units, from its font size in display units.
struct Spacing {
    double borderpad, labelspacing, handlelength, handleheight, textpad, axespad, columnspacing;
    explicit Spacing(double f)
        : borderpad(0.4 * f),
          labelspacing(0.5 * f),
          handlelength(2.0 * f),
          handleheight(0.7 * f),
          textpad(0.8 * f),
          axespad(0.5 * f),
          columnspacing(2.0 * f) {}
};

// A legend set beside the axes shrinks its type, down to this size (points), while its columns
// would take more than this share of the axes' width.
constexpr double kMinOutsideFont = 7.0;
constexpr double kOutsideShare = 0.4;
// At the smallest type, the columns take at most this share of the axes' width.
constexpr double kMaxOutsideShare = 0.6;

}  // namespace

LegendLayout Legend::columns(Renderer& r, double fontsize, double height, double width) const {
    const Spacing s(r.pt(fontsize));
    const QFont font = r.font(fontsize);
    LegendLayout l;
    l.fontsize = fontsize;
    const std::size_t n = entries_.size();
    std::vector<double> widths(n), heights(n);
    double pitch = 0, one_column = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TextBlock b = r.layout_text(QString::fromStdString(entries_[i].text), font);
        widths[i] = b.width;
        heights[i] = std::max(b.height, s.handleheight);
        pitch = std::max(pitch, heights[i]);
        one_column += heights[i] + (i > 0 ? s.labelspacing : 0.0);
    }
    // As many rows to a column as the height holds, every row as high as the highest.
    l.rows = n;
    if (std::isfinite(height)) {
        const double fit =
            std::floor((height - 2 * s.borderpad + s.labelspacing) / (pitch + s.labelspacing));
        l.rows = std::clamp(std::size_t(std::max(fit, 1.0)), std::size_t(1), std::max(n, 1ul));
    }
    l.shown = n;
    const auto measure = [&] {
        l.cols = l.shown == 0 ? 1 : (l.shown + l.rows - 1) / l.rows;
        l.col_widths.assign(l.cols, 0.0);
        for (std::size_t i = 0; i < l.shown; ++i)
            l.col_widths[i / l.rows] = std::max(l.col_widths[i / l.rows], widths[i]);
        if (!l.more.isEmpty())
            l.col_widths.back() = std::max(l.col_widths.back(), r.layout_text(l.more, font).width);
        double w = 2 * s.borderpad + double(l.cols - 1) * s.columnspacing;
        for (double c : l.col_widths) w += s.handlelength + s.textpad + c;
        return w;
    };
    double w = measure();
    // Columns past the width give way to a last line that counts the entries left out.
    while (w > width && l.rows * (l.cols - 1) > 1) {
        l.shown = l.rows * (l.cols - 1) - 1;
        l.more = QStringLiteral("… e mais %1").arg(n - l.shown);
        w = measure();
    }
    const double h =
        l.cols == 1 ? one_column : double(l.rows) * pitch + double(l.rows - 1) * s.labelspacing;
    l.size = QSizeF(w, 2 * s.borderpad + h);
    return l;
}

LegendLayout Legend::arrange(Renderer& r, const QRectF& box) const {
    LegendLayout one = columns(r, fontsize_, INFINITY, INFINITY);
    if (entries_.empty() ||
        one.size.height() <= box.height() - 2 * Spacing(r.pt(fontsize_)).axespad)
        return one;
    // Too many entries for the box: beside it, in columns as high as the box, so that the
    // legend hides no curve and runs off nothing. The type shrinks while the columns take
    // more than their share of the box's width; so many entries that they still do end in a
    // count of those left out.
    for (double fs = fontsize_;; fs -= 0.5) {
        fs = std::max(fs, std::min(kMinOutsideFont, fontsize_));
        const bool last = fs <= kMinOutsideFont;
        LegendLayout l =
            columns(r, fs, box.height(), last ? kMaxOutsideShare * box.width() : INFINITY);
        l.outside = true;
        if (l.size.width() <= kOutsideShare * box.width() || last) return l;
    }
}

double Legend::make_room(Renderer& r, const QRectF& box) {
    layout_ = arrange(r, box);
    planned_ = true;
    return layout_.outside ? layout_.size.width() + Spacing(r.pt(layout_.fontsize)).axespad : 0.0;
}

void Legend::draw(Renderer& r) {
    drawn_ = QRectF();
    Axes* ax = axes();
    const bool planned = std::exchange(planned_, false);
    if (!visible_ || !ax) return;
    QRectF box = ax->box();
    // Axes that made no room for the legend keep it inside, in one column.
    if (!planned) layout_ = columns(r, fontsize_, INFINITY, INFINITY);
    const LegendLayout& lay = layout_;
    const Spacing s(r.pt(lay.fontsize));
    QFont font = r.font(lay.fontsize);
    std::vector<TextBlock> blocks;
    for (const auto& e : entries_)
        blocks.push_back(r.layout_text(QString::fromStdString(e.text), font));
    int code = loc_;
    QRectF frame;
    if (lay.outside) {
        code = -1;
        frame = QRectF(QPointF(box.right() + s.axespad, box.top()), lay.size);
    } else {
        if (code == 0) {
            std::optional<Cover> best;
            const LineBlocks line_bounds = line_blocks(*ax);
            for (int c = 1; c <= 10; ++c) {
                Cover b = badness(*ax, place(c, box, lay.size, s.axespad), this, r.dpi() / 72.0,
                                  line_bounds);
                if (!best || b < *best) best = b, code = c;
                if (best->empty()) break;
            }
        }
        frame = place(code, box, lay.size, s.axespad);
    }
    placed_ = code;
    drawn_ = frame;
    r.set_clip(std::nullopt);
    double radius = 0.2 * r.pt(lay.fontsize);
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
    // One column stacks its entries at their own heights; several rows are all as high as the
    // highest entry.
    double pitch = 0;
    if (lay.cols > 1)
        for (const TextBlock& b : blocks)
            pitch = std::max(pitch, std::max(b.height, s.handleheight));
    double y = frame.top() + s.borderpad, col_left = frame.left() + s.borderpad;
    const std::size_t drawn = lay.shown + (lay.more.isEmpty() ? 0 : 1);
    if (!lay.more.isEmpty())
        blocks.resize(lay.shown), blocks.push_back(r.layout_text(lay.more, font));
    for (std::size_t i = 0; i < drawn; ++i) {
        const std::size_t col = i / std::max<std::size_t>(lay.rows, 1);
        if (i > 0 && col != (i - 1) / std::max<std::size_t>(lay.rows, 1)) {
            col_left += s.handlelength + s.textpad + lay.col_widths[col - 1] + s.columnspacing;
            y = frame.top() + s.borderpad;
        }
        double row_h = lay.cols > 1 ? pitch : std::max(blocks[i].height, s.handleheight);
        double cy = y + row_h / 2;
        double hx0 = col_left, hx1 = hx0 + s.handlelength;
        if (auto h = i < lay.shown ? entries_[i].handle.lock() : nullptr) {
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
                QRectF patch(hx0, cy - s.handleheight / 2, s.handlelength, s.handleheight);
                QPen pen = fb.edgecolor() ? make_pen(r, fb.edgecolor()->qcolor(fb.alpha()),
                                                     std::max(fb.linewidth(), 0.5))
                                          : QPen(Qt::NoPen);
                r.draw_polygon(QPolygonF(patch), pen, QBrush(fb.facecolor().qcolor(fb.alpha())));
            }
        }
        QPointF anchor(hx1 + s.textpad, cy);
        PlacedText pl = r.place_text(blocks[i], anchor, HAlign::Left, VAlign::Center, 0);
        r.draw_text(blocks[i], pl, anchor, 0, text_color_.qcolor(), HAlign::Left);
        y += row_h + s.labelspacing;
    }
}

bool Legend::contains(QPointF p, double tol) const {
    return !drawn_.isNull() && drawn_.adjusted(-tol, -tol, tol, tol).contains(p);
}

}  // namespace vx::fig
