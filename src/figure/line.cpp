// Lines, markers and filled bands.
#include "figure/line.h"

#include <fmt/format.h>

#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "base/error.h"
#include "figure/axes.h"
#include "figure/figure.h"
#include "figure/renderer.h"

namespace vx::fig {

// Maps a style name to its enumerator by exact, case-sensitive match, so "Solid" throws while
// "solid" passes. Empty text, a single space, "None" and "none" all mean that no line is drawn;
// any other name throws vx::Error rather than falling back to a default.
LineStyle parse_linestyle(std::string_view s) {
    if (s == "-" || s == "solid") return LineStyle::Solid;
    if (s == "--" || s == "dashed") return LineStyle::Dashed;
    if (s == ":" || s == "dotted") return LineStyle::Dotted;
    if (s == "-." || s == "dashdot") return LineStyle::DashDot;
    if (s.empty() || s == "None" || s == "none" || s == " ") return LineStyle::None;
    throw vx::Error(fmt::format("Estilo de linha inválido: '{}'", s));
}

// Works as parse_linestyle does: the empty forms mean no marker and an unknown name throws
// vx::Error. "D" and "d" give the same diamond.
Marker parse_marker(std::string_view s) {
    if (s.empty() || s == "None" || s == "none" || s == " ") return Marker::None;
    if (s == "o") return Marker::Circle;
    if (s == "s") return Marker::Square;
    if (s == "^") return Marker::TriangleUp;
    if (s == "v") return Marker::TriangleDown;
    if (s == ">") return Marker::TriangleRight;
    if (s == "<") return Marker::TriangleLeft;
    if (s == "D" || s == "d") return Marker::Diamond;
    if (s == "+") return Marker::Plus;
    if (s == "x") return Marker::Cross;
    if (s == "*") return Marker::Star;
    if (s == ".") return Marker::Point;
    throw vx::Error(fmt::format("Marcador inválido: '{}'", s));
}

std::vector<double> dash_pattern(LineStyle s) {
    // Lengths in line widths, as the usual plotting stack scales them.
    switch (s) {
        case LineStyle::Dashed:
            return {3.7, 1.6};
        case LineStyle::Dotted:
            return {1.0, 1.65};
        case LineStyle::DashDot:
            return {6.4, 1.6, 1.0, 1.6};
        default:
            return {};
    }
}

// Plus and Cross are open strokes with no inside to paint. For them the callers use no brush and
// an edge at least 1.0 wide, since the stroke is all there is to see.
bool marker_filled(Marker m) {
    return !(m == Marker::Plus || m == Marker::Cross || m == Marker::None);
}

// Builds the outline around the origin, with size as the full width in the caller's units, so that
// one path can be drawn at many points. None yields an empty path.
QPainterPath marker_path(Marker m, double size) {
    QPainterPath p;
    double h = size / 2;
    auto triangle = [&](double angle_deg) {
        QPolygonF t;
        // Pointing up in screen coordinates (y down): tip at (0, -h).
        const QPointF pts[3] = {{0, -h}, {-h, h}, {h, h}};
        QTransform rot;
        // With y pointing down, a positive angle turns clockwise on screen: 90 takes the tip from
        // (0, -h) to (h, 0), which points right.
        rot.rotate(angle_deg);
        for (const auto& q : pts) t << rot.map(q);
        t << t.front();
        p.addPolygon(t);
        p.closeSubpath();
    };
    switch (m) {
        case Marker::None:
            break;
        case Marker::Circle:
            p.addEllipse(QPointF(0, 0), h, h);
            break;
        case Marker::Point:
            // A point is a circle of half the diameter: size 10 gives radius 2.5, against 5 for
            // Circle.
            p.addEllipse(QPointF(0, 0), h / 2, h / 2);
            break;
        case Marker::Square:
            p.addRect(QRectF(-h, -h, size, size));
            break;
        case Marker::TriangleUp:
            triangle(0);
            break;
        case Marker::TriangleDown:
            triangle(180);
            break;
        case Marker::TriangleRight:
            triangle(90);
            break;
        case Marker::TriangleLeft:
            triangle(-90);
            break;
        case Marker::Diamond: {
            // This is the square marker turned by 45 degrees with its side kept: size 10 gives h =
            // 5 and d = 7.07, and the edge from (0, -d) to (d, 0) is again 10 long.
            double d = h * std::sqrt(2.0);
            QPolygonF q({{0, -d}, {d, 0}, {0, d}, {-d, 0}, {0, -d}});
            p.addPolygon(q);
            p.closeSubpath();
            break;
        }
        case Marker::Plus:
            p.moveTo(-h, 0), p.lineTo(h, 0);
            p.moveTo(0, -h), p.lineTo(0, h);
            break;
        case Marker::Cross:
            p.moveTo(-h, -h), p.lineTo(h, h);
            p.moveTo(-h, h), p.lineTo(h, -h);
            break;
        case Marker::Star: {
            QPolygonF s;
            double inner = h * 0.381966;
            // Ten vertices 36 degrees apart alternate between the outer and the inner radius. The
            // first lies at 90 degrees, and the minus on the sine turns it to the top of the
            // screen, (0, -h).
            for (int i = 0; i < 10; ++i) {
                double rr = (i % 2 == 0) ? h : inner;
                double a = M_PI / 2 + i * M_PI / 5;
                s << QPointF(rr * std::cos(a), -rr * std::sin(a));
            }
            s << s.front();
            p.addPolygon(s);
            p.closeSubpath();
            break;
        }
    }
    return p;
}

namespace {

constexpr double CLAMP = 1e6;  // display coordinates beyond this are pinned (painter safety)

// A NaN fails both comparisons and passes through unchanged, so a gap stays a gap; an infinity
// becomes the limit of its sign.
inline double pin(double v) {
    return v < -CLAMP ? -CLAMP : (v > CLAMP ? CLAMP : v);
}

// Takes x and y each from the data or the axes transform, as the coordinate system asks. It holds
// only for affine axes, so display_points deals with log axes before calling it.
Affine2D blended(const Axes& ax, Coords c) {
    Affine2D d = ax.data_transform(), a = ax.axes_transform();
    switch (c) {
        case Coords::Axes:
            return a;
        case Coords::XAxesYData:
            return {a.x, d.y};
        case Coords::XDataYAxes:
            return {d.x, a.y};
        default:
            return d;
    }
}

// Squared distance from p to the segment a-b, to be compared with a squared tolerance without a
// root. For a = (0, 0), b = (10, 0), p = (13, 4) the projection t = 1.3 is clamped to 1, the
// nearest point is b and the result is 9 + 16 = 25. A segment of no length keeps t = 0 and
// measures to a.
double seg_dist2(QPointF p, QPointF a, QPointF b) {
    double dx = b.x() - a.x(), dy = b.y() - a.y();
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    double ex = a.x() + t * dx - p.x(), ey = a.y() + t * dy - p.y();
    return ex * ex + ey * ey;
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

Line2D::Line2D(std::vector<double> x, std::vector<double> y) {
    set_data(std::move(x), std::move(y));
}

// The lengths are checked before anything is moved, so a throw leaves the old data in place. New x
// values drop both the cached bounds and the known ordering; -1 makes display_points test the
// order again.
void Line2D::set_data(std::vector<double> x, std::vector<double> y) {
    if (x.size() != y.size()) throw std::invalid_argument("x and y must have the same length");
    x_ = std::move(x);
    y_ = std::move(y);
    bounds_valid_ = false;
    sorted_ = -1;
}

// Only the bounds are dropped: sorted_ depends on x alone, which stays the same.
void Line2D::set_ydata(std::vector<double> y) {
    if (y.size() != x_.size()) throw std::invalid_argument("y must keep the length of x");
    y_ = std::move(y);
    bounds_valid_ = false;
}

// Computed on demand and kept until the data changes. A point with either coordinate non-finite
// counts for neither axis.
DataBounds Line2D::data_bounds() const {
    if (!bounds_valid_) {
        bounds_ = {};
        for (std::size_t i = 0; i < x_.size(); ++i) {
            if (!std::isfinite(x_[i]) || !std::isfinite(y_[i])) continue;
            // Only coordinates in data units may widen the limits: a level given in XAxesYData
            // adds its y, while its x is a fraction of the axes.
            if (coords_ == Coords::Data || coords_ == Coords::XDataYAxes) bounds_.add_x(x_[i]);
            if (coords_ == Coords::Data || coords_ == Coords::XAxesYData) bounds_.add_y(y_[i]);
        }
        bounds_valid_ = true;
    }
    return bounds_;
}

// Points on the figure. Over an ascending X with many more points than pixel columns, each
// column keeps its first, lowest, highest and last point: the drawn path is the same.
bool Line2D::display_points(std::vector<QPointF>& out, double columns_per_px) const {
    // Cleared before the early return, so a line without axes or data leaves the caller an empty
    // list. The result is true only when points were reduced to columns; NaN points in the list
    // mark gaps.
    out.clear();
    Axes* ax = axes();
    std::size_t n = x_.size();
    if (!ax || n == 0) return false;
    // A log axis maps every data coordinate, those of lines across the axes included.
    if (!ax->is_affine()) {
        out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(x_[i]) || !std::isfinite(y_[i])) {
                out.emplace_back(NaN, NaN);
                continue;
            }
            QPointF p = ax->to_display(x_[i], y_[i], coords_);
            out.emplace_back(pin(p.x()), pin(p.y()));
        }
        return false;
    }
    Affine2D t = blended(*ax, coords_);
    if (sorted_ < 0) {
        sorted_ = 1;
        for (std::size_t i = 1; i < n; ++i)
            if (!(x_[i] >= x_[i - 1])) {
                sorted_ = 0;
                break;
            }
    }
    std::size_t i0 = 0, i1 = n;
    if (sorted_ == 1 && coords_ == Coords::Data && n > 64) {
        // Only the visible stretch, plus one point on each side.
        Interval xl = ax->get_xlim();
        // The limits may run backwards on an inverted axis, but the binary searches need them in
        // ascending order.
        double lo = std::min(xl.lo, xl.hi), hi = std::max(xl.lo, xl.hi);
        i0 = std::size_t(std::lower_bound(x_.begin(), x_.end(), lo) - x_.begin());
        i1 = std::size_t(std::upper_bound(x_.begin(), x_.end(), hi) - x_.begin());
        // The extra neighbours keep the segments that cross the edges of the view. With x = 0, 1,
        // ... 99 and limits 10 to 20 the searches give 10 and 21, widened to 9 and 22, so points 9
        // to 21 are kept.
        i0 = i0 > 0 ? i0 - 1 : 0;
        i1 = std::min(n, i1 + 1);
    }
    std::size_t m = i1 - i0;
    QRectF box = ax->box();
    // Reduction pays only when there are more points than the four per column it may keep: a box
    // 500 wide at 4 columns per pixel needs over 8004. It also needs x to rise to the right,
    // because a column is closed by its right edge. Callers that want every point pass 1e9
    // columns, which puts the threshold out of reach.
    bool reduce =
        sorted_ == 1 && t.x.scale > 0 && m > 4 * std::size_t(box.width() * columns_per_px + 1);
    if (!reduce) {
        out.reserve(m);
        for (std::size_t i = i0; i < i1; ++i) {
            double xv = x_[i], yv = y_[i];
            if (!std::isfinite(xv) || !std::isfinite(yv)) {
                out.emplace_back(NaN, NaN);
                continue;
            }
            out.emplace_back(pin(t.x(xv)), pin(t.y(yv)));
        }
        return false;
    }
    out.reserve(4 * std::size_t(box.width() * columns_per_px + 8));
    // Column bookkeeping in data units: a point belongs to the current column while its x is
    // below the column's right edge; min and max are taken on the raw y.
    const double cs = columns_per_px;
    auto push = [&](double xv, double yv) {
        QPointF q(pin(t.x(xv)), pin(t.y(yv)));
        // Skips a point equal to the one before, so a column with a single sample adds one point
        // and not two.
        if (out.empty() || out.back() != q) out.push_back(q);
    };
    std::size_t i = i0;
    while (i < i1) {
        double xv = x_[i], yv = y_[i];
        if (!std::isfinite(xv) || !std::isfinite(yv)) {
            out.emplace_back(NaN, NaN);
            ++i;
            continue;
        }
        double col = std::floor(t.x(xv) * cs);
        // Inverts the x transform at the column's right border. With scale 2, offset 10 and 4
        // columns per pixel, x = 3 lands at 16, in column 64; the edge is (65 / 4 - 10) / 2 =
        // 3.125, and later points below it join the column.
        double edge = ((col + 1) / cs - t.x.offset) / t.x.scale;
        std::size_t first = i, last = i, kmin = i, kmax = i;
        double ymin = yv, ymax = yv;
        // The first point is consumed before the edge is tested, so the outer loop advances even
        // if rounding puts the edge at or below that point's own x.
        ++i;

        for (; i < i1; ++i) {
            double xx = x_[i];
            if (!(xx < edge)) break;
            double yy = y_[i];
            // Leaves i on the bad point, so that the outer loop writes the gap after this column
            // is flushed.
            if (!std::isfinite(yy) || !std::isfinite(xx)) {
                break;
            }
            last = i;
            if (yy < ymin) ymin = yy, kmin = i;
            if (yy > ymax) ymax = yy, kmax = i;
        }
        push(x_[first], y_[first]);
        // The extremes go out in the order they occur, which keeps the path running forward in x.
        // Equal indices mean that the whole column is flat, and its first and last points suffice.
        if (kmin < kmax) {
            push(x_[kmin], ymin), push(x_[kmax], ymax);
        } else if (kmax < kmin) {
            push(x_[kmax], ymax), push(x_[kmin], ymin);
        }
        push(x_[last], y_[last]);
    }
    return true;
}

// placeholder
void Line2D::draw(Renderer& r) {
    drawn_.clear();
    Axes* ax = axes();
    if (!visible_ || !ax) return;
    QRectF box = ax->box();
    bool draw_line = style_ != LineStyle::None && linewidth_ > 0;
    // Reduced at a quarter pixel: the column painter antialiases at that resolution.
    double cols = 4 * std::max(1.0, r.device_scale());
    if (draw_line) {
        bool solid = style_ == LineStyle::Solid;
        // Dashes follow the length of the path, which dropped points would change, so only solid
        // lines are reduced. On affine axes this call also settles sorted_, which the tests below
        // read; it has to come first.
        bool dense = display_points(drawn_, solid ? cols : 1e9);
        // Over an ascending X, the stretch of the path inside any sub-column of a pixel is one
        // piece, so the column painter's envelopes are exact at every length; short lines still
        // go to the stroker, whose joins and caps they were drawn with so far.
        dense = dense || (solid && sorted_ == 1 && drawn_.size() >= kColumnPainterFrom);
        // Shorter ones keep the square caps they are stroked with.
        const bool square =
            !dense && solid && sorted_ == 1 && drawn_.size() >= kSquareCapPainterFrom;
        r.set_clip(clip_on_ ? std::optional<QRectF>(box) : std::nullopt);
        // The dense painter takes the whole list, gaps included; the pen branch below has to cut
        // it into runs itself.
        if (dense || square) {
            r.draw_dense_line(drawn_, color_.qcolor(alpha_), linewidth_,
                              square ? Qt::SquareCap : Qt::RoundCap);
        } else {
            QPen pen = make_pen(r, color_.qcolor(alpha_), linewidth_, dash_pattern(style_),
                                solid ? Qt::SquareCap : Qt::FlatCap, Qt::RoundJoin);
            std::size_t start = 0;
            // Runs one step past the end so that the last run is flushed like the others. For A,
            // B, NaN, C it draws A-B at i = 2 and restarts at 3; at i = 4 the run holds C alone
            // and is skipped, as one point makes no segment.
            for (std::size_t i = 0; i <= drawn_.size(); ++i) {
                if (i == drawn_.size() || std::isnan(drawn_[i].x())) {
                    if (i > start + 1) r.draw_polyline(&drawn_[start], int(i - start), pen);
                    start = i + 1;
                }
            }
        }
    }
    if (marker_ != Marker::None && markersize_ > 0) {
        std::vector<QPointF> pts;
        // Markers need each data point, not the reduced path, hence a second pass with the huge
        // column count.
        display_points(pts, 1e9);
        // Without a line, the marker positions are what was drawn.
        if (!draw_line) drawn_ = pts;
        std::vector<QPointF> at;
        at.reserve(pts.size());
        // Grown by one marker size so that a marker centred just outside the box still shows the
        // part that reaches in; the clip below trims the rest. Unclipped markers skip both the
        // test and the clip.
        QRectF keep = box.adjusted(-r.pt(markersize_), -r.pt(markersize_), r.pt(markersize_),
                                   r.pt(markersize_));
        for (const auto& p : pts)
            if (!std::isnan(p.x()) && (markers_clipped_ ? keep.contains(p) : true)) at.push_back(p);
        bool clip = clip_on_ && markers_clipped_;
        r.set_clip(clip ? std::optional<QRectF>(box) : std::nullopt);
        QPainterPath path = marker_path(marker_, r.pt(markersize_));
        bool filled = marker_filled(marker_);
        QPen pen = make_pen(r, markeredgecolor().qcolor(alpha_),
                            filled ? markeredgewidth_ : std::max(markeredgewidth_, 1.0), {},
                            Qt::FlatCap, Qt::MiterJoin);
        QBrush brush = filled ? QBrush(markerfacecolor().qcolor(alpha_)) : QBrush(Qt::NoBrush);
        r.draw_markers(path, at, pen, brush);
    }
    // Lifts the clip so that it does not carry over to what is drawn next.
    r.set_clip(std::nullopt);
}

// Projects the data afresh at one column per pixel instead of using drawn_, so it works without an
// earlier draw. It needs axes and is false without them.
bool Line2D::contains(QPointF p, double tol) const {
    if (!axes()) return false;
    std::vector<QPointF> pts;
    display_points(pts, 1.0);
    double t2 = tol * tol;
    bool line = style_ != LineStyle::None && linewidth_ > 0;
    if (line) {
        // Line widths are in points, so they are scaled to pixels; a line whose axes have no
        // figure is taken at 100 dpi.
        double ppt = axes()->figure() ? axes()->figure()->dpi() / 72.0 : 100.0 / 72.0;
        // Half the stroke is added, so a hit on the painted width counts: width 2 at 144 dpi adds
        // 2 pixels to the tolerance.
        double grow = tol + 0.5 * linewidth_ * ppt;
        double g2 = grow * grow;
        for (std::size_t i = 1; i < pts.size(); ++i) {
            if (std::isnan(pts[i].x()) || std::isnan(pts[i - 1].x())) continue;
            if (seg_dist2(p, pts[i - 1], pts[i]) <= g2) return true;
        }
        // A lone point has no segment for the loop to test, so it is measured as a segment of no
        // length.
        if (pts.size() == 1 && seg_dist2(p, pts[0], pts[0]) <= t2) return true;
    }
    // With neither line nor marker the points can still be hit. The marker's size is not counted,
    // only the tolerance around its centre.
    if (marker_ != Marker::None || !line) {
        for (const auto& q : pts) {
            if (std::isnan(q.x())) continue;
            double dx = q.x() - p.x(), dy = q.y() - p.y();
            if (dx * dx + dy * dy <= t2) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------

FillBetween::FillBetween(std::vector<double> x, std::vector<double> y1, std::vector<double> y2)
    : x_(std::move(x)), y1_(std::move(y1)), y2_(std::move(y2)) {
    // The members are checked, not the parameters, which have already been moved from.
    if (y1_.size() != x_.size() || y2_.size() != x_.size())
        throw std::invalid_argument("fill_between needs x, y1 and y2 of one length");
    zorder_ = 1;
}

DataBounds FillBetween::data_bounds() const {
    DataBounds b;
    for (std::size_t i = 0; i < x_.size(); ++i) {
        // One non-finite value among the three drops the whole position, the same positions that
        // draw leaves out.
        if (!std::isfinite(x_[i]) || !std::isfinite(y1_[i]) || !std::isfinite(y2_[i])) continue;
        b.add_x(x_[i]);
        b.add_y(y1_[i]);
        b.add_y(y2_[i]);
    }
    return b;
}

void FillBetween::draw(Renderer& r) {
    drawn_.clear();
    Axes* ax = axes();
    if (!visible_ || !ax) return;
    r.set_clip(clip_on_ ? std::optional<QRectF>(ax->box()) : std::nullopt);
    QBrush brush(face_.qcolor(alpha_));
    QPen pen = edge_ ? make_pen(r, edge_->qcolor(alpha_), linewidth_) : QPen(Qt::NoPen);
    // On linear axes the limits are found once: to_display finds them again for every point,
    // from every artist's data, which made a band of many points cost its square.
    const bool affine = ax->is_affine();
    const Affine2D t = affine ? ax->data_transform() : Affine2D{};
    const auto display = [&](double x, double y) {
        return affine ? t.apply(x, y) : ax->to_display(x, y);
    };
    // An X a log axis cannot show (0 or below) leaves a gap, as in a line; a Y it cannot show
    // (a band reaching below zero) is cut at the bottom of the axes.
    const bool log_x = ax->xaxis().log, log_y = ax->yaxis().log;
    // One unit under the box, y pointing down, so that a cut edge falls just outside the axes and
    // not on their border.
    const double below = ax->box().bottom() + 1.0;
    const auto shown = [&](std::size_t k) {
        return std::isfinite(x_[k]) && std::isfinite(y1_[k]) && std::isfinite(y2_[k]) &&
               !(log_x && x_[k] <= 0);
    };
    const auto corner = [&](std::size_t k, double y) {
        const QPointF q = display(x_[k], y);
        return QPointF(pin(q.x()), log_y && y <= 0 ? below : pin(q.y()));
    };
    std::size_t n = x_.size(), i = 0;
    // Each unbroken run of drawable positions becomes a polygon of its own. With positions 0 and 1
    // drawable and 2 not, the first has four corners: y1 at 0 and 1, then y2 at 1 and 0.
    while (i < n) {
        while (i < n && !shown(i)) ++i;
        std::size_t j = i;
        while (j < n && shown(j)) ++j;
        if (j > i) {
            QPolygonF poly;
            poly.reserve(qsizetype(2 * (j - i)));
            for (std::size_t k = i; k < j; ++k) poly << corner(k, y1_[k]);
            // Goes back along the other curve to close the outline. Testing before the decrement
            // covers j - 1 down to i and ends properly at i = 0, where an unsigned k >= i would
            // never fail.
            for (std::size_t k = j; k-- > i;) poly << corner(k, y2_[k]);
            r.draw_polygon(poly, pen, brush);
            drawn_ += poly;
        }
        i = j;
    }
    r.set_clip(std::nullopt);
}

// Tests against the outline left by the last draw, so nothing is hit before the first draw or
// after one made while hidden. The tolerance is ignored.
bool FillBetween::contains(QPointF p, double) const {
    return drawn_.containsPoint(p, Qt::OddEvenFill);
}

}  // namespace vx::fig
