// Polar axes: the angle and radius transform, the circular frame and its grids.
#include "figure/polar_axes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "figure/figure.h"
#include "figure/renderer.h"
#include "figure/ticks.h"

namespace vx::fig {

namespace {
// Maps angle and radius to pixels and back, and draws the disc, spokes, rings and labels around
// the artists. Everything radial goes through get_rlim(), so points, rings and labels share one
// scale. rticks() picks the ticks by laying out trial labels with radius_labels(), and the drawing
// code calls the same two methods again, so what was measured is what gets drawn. Drawing takes
// two frame passes, one beneath the artists and one among or above them.
constexpr double PI = std::numbers::pi;
// The ray the radius labels sit on, 22.5° above the positive x axis.
constexpr double RADIUS_LABEL_ANGLE = 22.5 * PI / 180;
}  // namespace

// A square box is needed because radius_px() is half the box width; in a box lower than it is wide
// the circle would stick out.
PolarAxes::PolarAxes(Figure* fig, QRectF rect) : Axes(fig, rect) {
    box_aspect_ = 1.0;
}

// The aspect is set after the base class has reset its state, so a cleared axes keeps its square
// box.
void PolarAxes::clear() {
    Axes::clear();
    box_aspect_ = 1.0;
}

// Limits that were set explicitly are returned untouched, even when reversed. Automatic limits get
// a margin at the outer edge only: radii from 2 to 10 with a margin of 0.05 give 0 to 10.5, so
// that zero stays exactly at the centre.
Interval PolarAxes::get_rlim() const {
    if (!ygroup_->autoscale) return ygroup_->lim;
    DataBounds b = data_bounds();
    if (!b.has_y()) return {0, 1};
    double lo = b.y0 >= 0 ? 0.0 : b.y0, hi = b.y1;
    double span = hi - lo;
    // A single radius value would give a zero span and divisions by it later. All radii at -4 give
    // -4.2 to -3.8; all at 0 give a tiny positive range, thanks to the 1e-300 floor.
    if (span <= 0) {
        double a = std::max(std::fabs(hi), 1e-300);
        return {lo >= 0 && hi >= 0 ? 0.0 : lo - 0.05 * a, hi + 0.05 * a};
    }
    return {lo, hi + margin_y_ * span};
}

// Radii below the lower limit collapse onto the centre instead of reappearing on the opposite
// side, while radii above the upper limit land outside the circle. With limits 0 to 10 and a
// radius of 200 px, the point (π/2, 5) lies 100 px above the centre.
QPointF PolarAxes::to_display(double x, double y, Coords c) const {
    if (c != Coords::Data) return Axes::to_display(x, y, c);
    Interval rl = get_rlim();
    double span = rl.span();
    double rr = span != 0 ? (y - rl.lo) / span : 0.0;
    if (rr < 0) rr = 0;
    double R = radius_px() * rr;
    QPointF o = center();
    return {o.x() + R * std::cos(x), o.y() - R * std::sin(x)};
}

// Inverts to_display() for points inside the circle. Since atan2 yields negative angles for the
// lower half, a full turn is added there: straight down is 3π/2, not -π/2. Whole turns in the
// original angle cannot be recovered.
std::optional<QPointF> PolarAxes::to_data(QPointF d) const {
    QPointF o = center();
    double dx = d.x() - o.x(), dy = o.y() - d.y();
    double R = std::hypot(dx, dy), Rmax = radius_px();
    if (Rmax <= 0 || R > Rmax) return std::nullopt;
    double th = std::atan2(dy, dx);
    if (th < 0) th += 2 * PI;
    Interval rl = get_rlim();
    return QPointF(th, rl.lo + R / Rmax * rl.span());
}

// Produces one entry per tick, in tick order, or none at all when the radial span is zero or not
// finite. It must not call rticks(), which itself calls this method to try out candidate ticks.
std::vector<PolarAxes::RadiusLabel> PolarAxes::radius_labels(const std::vector<double>& ticks,
                                                             const Renderer& r) const {
    std::vector<RadiusLabel> out;
    Interval rl = get_rlim();
    double span = rl.span();
    if (span == 0 || !std::isfinite(span)) return out;
    QPointF o = center();
    double R = radius_px();
    QFont font = r.font(yaxis_.labelsize);
    QFontMetricsF fm = r.metrics(font);
    TickLabels labels = yaxis_.fixed_labels ? TickLabels{} : format_ticks(ticks);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        RadiusLabel lab;
        // The ticks passed in may already be filtered by the limits, so the label is looked up by
        // the tick's place in the full fixed list. With fixed ticks 1, 2, 20 and limits 5 to 30,
        // tick 20 has index 0 here but takes the third label.
        if (yaxis_.fixed_ticks && yaxis_.fixed_labels) {
            auto it = std::find(yaxis_.fixed_ticks->begin(), yaxis_.fixed_ticks->end(), ticks[i]);
            std::size_t j = std::size_t(it - yaxis_.fixed_ticks->begin());
            if (j < yaxis_.fixed_labels->size()) lab.text = (*yaxis_.fixed_labels)[j];
        } else if (i < labels.labels.size()) {
            lab.text = labels.labels[i];
        }
        double rr = (ticks[i] - rl.lo) / span * R;
        lab.anchor = QPointF(o.x() + rr * std::cos(RADIUS_LABEL_ANGLE),
                             o.y() - rr * std::sin(RADIUS_LABEL_ANGLE));
        TextBlock tb = r.layout_text(QString::fromStdString(lab.text), font);
        PlacedText pl = r.place_text(tb, lab.anchor, HAlign::Left, VAlign::Bottom, 0);
        for (std::size_t k = 0; k < tb.lines.size(); ++k) {
            const QString& line = tb.lines[k];
            if (line.isEmpty()) continue;
            // The outlines' own box: the metrics' tight box is rounded out to whole pixels, which
            // would call labels a pixel apart overlapping. The path is laid out at the default
            // dpi; the ratio of the advances brings it to the renderer's device.
            QPainterPath glyphs;
            glyphs.addText(0, 0, font, line);
            double adv = QFontMetricsF(font).horizontalAdvance(line);
            if (glyphs.isEmpty() || adv <= 0) continue;
            double s = fm.horizontalAdvance(line) / adv;
            QRectF g = glyphs.boundingRect();
            QRectF t(g.left() * s, g.top() * s, g.width() * s, g.height() * s);
            t.translate(lab.anchor.x() + pl.local.left(),
                        lab.anchor.y() + pl.local.top() + tb.baselines[k]);
            // A null box marks the first line with glyphs; later lines extend it. A label without
            // glyphs keeps a null box, which rticks() skips.
            lab.ink = lab.ink.isNull() ? t : lab.ink.united(t);
        }
        out.push_back(std::move(lab));
    }
    return out;
}

// Fixed ticks are only filtered by the limits, in whichever order those run, and are never thinned
// out for overlapping labels.
std::vector<double> PolarAxes::rticks() const {
    Interval rl = get_rlim();
    if (yaxis_.fixed_ticks) {
        std::vector<double> out;
        for (double t : *yaxis_.fixed_ticks)
            if (t >= std::min(rl.lo, rl.hi) && t <= std::max(rl.lo, rl.hi)) out.push_back(t);
        return out;
    }
    auto candidate = [&](int n) {
        std::vector<double> t = nice_ticks(rl.lo, rl.hi, n);
        // The centre needs no label of its own.
        t.erase(std::remove_if(t.begin(), t.end(),
                               [&](double v) { return std::fabs(v - rl.lo) < 1e-12 * rl.span(); }),
                t.end());
        return t;
    };
    // Like an ordinary axis, the count follows the room: the radius in points against the label
    // size. Here the labels are measured, since how close they may come depends on their widths
    // and on the slant of the ray.
    Renderer m(nullptr, figure_ ? figure_->dpi() : 100.0, 1.0, Target::Measure);
    double gap = m.pt(0.5);
    std::vector<double> t;
    // Tries the largest count first and stops at the first set whose labels are all clear. If even
    // a count of 1 clashes, that last set is returned anyway.
    for (int n = 9; n >= 1; --n) {
        t = candidate(n);
        std::vector<RadiusLabel> labs = radius_labels(t, m);
        bool clear = true;
        for (std::size_t i = 0; i < labs.size() && clear; ++i) {
            if (labs[i].ink.isNull()) continue;
            // Each box grows by half the gap on every side, so two grown boxes intersect once the
            // glyphs come closer than the whole gap.
            QRectF a = labs[i].ink.adjusted(-gap / 2, -gap / 2, gap / 2, gap / 2);
            for (std::size_t j = i + 1; j < labs.size() && clear; ++j)
                if (!labs[j].ink.isNull() &&
                    a.intersects(labs[j].ink.adjusted(-gap / 2, -gap / 2, gap / 2, gap / 2)))
                    clear = false;
        }
        if (clear) break;
    }
    return t;
}

std::vector<QRectF> PolarAxes::rticklabel_extents() const {
    Renderer m(nullptr, figure_ ? figure_->dpi() : 100.0, 1.0, Target::Measure);
    std::vector<QRectF> out;
    for (const RadiusLabel& lab : radius_labels(rticks(), m)) out.push_back(lab.ink);
    return out;
}

// The grid pass fills the disc and draws spokes and rings, then returns; the other pass draws the
// outline and labels that must stay readable over the data.
void PolarAxes::draw_polar_frame(Renderer& r, bool grid_pass) {
    if (!axison_) return;
    QPointF o = center();
    double R = radius_px();
    Interval rl = get_rlim();
    if (grid_pass) {
        r.draw_path(
            [&] {
                QPainterPath p;
                p.addEllipse(o, R, R);
                return p;
            }(),
            Qt::NoPen, QBrush(face_.qcolor()));
        // Grid lines are always shown on polar axes, as scientists expect from a polar plot.
        const GridProps& g = yaxis_.grid_props;
        QPen pen = make_pen(r, to_color(g.color).qcolor(g.alpha), g.linewidth,
                            dash_pattern(g.linestyle), Qt::FlatCap);
        for (int k = 0; k < 8; ++k) {
            double a = k * PI / 4;
            QPointF seg[2] = {o, {o.x() + R * std::cos(a), o.y() - R * std::sin(a)}};
            r.draw_polyline(seg, 2, pen);
        }
        for (double t : rticks()) {
            double rr = (t - rl.lo) / rl.span() * R;
            // Rings at the centre would be degenerate, and one at the rim would double the outer
            // circle; the tolerance absorbs rounding.
            if (rr <= 0 || rr >= R * (1 - 1e-9)) continue;
            QPainterPath p;
            p.addEllipse(o, rr, rr);
            r.draw_path(p, pen, Qt::NoBrush);
        }
        return;
    }
    // Outer circle, angle labels, radius labels.
    QPainterPath circle;
    circle.addEllipse(o, R, R);
    const Spine& sp = spines_[0];
    if (sp.visible) r.draw_path(circle, make_pen(r, sp.color.qcolor(), sp.linewidth), Qt::NoBrush);
    if (xaxis_.visible && xaxis_.ticklabels_visible) {
        QFont font = r.font(xaxis_.labelsize);
        double pad = r.pt(xaxis_.tick_pad + 2);
        for (int k = 0; k < 8; ++k) {
            double a = k * PI / 4;
            QString s = QString::number(k * 45) + QStringLiteral("°");
            TextBlock tb = r.layout_text(s, font);
            double c = std::cos(a), si = std::sin(a);
            QPointF anchor(o.x() + (R + pad) * c, o.y() - (R + pad) * si);
            // Labels grow away from the circle: at 45° the anchor is the text's bottom-left
            // corner. The tolerance matters at 90°, where the computed cosine is about 6e-17 and
            // would otherwise count as positive and push the label to the right.
            HAlign ha =
                std::fabs(c) < 1e-9 ? HAlign::Center : (c > 0 ? HAlign::Left : HAlign::Right);
            VAlign va =
                std::fabs(si) < 1e-9 ? VAlign::Center : (si > 0 ? VAlign::Bottom : VAlign::Top);
            PlacedText pl = r.place_text(tb, anchor, ha, va, 0);
            r.draw_text(tb, pl, anchor, 0, xaxis_.label_color.qcolor(), HAlign::Center);
        }
    }
    if (yaxis_.visible && yaxis_.ticklabels_visible) {
        QFont font = r.font(yaxis_.labelsize);
        for (const RadiusLabel& lab : radius_labels(rticks(), r))
            r.draw_label(lab.text, font, lab.anchor, HAlign::Left, VAlign::Bottom, 0,
                         yaxis_.label_color.qcolor());
    }
}

// The outline and labels go in just before the first artist with a zorder of 2.5 or more, even if
// that artist is invisible. With zorders 1, 2 and 3 they land between 2 and 3; if no artist
// reaches 2.5, they follow the loop.
void PolarAxes::draw(Renderer& r) {
    std::vector<ArtistPtr> order = artists_by_zorder();
    draw_polar_frame(r, true);
    bool frame_done = false;
    for (const auto& a : order) {
        if (!frame_done && a->zorder() >= 2.5) {
            draw_polar_frame(r, false);
            frame_done = true;
        }
        if (a->visible()) a->draw(r);
    }
    if (!frame_done) draw_polar_frame(r, false);
    if (legend_) legend_->draw(r);
    // Above the angle labels at the top of the circle.
    draw_title(r, r.pt(xaxis_.labelsize * 1.4 + xaxis_.tick_pad + 2));
}

}  // namespace vx::fig
