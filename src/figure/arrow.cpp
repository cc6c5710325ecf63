// Arrows: open and filled heads, brackets, and the filled outlines.
#include "figure/arrow.h"

#include <fmt/format.h>

#include <QPainterPathStroker>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "figure/axes.h"
#include "figure/figure.h"
#include "figure/renderer.h"

namespace vx::fig {

// The match is on the exact spelling from ARROW_STYLES, so a style with extra spaces or other
// capitals is unknown.
bool is_arrow_style(std::string_view s) {
    return std::find(ARROW_STYLES.begin(), ARROW_STYLES.end(), s) != ARROW_STYLES.end();
}

Arrow::Arrow(double x1, double y1, double x2, double y2, const ArrowProps& p)
    : x1_(x1),
      y1_(y1),
      x2_(x2),
      y2_(y2),
      coords_(p.coords),
      mutation_(p.mutation_scale),
      linewidth_(p.linewidth),
      shrink_(p.shrink),
      color_(to_color(p.color)) {
    set_arrowstyle(p.arrowstyle);
    zorder_ = p.zorder;
    alpha_ = p.alpha;
    // An arrow is not cut at the axes box unless clipping is switched on later, so an annotation
    // can reach in from the margin.
    clip_on_ = false;
}

// The check comes before the assignment, so a rejected style leaves the previous one in place.
void Arrow::set_arrowstyle(std::string s) {
    if (!is_arrow_style(s)) throw vx::Error(fmt::format("Estilo de seta inválido: '{}'", s));
    style_ = std::move(s);
}

namespace {

struct Vec {
    double x, y;
};

QPointF along(QPointF p, Vec u, double d) {
    return {p.x() + u.x * d, p.y() + u.y * d};
}
// Moves sideways by turning u a quarter turn: from (10, 10) with u = (1, 0) and d = 5 it gives
// (10, 15). Negative d goes to the other side, which is how the symmetric outlines below are
// built.
QPointF across(QPointF p, Vec u, double d) {
    return {p.x() - u.y * d, p.y() + u.x * d};
}

}  // namespace

// The argument is pixels per point, not dpi: draw and contains pass dpi / 72. Both paths come back
// empty when the arrow is on no axes or its ends coincide on the display, where no direction
// exists.
Arrow::Shape Arrow::shape(double px_per_pt) const {
    Shape s;
    Axes* ax = axes();
    if (!ax) return s;
    QPointF a = ax->to_display(x1_, y1_, coords_), b = ax->to_display(x2_, y2_, coords_);
    double dx = b.x() - a.x(), dy = b.y() - a.y();
    double len = std::hypot(dx, dy);
    if (len < 1e-9) return s;
    Vec u{dx / len, dy / len};
    // The gap at each end is capped at a quarter of the length, so at least half the shaft
    // survives and the direction cannot flip. With 6 px between the ends and 2.8 px asked for, 1.5
    // px is taken from each and 3 px remain.
    double shrink = std::min(shrink_ * px_per_pt, len / 4);
    a = along(a, u, shrink);
    b = along(b, u, -shrink);
    len -= 2 * shrink;
    double ms = mutation_ * px_per_pt;
    double lw = linewidth_ * px_per_pt;

    // Open and filled heads: arms 0.4 of the scale long at half-angle atan(1/2).
    const double arm = 0.4 * ms, half_angle = std::atan(0.5);
    // For a scale of 10 px the arm is 4 px, giving a head about 3.58 px long and 1.79 px to either
    // side.
    double head_len = arm * std::cos(half_angle), head_half = arm * std::sin(half_angle);
    auto open_head = [&](QPointF tip, Vec dir) {  // dir points from the tip into the shaft
        QPointF base = along(tip, dir, head_len);
        s.stroke.moveTo(across(base, dir, head_half));
        s.stroke.lineTo(tip);
        s.stroke.lineTo(across(base, dir, -head_half));
    };
    auto filled_head = [&](QPointF tip, Vec dir) {
        QPointF base = along(tip, dir, head_len);
        QPolygonF tri({across(base, dir, head_half), tip, across(base, dir, -head_half)});
        tri << tri.front();
        s.fill.addPolygon(tri);
        s.fill.closeSubpath();
        // The base is returned so that the shaft can stop there; a shaft drawn up to the tip would
        // blunt the point with its flat end.
        return base;
    };
    // A bracket across an end, its short arms turned towards the other end.
    auto bracket = [&](QPointF end, Vec inward) {
        double half = 1.0 * ms, depth = 0.25 * ms;
        QPointF c1 = across(end, inward, half), c2 = across(end, inward, -half);
        s.stroke.moveTo(along(c1, inward, depth));
        s.stroke.lineTo(c1);
        s.stroke.lineTo(c2);
        s.stroke.lineTo(along(c2, inward, depth));
    };
    Vec back{-u.x, -u.y};
    const std::string& st = style_;
    if (st == "->" || st == "<-" || st == "<->") {
        s.stroke.moveTo(a);
        s.stroke.lineTo(b);
        if (st != "<-") open_head(b, back);
        if (st != "->") open_head(a, u);
    } else if (st == "-|>" || st == "<|-|>") {
        QPointF end = filled_head(b, back);
        QPointF start = a;
        if (st == "<|-|>") start = filled_head(a, u);
        s.stroke.moveTo(start);
        s.stroke.lineTo(end);
    } else if (st == "]-" || st == "]-[") {
        s.stroke.moveTo(a);
        s.stroke.lineTo(b);
        bracket(a, u);
        if (st == "]-[") bracket(b, back);
    } else if (st == "simple") {
        // On an arrow shorter than its head the head shrinks to the whole length, which keeps the
        // base from falling behind the tail: with ms = 20 and len = 6, hl is 6 instead of 10.
        double hl = std::min(0.5 * ms, len), hw = 0.25 * ms, tw = 0.1 * ms;
        QPointF base = along(b, back, hl);
        QPolygonF p({across(a, u, tw), across(base, u, tw), across(base, u, hw), b,
                     across(base, u, -hw), across(base, u, -tw), across(a, u, -tw)});
        p << p.front();
        s.fill.addPolygon(p);
        s.fill.closeSubpath();
    } else if (st == "fancy") {
        double hl = std::min(0.4 * ms, len), hw = 0.2 * ms, tw = 0.2 * ms;
        QPointF base = along(b, back, hl);
        QPainterPath p;
        p.moveTo(a);
        // The body starts as a point at the tail and widens along two mirrored curves, each with
        // its control point halfway to the head's base.
        p.quadTo(along(across(a, u, tw * 0.5), u, (len - hl) * 0.5), across(base, u, tw));
        p.lineTo(across(base, u, hw));
        p.lineTo(b);
        p.lineTo(across(base, u, -hw));
        p.lineTo(across(base, u, -tw));
        p.quadTo(along(across(a, u, -tw * 0.5), u, (len - hl) * 0.5), a);
        p.closeSubpath();
        s.fill.addPath(p);
    } else if (st == "wedge") {
        // Widest at the tail and narrowing to a point at the second end, with no separate head.
        double tw = 0.15 * ms;
        QPolygonF p({across(a, u, tw), b, across(a, u, -tw)});
        p << p.front();
        s.fill.addPolygon(p);
        s.fill.closeSubpath();
    }
    (void)lw;
    return s;
}

void Arrow::draw(Renderer& r) {
    // Cleared before the early return, so a hidden or detached arrow keeps no path from an earlier
    // draw.
    hit_ = QPainterPath();
    if (!visible_ || !axes()) return;
    r.set_clip(clip_on_ ? std::optional<QRectF>(axes()->box()) : std::nullopt);
    Shape s = shape(r.dpi() / 72.0);
    QColor c = color_.qcolor(alpha_);
    if (!s.fill.isEmpty()) {
        // The filled outline is also stroked in the same colour, so linewidth enlarges the head
        // slightly; the miter join keeps its corners sharp.
        QPen edge = make_pen(r, c, linewidth_, {}, Qt::FlatCap, Qt::MiterJoin);
        r.draw_path(s.fill, edge, QBrush(c));
    }
    if (!s.stroke.isEmpty()) {
        QPen pen = make_pen(r, c, linewidth_, {}, Qt::FlatCap, Qt::MiterJoin);
        r.draw_path(s.stroke, pen, Qt::NoBrush);
    }
    hit_ = s.stroke;
    hit_.addPath(s.fill);
    r.set_clip(std::nullopt);
}

bool Arrow::contains(QPointF p, double tol) const {
    Axes* ax = axes();
    if (!ax) return false;
    // The shape is rebuilt at the figure's dpi, so a hit test follows moved points or changed
    // limits without waiting for a draw.
    double ppt = ax->figure() ? ax->figure()->dpi() / 72.0 : 100.0 / 72.0;
    Shape s = shape(ppt);
    if (!s.fill.isEmpty() && s.fill.contains(p)) return true;
    QPainterPathStroker st;
    // The stroker's width covers both sides, hence the doubled slack of at least 3 px: a 1 px line
    // with no tolerance given is hit within 3.5 px of its centre.
    st.setWidth(std::max(linewidth_ * ppt, 1.0) + 2 * std::max(tol, 3.0));
    QPainterPath all = s.stroke;
    all.addPath(s.fill);
    return st.createStroke(all).contains(p);
}

}  // namespace vx::fig
