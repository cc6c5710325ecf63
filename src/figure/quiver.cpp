// Arrow fields.
#include "figure/quiver.h"

#include <QPainter>

#include <cmath>

#include "figure/axes.h"
#include "figure/renderer.h"

namespace vx::fig {

// Builds arrow fields and draws each arrow as one filled polygon. quiver() trims the input arrays,
// derives the mean length and the colour mapping, and adds the artist to the axes; draw() relies
// on those values to size and colour the arrows and keeps the polygons in drawn_. The bounds cover
// the arrow positions only, so long arrows do not widen them.
DataBounds Quiver::data_bounds() const {
    DataBounds b;
    for (double v : x_) b.add_x(v);
    for (double v : y_) b.add_y(v);
    return b;
}

// Pixels per unit of vector length. Up to 100 arrows use the floor of 10: a 540 px box with a mean
// of 2 gives 540 / (1.8 * 10 * 2) = 15.
double Quiver::unit_length_px() const {
    Axes* ax = axes();
    if (!ax || x_.empty()) return 0;
    // The usual automatic scale: the mean arrow is 1/(1.8 * max(10, sqrt(n))) of the axes width.
    double sn = std::max(10.0, std::sqrt(double(x_.size())));
    return ax->box().width() / (1.8 * sn * (mean_ > 0 ? mean_ : 1));
}

void Quiver::draw(Renderer& r) {
    Axes* ax = axes();
    drawn_.clear();
    if (!ax || x_.empty()) return;
    double W = ax->box().width();
    double sn = std::max(10.0, std::sqrt(double(x_.size())));
    double unit = unit_length_px();
    // Shaft and head proportions of the usual arrow field, in shaft widths.
    double shaft = std::max(0.06 * W / sn, 0.5);
    const double head_w = 3, head_l = 5, head_al = 4.5;
    r.set_clip(ax->box());
    QPainter* p = r.painter();
    if (p) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing, true);
        p->setPen(Qt::NoPen);
    }
    for (std::size_t k = 0; k < x_.size(); ++k) {
        double m = std::hypot(u_[k], v_[k]);
        // The negated test also catches NaN. An empty polygon is stored so that drawn_ keeps the
        // same indices as the points.
        if (!(m > 0) || !std::isfinite(m)) {
            drawn_.emplace_back();
            continue;
        }
        double L = m * unit;
        double cx = u_[k] / m, cy = -v_[k] / m;  // screen direction (y grows downwards)
        double nx = -cy, ny = cx;
        QPointF base = ax->to_display(x_[k], y_[k]);
        // Offset of the tail from the data point along the arrow; -L puts the tip on the point.
        double t0 = pivot_ == Pivot::Tail ? 0 : (pivot_ == Pivot::Middle ? -L / 2 : -L);
        // Short arrows shrink their head with them.
        double sw = shaft, hl = head_l * sw, hw = head_w * sw, hal = head_al * sw;
        // With a 2 px shaft the head is 10 px long, so a 5 px arrow has all its proportions halved
        // and becomes nearly all head.
        if (L < hl) {
            double f = L / hl;
            sw *= f, hl *= f, hw *= f, hal *= f;
        }
        auto P = [&](double along, double across) {
            return QPointF(base.x() + (t0 + along) * cx + across * nx,
                           base.y() + (t0 + along) * cy + across * ny);
        };
        QPolygonF poly;
        poly << P(0, -sw / 2) << P(L - hal, -sw / 2) << P(L - hl, -hw / 2) << P(L, 0)
             << P(L - hl, hw / 2) << P(L - hal, sw / 2) << P(0, sw / 2);
        drawn_.push_back(poly);
        r.add_ink(poly.boundingRect());
        if (p) {
            p->setBrush(mapping_(c_[k]).qcolor(alpha()));
            p->drawPolygon(poly);
        }
    }
    if (p) p->restore();
    r.set_clip(std::nullopt);
}

std::shared_ptr<Quiver> quiver(Axes& ax, std::vector<double> x, std::vector<double> y,
                               std::vector<double> u, std::vector<double> v, std::vector<double> c,
                               const QuiverProps& p) {
    auto q = std::make_shared<Quiver>();
    std::size_t n = std::min({x.size(), y.size(), u.size(), v.size()});
    x.resize(n), y.resize(n), u.resize(n), v.resize(n);
    // A colour array of the wrong length is replaced by zeros, giving every arrow the same colour.
    if (c.size() != n) c.assign(n, 0.0);
    double lo = INFINITY, hi = -INFINITY, sum = 0;
    std::size_t cnt = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (std::isfinite(c[k])) lo = std::min(lo, c[k]), hi = std::max(hi, c[k]);
        double m = std::hypot(u[k], v[k]);
        if (std::isfinite(m)) sum += m, ++cnt;
    }
    q->mean_ = cnt ? sum / cnt : 1;
    q->x_ = std::move(x), q->y_ = std::move(y), q->u_ = std::move(u), q->v_ = std::move(v);
    q->c_ = std::move(c);
    q->pivot_ = p.pivot;
    // Without a finite colour value lo stays above hi, and the range falls back to 0 to 1.
    q->mapping_ = ScalarMapping{Colormap(p.cmap), lo <= hi ? Normalize{lo, hi} : Normalize{0, 1}};
    q->set_alpha(p.alpha);
    q->set_zorder(p.zorder);
    ax.add(q);
    return q;
}

}  // namespace vx::fig
