// Cartesian axes, drawn: the background, the frame with its ticks, tick labels, title and axis
// labels, then the artists in zorder; and picking, topmost first.
#include <algorithm>
#include <cmath>

#include "figure/axes.h"
#include "figure/figure.h"
#include "figure/renderer.h"

namespace vx::fig {

// With the axis switched off nothing is filled, so whatever was painted behind the box shows
// through.
void Axes::draw_background(Renderer& r) {
    if (!axison_) return;
    QRectF b = box();
    r.fill_rect(b, face_.qcolor());
}

namespace {

struct Placed {
    double extent = 0;  // how far the tick labels reach away from the box
};

// Length of a minor tick as a fraction of a major one.
constexpr double kMinorTick = 0.57;

}  // namespace

// Works outwards from the box: spines, then ticks, then tick labels, then the axis label, each
// placed from the measured reach of the one before. With the axis off, the axis labels go too, but
// not the title, which draw() adds separately. Positions are in display units with y growing
// downwards, so "below the box" means adding to b.bottom().
void Axes::draw_axis_decorations(Renderer& r) {
    QRectF b = box();
    Interval xl = get_xlim(), yl = get_ylim();
    Affine2D t = data_transform();
    if (!axison_) {
        return;
    }
    // Spines
    for (int s = 0; s < 4; ++s) {
        // The loop index serves both as the index into spines_ and as the Side value, so the array
        // order and the enumerators must agree.
        const Spine& sp = spines_[std::size_t(s)];
        if (!sp.visible) continue;
        // Square caps run half a line width past each end, which closes the corners where two
        // spines meet.
        QPen pen = make_pen(r, sp.color.qcolor(), sp.linewidth, {}, Qt::SquareCap, Qt::MiterJoin);
        QPointF seg[2];
        switch (Side(s)) {
            case Side::Left:
                seg[0] = b.topLeft(), seg[1] = b.bottomLeft();
                break;
            case Side::Right:
                seg[0] = b.topRight(), seg[1] = b.bottomRight();
                break;
            case Side::Bottom:
                seg[0] = b.bottomLeft(), seg[1] = b.bottomRight();
                break;
            case Side::Top:
                seg[0] = b.topLeft(), seg[1] = b.topRight();
                break;
        }
        r.draw_snapped_segment(seg[0], seg[1], pen);
    }
    // X axis ticks and labels
    double label_bottom = b.bottom();
    // When the axis is hidden, label_bottom stays at the box edge and the axis label moves up
    // against the box.
    if (xaxis_.visible) {
        auto ticks = ticks_for(xaxis_, xl, b.width(), true);
        double len = r.pt(xaxis_.tick_length), pad = r.pt(xaxis_.tick_pad);
        QPen pen = make_pen(r, xaxis_.tick_color.qcolor(), xaxis_.tick_width, {}, Qt::FlatCap);
        // A negative tick length counts as zero here, so labels never move into the box. With the
        // bottom at 200, len 4 and pad 3, the tick labels start at 207 and label_bottom at 204.
        double top_of_labels = b.bottom() + std::max(len, 0.0) + pad;
        label_bottom = b.bottom() + std::max(len, 0.0);
        TickLabels labels = labels_for(xaxis_, ticks);
        QFont font = r.font(xaxis_.labelsize);
        // Length and width are tested separately because a Qt pen of width 0 still paints a
        // one-pixel line. Without tick marks the labels are still placed.
        if (len > 0 && xaxis_.tick_width > 0)
            for (double v : xminorticks()) {
                // The value passes through scaled() before the transform, since t is affine and
                // can't apply a non-linear axis scale itself.
                const double px = t.x(scaled(xaxis_, v));
                r.draw_snapped_segment({px, b.bottom()}, {px, b.bottom() + kMinorTick * len}, pen);
            }
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            double px = t.x(scaled(xaxis_, ticks[i]));
            if (len > 0 && xaxis_.tick_width > 0) {
                QPointF seg[2] = {{px, b.bottom()}, {px, b.bottom() + len}};
                r.draw_snapped_segment(seg[0], seg[1], pen);
            }
            // There may be fewer label strings than ticks; ticks past the end of the list get a
            // mark but no text.
            if (xaxis_.ticklabels_visible && i < labels.labels.size()) {
                QPointF anchor(px, top_of_labels);
                PlacedText pl = r.draw_label(labels.labels[i], font, anchor, HAlign::Center,
                                             VAlign::Top, 0, xaxis_.label_color.qcolor());
                // Keeps the lowest edge of the text actually drawn, so a taller label pushes the
                // axis label further down.
                label_bottom = std::max(label_bottom, pl.polygon.boundingRect().bottom());
            }
        }
        // A common exponent taken out of the labels is written once, under the right end of the
        // axis.
        if (xaxis_.ticklabels_visible && labels.exponent != 0) {
            QPointF anchor(b.right(), label_bottom + r.pt(2));
            r.draw_label(labels.offset_text(), font, anchor, HAlign::Right, VAlign::Top, 0,
                         xaxis_.label_color.qcolor());
        }
    }
    if (!xaxis_.label.empty()) {
        const LabelProps& lp = xaxis_.label_props;
        QFont font = r.font(lp.fontsize, FontFamily::Sans, lp.bold);
        QPointF anchor(b.center().x(), label_bottom + r.pt(lp.labelpad));
        r.draw_label(xaxis_.label, font, anchor, HAlign::Center, VAlign::Top, 0,
                     to_color(lp.color).qcolor());
    }
    // Y axis
    double label_left = b.left();
    // Mirrors the x axis, growing leftwards: offsets are subtracted and the reach is kept as a
    // minimum.
    if (yaxis_.visible) {
        auto ticks = ticks_for(yaxis_, yl, b.height(), false);
        double len = r.pt(yaxis_.tick_length), pad = r.pt(yaxis_.tick_pad);
        QPen pen = make_pen(r, yaxis_.tick_color.qcolor(), yaxis_.tick_width, {}, Qt::FlatCap);
        double right_of_labels = b.left() - std::max(len, 0.0) - pad;
        label_left = b.left() - std::max(len, 0.0);
        TickLabels labels = labels_for(yaxis_, ticks);
        QFont font = r.font(yaxis_.labelsize);
        if (len > 0 && yaxis_.tick_width > 0)
            for (double v : yminorticks()) {
                const double py = t.y(scaled(yaxis_, v));
                r.draw_snapped_segment({b.left() - kMinorTick * len, py}, {b.left(), py}, pen);
            }
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            double py = t.y(scaled(yaxis_, ticks[i]));
            if (len > 0 && yaxis_.tick_width > 0) {
                QPointF seg[2] = {{b.left() - len, py}, {b.left(), py}};
                r.draw_snapped_segment(seg[0], seg[1], pen);
            }
            if (yaxis_.ticklabels_visible && i < labels.labels.size()) {
                QPointF anchor(right_of_labels, py);
                PlacedText pl = r.draw_label(labels.labels[i], font, anchor, HAlign::Right,
                                             VAlign::Center, 0, yaxis_.label_color.qcolor());
                // The widest tick label decides: left edges at 62, 55 and 60 leave 55, and the
                // axis label is set labelpad to the left of that.
                label_left = std::min(label_left, pl.polygon.boundingRect().left());
            }
        }
        if (yaxis_.ticklabels_visible && labels.exponent != 0) {
            QPointF anchor(b.left(), b.top() - r.pt(3));
            r.draw_label(labels.offset_text(), font, anchor, HAlign::Left, VAlign::Bottom, 0,
                         yaxis_.label_color.qcolor());
        }
    }
    if (!yaxis_.label.empty()) {
        const LabelProps& lp = yaxis_.label_props;
        QFont font = r.font(lp.fontsize, FontFamily::Sans, lp.bold);
        QPointF anchor(label_left - r.pt(lp.labelpad), b.center().y());
        r.draw_label(yaxis_.label, font, anchor, HAlign::Center, VAlign::Bottom, 90,
                     to_color(lp.color).qcolor());
    }
}

// Sorts a copy, so artists_ keeps its own order. In the drawing order the stable sort leaves
// artists of equal z-order as they stand in artists_, so the later one covers the earlier.
std::vector<ArtistPtr> Axes::artists_by_zorder(bool topmost_first) const {
    std::vector<ArtistPtr> order = artists_;
    if (topmost_first)
        std::stable_sort(order.begin(), order.end(), [](const ArtistPtr& a, const ArtistPtr& c) {
            return a->zorder() > c->zorder();
        });
    else
        std::stable_sort(order.begin(), order.end(), [](const ArtistPtr& a, const ArtistPtr& c) {
            return a->zorder() < c->zorder();
        });
    return order;
}

void Axes::draw(Renderer& r) {
    // A legend of more entries than the box holds is set beside it: the box makes room first.
    legend_room_ = 0;
    if (legend_ && legend_->visible()) legend_room_ = legend_->make_room(r, box());
    // Read only after legend_room_ is settled, as the background, grid and clip all use this box.
    QRectF b = box();
    draw_background(r);
    std::vector<ArtistPtr> order = artists_by_zorder();
    bool grid_done = false, frame_done = false;
    auto draw_grid = [&]() {
        // Set before the early return, so an axes that is switched off isn't asked again for each
        // artist.
        grid_done = true;
        if (!axison_) return;
        Affine2D t = data_transform();
        r.set_clip(b);
        for (int k = 0; k < 2; ++k) {
            const Axis& ax = k == 0 ? xaxis_ : yaxis_;
            if (!ax.grid) continue;
            const GridProps& g = ax.grid_props;
            QPen pen = make_pen(r, to_color(g.color).qcolor(g.alpha), g.linewidth,
                                dash_pattern(g.linestyle), Qt::FlatCap);
            // Same arguments as in draw_axis_decorations, so grid lines meet the tick marks.
            auto ticks = k == 0 ? ticks_for(xaxis_, get_xlim(), b.width(), true)
                                : ticks_for(yaxis_, get_ylim(), b.height(), false);
            for (double v : ticks) {
                QPointF seg[2];
                if (k == 0) {
                    double px = t.x(scaled(xaxis_, v));
                    seg[0] = {px, b.top()}, seg[1] = {px, b.bottom()};
                } else {
                    double py = t.y(scaled(yaxis_, v));
                    seg[0] = {b.left(), py}, seg[1] = {b.right(), py};
                }
                r.draw_snapped_segment(seg[0], seg[1], pen);
            }
        }
        // Lifted again because tick labels and axis labels lie outside the box and would be cut
        // off.
        r.set_clip(std::nullopt);
    };
    for (const auto& a : order) {
        // Grid and frame are slotted between the artists by z-order. Artists at 1, 2 and 3 give:
        // artist 1, grid, artist 2, frame, artist 3. If the first artist is already at 3, both
        // come before it, grid first.
        if (!grid_done && a->zorder() >= 1.5) draw_grid();
        if (!frame_done && a->zorder() >= 2.5) {
            draw_axis_decorations(r);
            frame_done = true;
        }
        if (a->visible()) a->draw(r);
    }
    // Reached with the flags still unset when no artist was high enough in z-order, or there were
    // none.
    if (!grid_done) draw_grid();
    if (!frame_done) draw_axis_decorations(r);
    if (legend_) legend_->draw(r);
    draw_title(r);
}

// A positive lift raises the title by that much more above the box: top 50, lift 10 and a pad of 6
// put the baseline at 34.
void Axes::draw_title(Renderer& r, double lift) const {
    if (title_.empty()) return;
    QFont font = r.font(title_props_.fontsize, FontFamily::Sans, title_props_.bold);
    QPointF anchor(box().center().x(), box().top() - lift - r.pt(title_props_.pad));
    r.draw_label(title_, font, anchor, HAlign::Center, VAlign::Baseline, 0,
                 to_color(title_props_.color).qcolor());
}

std::vector<ArtistPtr> Axes::pick(QPointF display) const {
    std::vector<ArtistPtr> out;
    // The legend leads the result because draw() paints it after the artists.
    if (legend_ && legend_->visible() && legend_->pick_hit(display)) out.push_back(legend_);
    std::vector<ArtistPtr> order = artists_by_zorder(true);
    for (const auto& a : order)
        if (a->visible() && a->pick_hit(display)) out.push_back(a);
    return out;
}

}  // namespace vx::fig
