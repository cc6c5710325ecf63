/*
 * Turns three parallel lists of values into vertical bars with optional caps. The constructor
 * trims the lists to one length, and data_bounds() and draw() rely on that to read them with one
 * index. data_bounds() reports limits in data units, while draw() asks the owning axes for display
 * positions and paints there. Both take the absolute value of the error, so its sign does not
 * matter.
 */
#include "figure/errorbar.h"

#include <cmath>

#include "figure/axes.h"
#include "figure/renderer.h"

namespace vx::fig {

ErrorBars::ErrorBars(std::vector<double> x, std::vector<double> y, std::vector<double> yerr,
                     const ErrorBarProps& p)
    : x_(std::move(x)),
      y_(std::move(y)),
      e_(std::move(yerr)),
      color_(to_color(p.color)),
      linewidth_(p.linewidth),
      capsize_(p.capsize) {
    // The shortest list sets the count: 5 x, 5 y and 3 errors give three bars.
    const std::size_t n = std::min({x_.size(), y_.size(), e_.size()});
    x_.resize(n), y_.resize(n), e_.resize(n);
    zorder_ = p.zorder;
    label_ = p.label;
    set_alpha(p.alpha);
}

DataBounds ErrorBars::data_bounds() const {
    DataBounds b;
    for (std::size_t i = 0; i < x_.size(); ++i) {
        if (!std::isfinite(x_[i]) || !std::isfinite(y_[i])) continue;
        // A non-finite error counts as zero here, so the point still widens the limits although
        // draw() skips it.
        const double e = std::isfinite(e_[i]) ? std::abs(e_[i]) : 0.0;
        b.add_x(x_[i]);
        b.add_y(y_[i] + e);
        // On a log axis a bar reaching zero or below must not pull the limits there.
        const Axes* ax = axes();
        if (!(ax && ax->yscale_log() && y_[i] - e <= 0)) b.add_y(y_[i] - e);
    }
    return b;
}

void ErrorBars::draw(Renderer& r) {
    Axes* ax = axes();
    if (!ax || !visible_) return;
    const QRectF box = ax->box();
    QPen pen = make_pen(r, color_.qcolor(alpha_), linewidth_);
    pen.setCapStyle(Qt::FlatCap);
    const double cap = r.pt(capsize_);
    for (std::size_t i = 0; i < x_.size(); ++i) {
        if (!std::isfinite(e_[i])) continue;
        const double e = std::abs(e_[i]);
        const QPointF centre = ax->to_display(x_[i], y_[i]);
        if (!std::isfinite(centre.x()) || !std::isfinite(centre.y())) continue;
        QPointF top = ax->to_display(x_[i], y_[i] + e);
        QPointF bottom = ax->to_display(x_[i], y_[i] - e);
        // A lower end without a finite display position moves to one point below the box, so the
        // bar crosses the lower edge and gets no lower cap.
        const bool cut = !std::isfinite(bottom.y());
        if (cut) bottom = QPointF(centre.x(), box.bottom() + r.pt(1));
        r.draw_snapped_segment(bottom, top, pen);
        if (cap <= 0) continue;
        r.draw_snapped_segment({top.x() - cap, top.y()}, {top.x() + cap, top.y()}, pen);
        if (!cut)
            r.draw_snapped_segment({bottom.x() - cap, bottom.y()}, {bottom.x() + cap, bottom.y()},
                                   pen);
    }
}

}  // namespace vx::fig
