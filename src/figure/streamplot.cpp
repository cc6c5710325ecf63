// Stream lines.
#include "figure/streamplot.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "figure/axes.h"
#include "figure/renderer.h"

namespace vx::fig {

namespace {

// Bilinear value of a grid at fractional position (fx, fy) in [0, 1]^2 of the domain.
double sample(const GridData& g, double fx, double fy) {
    // Needs at least two rows and two columns, since the clamp leaves the last cell as the highest
    // start. At fx = 1 with 5 columns gx is 4, j stops at 3 and t becomes 1, so the last column is
    // read without stepping past it. A NaN at any of the four corners makes the result NaN, even
    // where its weight is 0.
    double gx = fx * (g.cols - 1), gy = fy * (g.rows - 1);
    int j = std::clamp(int(gx), 0, g.cols - 2), i = std::clamp(int(gy), 0, g.rows - 2);
    double t = gx - j, s = gy - i;
    double a = g(i, j) + t * (g(i, j + 1) - g(i, j));
    double b = g(i + 1, j) + t * (g(i + 1, j + 1) - g(i + 1, j));
    return a + s * (b - a);
}

// Cells of an n x m grid from the border inwards, turning anticlockwise.
std::vector<std::pair<int, int>> spiral(int nx, int ny) {
    // For 3 x 3 the order is (0,0) (1,0) (2,0) (2,1) (2,2) (1,2) (0,2) (0,1) and last (1,1), as
    // (x, y) pairs; each cell comes up once.
    std::vector<std::pair<int, int>> out;
    out.reserve(std::size_t(nx) * ny);
    int x0 = 0, y0 = 0, x1 = nx - 1, y1 = ny - 1;
    while (x0 <= x1 && y0 <= y1) {
        for (int x = x0; x <= x1; ++x) out.emplace_back(x, y0);
        for (int y = y0 + 1; y <= y1; ++y) out.emplace_back(x1, y);
        // When the ring has shrunk to one row, the way back would list its cells twice; the test
        // on x1 does the same for a single column.
        if (y1 > y0)
            for (int x = x1 - 1; x >= x0; --x) out.emplace_back(x, y1);
        if (x1 > x0)
            for (int y = y1 - 1; y > y0; --y) out.emplace_back(x0, y);
        ++x0, ++y0, --x1, --y1;
    }
    return out;
}

}  // namespace

DataBounds StreamLines::data_bounds() const {
    DataBounds b;
    b.add_x(x0_), b.add_x(x1_), b.add_y(y0_), b.add_y(y1_);
    return b;
}

// Works in display units on points that streamplot stored in data coordinates, so a changed view
// needs no new integration.
void StreamLines::draw(Renderer& r) {
    Axes* ax = axes();
    if (!ax) return;
    r.set_clip(ax->box());
    QPen pen = make_pen(r, QColor(), linewidth_, {}, Qt::FlatCap, Qt::RoundJoin);
    for (const Trajectory& t : lines_) {
        const std::size_t n = t.pts.size();
        if (n < 2) continue;
        std::vector<QPointF> d(n);
        for (std::size_t k = 0; k < n; ++k) d[k] = ax->to_display(t.pts[k].x(), t.pts[k].y());
        // With 256 entries a normalised 0.5 picks entry 128, and 1.0 would give 256, which the min
        // brings back to 255.
        auto color_of = [&](std::size_t k) {
            if (!mapping_) return color_;
            double v = mapping_->norm(t.values[k]);
            // Quantised to the entries of the map, so runs of one colour share a stroke.
            return mapping_->cmap.entry(std::min(255, int(std::clamp(v, 0.0, 1.0) * 256.0)));
        };
        std::size_t start = 0;
        Color cur = color_of(0);
        // A segment takes the colour of its first point, and neighbouring runs share the vertex
        // where the colour changes, so no gap opens. Colours A A B B stroke points 0 to 2 in A,
        // then 2 to 3 in B. The last point keeps the current colour and only forces the final
        // stroke.
        for (std::size_t k = 1; k < n; ++k) {
            Color c = k + 1 < n ? color_of(k) : cur;
            if (!(c == cur) || k + 1 == n) {
                pen.setColor(cur.qcolor(alpha()));
                r.draw_polyline(d.data() + start, int(k - start + 1), pen);
                start = k, cur = c;
            }
        }
        // Arrow head halfway along the line, pointing along it.
        std::vector<double> acc(n, 0);
        for (std::size_t k = 1; k < n; ++k)
            acc[k] = acc[k - 1] + std::hypot(d[k].x() - d[k - 1].x(), d[k].y() - d[k - 1].y());
        if (acc.back() <= 0) continue;
        // First vertex at or beyond half the display length. The tip sits on that vertex rather
        // than at the exact middle, and m must be at least 1 because d[m - 1] gives the direction.
        std::size_t m =
            std::size_t(std::lower_bound(acc.begin(), acc.end(), acc.back() / 2) - acc.begin());
        m = std::clamp<std::size_t>(m, 1, n - 1);
        QPointF tip = d[m], dir = d[m] - d[m - 1];
        double L = std::hypot(dir.x(), dir.y());
        if (L <= 0) continue;
        dir /= L;
        QPointF nrm(-dir.y(), dir.x());
        // Sized in points: at arrowsize 1 the head is 4 points long and 4 wide, hw being half the
        // width.
        double hl = r.pt(4 * arrowsize_), hw = r.pt(2 * arrowsize_);
        QPolygonF head;
        head << tip << tip - hl * dir + hw * nrm << tip - hl * dir - hw * nrm;
        Color hc = color_of(m);
        QPen hp = make_pen(r, hc.qcolor(alpha()), linewidth_, {}, Qt::FlatCap, Qt::MiterJoin);
        r.draw_polygon(head, hp, QBrush(hc.qcolor(alpha())));
    }
    r.set_clip(std::nullopt);
}

std::shared_ptr<StreamLines> streamplot(Axes& ax, const std::vector<double>& x,
                                        const std::vector<double>& y, const GridData& U,
                                        const GridData& V, const GridData* C,
                                        const StreamProps& p) {
    auto sl = std::make_shared<StreamLines>();
    sl->linewidth_ = p.linewidth, sl->arrowsize_ = p.arrowsize, sl->density_ = p.density;
    sl->color_ = to_color(p.color);
    sl->set_zorder(p.zorder);
    sl->set_alpha(p.alpha);
    const int R = U.rows, Cc = U.cols;
    // Input that fails these checks still yields an artist added to the axes, with no lines and
    // the view left as it was. Distinct end values keep xs and ys from being zero, as they are
    // divisors below.
    bool ok = R >= 2 && Cc >= 2 && V.rows == R && V.cols == Cc && int(x.size()) == Cc &&
              int(y.size()) == R && x.back() != x.front() && y.back() != y.front();
    if (ok) {
        sl->x0_ = x.front(), sl->x1_ = x.back(), sl->y0_ = y.front(), sl->y1_ = y.back();
        const double xs = x.back() - x.front(), ys = y.back() - y.front();
        // Colour values of another shape are ignored and the lines keep the plain colour.
        if (C && C->rows == R && C->cols == Cc) {
            auto [lo, hi] = C->finite_range();
            sl->mapping_ = ScalarMapping{Colormap(p.cmap),
                                         std::isnan(lo) ? Normalize{0, 1} : Normalize{lo, hi}};
        }
        const int mx = std::max(1, int(30 * p.density)), my = mx;
        std::vector<char> mask(std::size_t(mx) * my, 0);
        auto cell = [&](double fx, double fy) {
            int cx = std::clamp(int(fx * mx), 0, mx - 1), cy = std::clamp(int(fy * my), 0, my - 1);
            return cy * mx + cx;
        };
        // A step is a fifth of an occupancy cell, so it can't jump over one. Lengths are fractions
        // of the domain; maxlength holds for each direction separately, minlength for both
        // together.
        const double ds = 0.2 / mx, maxlength = 4.0, minlength = 0.1;
        // Direction of the field in domain fractions; false where it vanishes.
        auto dir = [&](double fx, double fy, double sign, double& dx, double& dy) {
            // Dividing by the extents turns data units into domain fractions. The result has unit
            // length, so the speed of the field has no effect on the step; NaN and infinite values
            // count as vanishing.
            double u = sample(U, fx, fy) / xs, v = sample(V, fx, fy) / ys;
            double m = std::hypot(u, v);
            if (!(m > 0) || !std::isfinite(m)) return false;
            dx = sign * u / m, dy = sign * v / m;
            return true;
        };
        for (auto [cx, cy] : spiral(mx, my)) {
            int c0 = cy * mx + cx;
            if (mask[c0]) continue;
            double fx0 = (cx + 0.5) / mx, fy0 = (cy + 0.5) / my;
            // Kept so that a line found too short can give back the cells it took.
            std::vector<int> claimed{c0};
            mask[c0] = 1;
            double total = 0;
            std::vector<QPointF> halves[2];
            // First with the field, then against it, both from the centre of the seed cell.
            for (int h = 0; h < 2; ++h) {
                double sign = h == 0 ? 1 : -1, fx = fx0, fy = fy0, len = 0;
                int cur = c0;
                while (len < maxlength) {
                    double d1x, d1y, d2x, d2y;
                    if (!dir(fx, fy, sign, d1x, d1y)) break;
                    // Midpoint rule: the direction half a step ahead carries the whole step. Both
                    // points must lie inside the domain.
                    double mxp = fx + 0.5 * ds * d1x, myp = fy + 0.5 * ds * d1y;
                    if (mxp < 0 || mxp > 1 || myp < 0 || myp > 1) break;
                    if (!dir(mxp, myp, sign, d2x, d2y)) break;
                    double nx = fx + ds * d2x, ny = fy + ds * d2y;
                    if (nx < 0 || nx > 1 || ny < 0 || ny > 1) break;
                    int c = cell(nx, ny);
                    if (c != cur) {
                        // The line's own earlier cells count as taken too, so one that circles
                        // back stops instead of winding over itself.
                        if (mask[c]) break;
                        mask[c] = 1;
                        claimed.push_back(c);
                        cur = c;
                    }
                    fx = nx, fy = ny, len += ds;
                    halves[h].emplace_back(fx, fy);
                }
                total += len;
            }
            // Later lines may then cross these cells, though the seed itself isn't tried again.
            if (total < minlength) {
                for (int c : claimed) mask[c] = 0;
                continue;
            }
            StreamLines::Trajectory t;
            std::vector<QPointF> f;
            f.reserve(halves[0].size() + halves[1].size() + 1);
            // The backward half is reversed so the points run downstream through the seed, which
            // makes the arrow head in draw follow the field.
            for (auto it = halves[1].rbegin(); it != halves[1].rend(); ++it) f.push_back(*it);
            f.emplace_back(fx0, fy0);
            f.insert(f.end(), halves[0].begin(), halves[0].end());
            for (const QPointF& q : f) {
                t.pts.emplace_back(x.front() + q.x() * xs, y.front() + q.y() * ys);
                // One value per point even without a mapping, keeping values parallel to pts.
                t.values.push_back(sl->mapping_ ? sample(*C, q.x(), q.y()) : 0.0);
            }
            sl->lines_.push_back(std::move(t));
        }
        ax.set_xlim(x.front(), x.back());
        ax.set_ylim(y.front(), y.back());
    }
    ax.add(sl);
    return sl;
}

}  // namespace vx::fig
