// 3-D axes: view, perspective projection, the box with panes, grid and ticks, and the 3-D
// artists (lines, text, surfaces, filled contours laid on a plane).
#include "figure/axes3d.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "figure/contour.h"
#include "figure/figure.h"
#include "figure/renderer.h"
#include "figure/ticks.h"

namespace vx::fig {

namespace {

constexpr double DEG = std::numbers::pi / 180;
// Camera distance from the box centre, in box units.
constexpr double DIST = 10;
// The projected range that spans the axes box (slightly off-centre, as in the usual 3-D plot).
constexpr double VIEW_LO = -0.095, VIEW_HI = 0.09;

Vec3 sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A zero vector comes back unchanged, so no division by zero turns it into NaN.
Vec3 unit(Vec3 a) {
    double n = std::sqrt(dot(a, a));
    return n > 0 ? Vec3{a.x / n, a.y / n, a.z / n} : a;
}

// Holds one matrix and one box for a whole drawing loop. Axes3D::project rebuilds the matrix on
// each call, and under an autoscaled z that walks every artist, so loops over many points build
// one of these first.
struct Projector {
    Mat4 m;
    QRectF box;
    // Multiplies by the row-major matrix, divides by W for the perspective, then stretches
    // VIEW_LO..VIEW_HI to -1..1. For example px = -0.0025 is halfway through the range and gives
    // 0. W is returned as the depth: it grows away from the camera and equals DIST at the box
    // centre.
    Projected operator()(double x, double y, double z) const {
        double X = m[0] * x + m[1] * y + m[2] * z + m[3];
        double Y = m[4] * x + m[5] * y + m[6] * z + m[7];
        double W = m[12] * x + m[13] * y + m[14] * z + m[15];
        double px = X / W, py = Y / W;
        return {2 * (px - VIEW_LO) / (VIEW_HI - VIEW_LO) - 1,
                2 * (py - VIEW_LO) / (VIEW_HI - VIEW_LO) - 1, W};
    }
    // Maps -1..1 onto the box. Display y grows downwards, so p.y = -1 lands on box.bottom() and
    // p.y = 1 on the top edge.
    QPointF display(double x, double y, double z) const {
        Projected p = (*this)(x, y, z);
        return {box.left() + (p.x + 1) / 2 * box.width(),
                box.bottom() - (p.y + 1) / 2 * box.height()};
    }
    QPointF display(Vec3 v) const { return display(v.x, v.y, v.z); }
};

}  // namespace

// ---- axes ----

Axes3D::Axes3D(Figure* fig, QRectF rect) : Axes(fig, rect) {
    // The same VIEW_LO..VIEW_HI range is spread over the width and the height, so a box that is
    // not square would stretch the picture.
    box_aspect_ = 1.0;
    zgroup_ = std::make_shared<LimitGroup>();
}

// The base class is cleared first, so the 3-D values set afterwards are the ones that stand. A new
// LimitGroup drops limits fixed by set_zlim and goes back to autoscaling.
void Axes3D::clear() {
    Axes::clear();
    box_aspect_ = 1.0;
    zgroup_ = std::make_shared<LimitGroup>();
    zaxis_ = Axis{};
    elev_ = 30, azim_ = -60;
    panes_ = axis_lines_ = ticks_ = true;
}

// Angles are in degrees and kept as given; only drag_rotate wraps them. Any value works, since
// projection_matrix uses them through sine and cosine.
void Axes3D::view_init(double elev, double azim) {
    elev_ = elev, azim_ = azim;
}

// A drag over the full width or height of the box turns the view by 180 degrees. In a box 400
// wide, a drag of 100 to the right takes azim_ from -60 to -105. An empty box is left alone
// because its size is the divisor.
void Axes3D::drag_rotate(QPointF from, QPointF to) {
    QRectF b = box();
    if (b.width() <= 0 || b.height() <= 0) return;
    azim_ -= (to.x() - from.x()) / b.width() * 180;
    elev_ += (to.y() - from.y()) / b.height() * 180;
    // Keep the angles readable.
    auto wrap = [](double a) { return std::remainder(a, 360.0); };
    // std::remainder brings the angle into -180..180, so 190 becomes -170. The elevation may pass
    // 90 degrees; projection_matrix then turns its up vector over.
    azim_ = wrap(azim_), elev_ = wrap(elev_);
}

// Only artists derived from Artist3D count, whether visible or not. One without a z range still
// adds its x and y but leaves z0 and z1 as they were.
DataBounds3 Axes3D::bounds3_all() const {
    DataBounds3 b;
    for (const auto& a : artists_) {
        if (auto* a3 = dynamic_cast<const Artist3D*>(a.get())) {
            DataBounds3 o = a3->bounds3();
            b.xy.add(o.xy);
            if (o.has_z()) b.z0 = std::min(b.z0, o.z0), b.z1 = std::max(b.z1, o.z1);
        }
    }
    return b;
}

// Autoscaled limits are worked out from the artists on each call, with no margin added, so they
// follow the data without any cached state. With no z data the range is 0 to 1.
Interval Axes3D::get_zlim() const {
    if (!zgroup_->autoscale) return zgroup_->lim;
    DataBounds3 b = bounds3_all();
    if (!b.has_z()) return {0, 1};
    double lo = b.z0, hi = b.z1;
    // A flat range is widened, since a zero span would leave nothing to scale by. Data all at z =
    // 5 give 4.75 to 5.25, and data all at 0 give -0.05 to 0.05. The test is relative, so rounding
    // noise on large values also counts as flat.
    if (hi - lo <= std::max(std::fabs(lo), std::fabs(hi)) * 1e-12) {
        double d = lo != 0 ? 0.05 * std::fabs(lo) : 0.05;
        return {lo - d, hi + d};
    }
    return {lo, hi};
}

// Turning autoscale off is what makes get_zlim return these limits; otherwise it would go on
// reading the artists. The order of lo and hi is kept, and draw_box sorts them itself where it
// needs to.
void Axes3D::set_zlim(double lo, double hi) {
    zgroup_->lim = {lo, hi};
    zgroup_->autoscale = false;
}

void Axes3D::set_zlabel(std::string t, const LabelProps& p) {
    zaxis_.label = std::move(t);
    zaxis_.label_props = p;
}

// Sides of the box in the proportion 4:4:3. The root of 41 is the diagonal of a 4 by 4 by 3 box
// (16 + 16 + 9), so the constant above it is the length of the scaled diagonal. The sides come to
// about 1.143, 1.143 and 0.857.
Vec3 Axes3D::box_scale() const {
    const double k = 1.8294640721620434 / std::sqrt(41.0);
    return {4 * k, 4 * k, 3 * k};
}

// Folds three steps into one matrix: data to box units, box units to camera axes, and the
// perspective row. Projector and to_data both rely on this layout, with X in m[0..3], Y in m[4..7]
// and W in m[12..15].
Mat4 Axes3D::projection_matrix() const {
    Interval xl = get_xlim(), yl = get_ylim(), zl = get_zlim();
    Vec3 b = box_scale();
    // An axis with no span gets scale 0, which flattens it onto one plane instead of dividing by
    // zero.
    auto sc = [](Interval i, double s) { return i.span() != 0 ? s / i.span() : 0.0; };
    // world: data -> [0, b]
    double sx = sc(xl, b.x), sy = sc(yl, b.y), sz = sc(zl, b.z);
    // These offsets send the lower limit of each axis to 0, and the scale then sends the upper
    // limit to the full side of the box.
    double ox = -xl.lo * sx, oy = -yl.lo * sy, oz = -zl.lo * sz;
    double e = elev_ * DEG, a = azim_ * DEG;
    // The camera circles this point, the middle of the box, at the fixed distance DIST, so
    // rotating never changes how far away it stands.
    Vec3 R{b.x / 2, b.y / 2, b.z / 2};
    Vec3 dir{std::cos(e) * std::cos(a), std::cos(e) * std::sin(a), std::sin(e)};
    Vec3 eye{R.x + DIST * dir.x, R.y + DIST * dir.y, R.z + DIST * dir.z};
    // Beyond 90 degrees of elevation the camera is upside down. With up still at +z, the cross
    // product below would change sign there and the picture would jump by half a turn.
    Vec3 up{0, 0, std::cos(e) < 0 ? -1.0 : 1.0};
    // w points from the box centre to the camera, u to the right on the screen and v upwards. v
    // needs no unit() because w and u are already perpendicular unit vectors.
    Vec3 w = unit(sub(eye, R));
    Vec3 u = unit(cross(up, w));
    Vec3 v = cross(w, u);
    // view rows: u, v, w with translation -eye; perspective keeps x, y and takes -z as w.
    auto row = [&](Vec3 r) {
        // r . (world(p) - eye)
        std::array<double, 4> out{r.x * sx, r.y * sy, r.z * sz,
                                  r.x * (ox - eye.x) + r.y * (oy - eye.y) + r.z * (oz - eye.z)};
        return out;
    };
    auto ru = row(u), rv = row(v), rw = row(w);
    Mat4 m{};
    for (int k = 0; k < 4; ++k) {
        m[0 + k] = ru[k];
        m[4 + k] = rv[k];
        m[8 + k] = 0;  // depth row of the clip space (unused: depth is taken from w)
        // w points towards the camera, so points in front of it have negative w coordinates. The
        // sign change makes W positive there, as the depth comparisons in draw_box and
        // Surface3D::draw expect.
        m[12 + k] = -rw[k];
    }
    m[11] = -DIST;
    return m;
}

Projected Axes3D::project(double x, double y, double z) const {
    return Projector{projection_matrix(), box()}(x, y, z);
}

// Must stay the same mapping as Projector::display, or text placed through project_display would
// drift from lines and surfaces. to_data undoes it.
QPointF Axes3D::ndc_to_display(double nx, double ny) const {
    QRectF b = box();
    return {b.left() + (nx + 1) / 2 * b.width(), b.bottom() - (ny + 1) / 2 * b.height()};
}

QPointF Axes3D::project_display(double x, double y, double z) const {
    Projected p = project(x, y, z);
    return ndc_to_display(p.x, p.y);
}

// A data point with only x and y is placed on the floor, at the first z limit. to_data inverts on
// that same plane, so the two agree.
QPointF Axes3D::to_display(double x, double y, Coords c) const {
    if (c != Coords::Data) return Axes::to_display(x, y, c);
    return project_display(x, y, get_zlim().lo);
}

std::optional<QPointF> Axes3D::to_data(QPointF d) const {
    QRectF b = box();
    if (b.width() <= 0 || b.height() <= 0) return std::nullopt;
    // Undoes ndc_to_display; the next two lines undo the stretch of VIEW_LO..VIEW_HI done in
    // Projector.
    double nx = (d.x() - b.left()) / b.width() * 2 - 1,
           ny = (b.bottom() - d.y()) / b.height() * 2 - 1;
    double px = VIEW_LO + (nx + 1) / 2 * (VIEW_HI - VIEW_LO);
    double py = VIEW_LO + (ny + 1) / 2 * (VIEW_HI - VIEW_LO);
    Mat4 m = projection_matrix();
    double z = get_zlim().lo;
    // On the floor the projection is a plane homography of (x, y): solve
    // (X - px W, Y - py W) = 0 for x and y.
    double a11 = m[0] - px * m[12], a12 = m[1] - px * m[13];
    // z is known on the floor, so its terms join the constants on the right-hand side and two
    // equations in x and y remain, solved below by Cramer's rule.
    double c1 = -(m[2] * z + m[3] - px * (m[14] * z + m[15]));
    double a21 = m[4] - py * m[12], a22 = m[5] - py * m[13];
    double c2 = -(m[6] * z + m[7] - py * (m[14] * z + m[15]));
    double det = a11 * a22 - a12 * a21;
    // The determinant vanishes when the line of sight runs parallel to the floor, and also when x
    // or y has no span, because its matrix column is then zero. No single point answers in either
    // case.
    if (std::fabs(det) < 1e-300 || !std::isfinite(det)) return std::nullopt;
    QPointF out((c1 * a22 - a12 * c2) / det, (a11 * c2 - c1 * a21) / det);
    if (!std::isfinite(out.x()) || !std::isfinite(out.y())) return std::nullopt;
    return out;
}

// ---- artists ----

std::shared_ptr<Line3D> Axes3D::plot3d(std::vector<double> x, std::vector<double> y,
                                       std::vector<double> z, const Line3DProps& p) {
    auto l = std::make_shared<Line3D>(std::move(x), std::move(y), std::move(z));
    // Only a line without its own colour takes one from the cycle, so an explicit colour does not
    // shift those of later lines.
    l->color = p.color.empty() ? next_line_color() : to_color(p.color);
    l->linewidth = p.linewidth, l->linestyle = p.linestyle, l->marker = p.marker;
    l->markersize = p.markersize;
    l->set_alpha(p.alpha);
    l->set_zorder(p.zorder);
    l->set_label(p.label);
    return add(l);
}

std::shared_ptr<Text3D> Axes3D::text3d(double x, double y, double z, std::string s,
                                       const TextProps& p) {
    return add(std::make_shared<Text3D>(x, y, z, std::move(s), p));
}

std::shared_ptr<Surface3D> Axes3D::plot_surface(const GridData& X, const GridData& Y,
                                                const GridData& Z, const SurfaceProps& p) {
    // Grids that differ in shape, or have fewer than two rows or columns, give a surface with no
    // faces. It is still attached and returned, and drawing it does nothing.
    auto s = std::make_shared<Surface3D>();
    // A stride below 1 would keep the index loop further down from ever advancing.
    s->rstride_ = std::max(1, p.rstride), s->cstride_ = std::max(1, p.cstride);
    s->antialiased_ = p.antialiased, s->linewidth_ = p.linewidth;
    s->edge_ = to_color(p.edgecolor);
    s->mapping_ = p.mapping;
    s->set_alpha(p.alpha);
    s->set_zorder(p.zorder);
    const int R = Z.rows, C = Z.cols;
    if (R >= 2 && C >= 2 && X.rows == R && Y.rows == R && X.cols == C && Y.cols == C) {
        // Every stride-th row and column, the last one always included.
        auto inds = [](int n, int st) {
            std::vector<int> v;
            // The loop stops before the last index, which is then added once. With n = 10 and st =
            // 4 this gives 0, 4, 8, 9; with n = 9 it gives 0, 4, 8 with no duplicate.
            for (int k = 0; k < n - 1; k += st) v.push_back(k);
            v.push_back(n - 1);
            return v;
        };
        std::vector<int> ri = inds(R, s->rstride_), ci = inds(C, s->cstride_);
        Color plain = to_color(p.color);
        s->faces_.reserve((ri.size() - 1) * (ci.size() - 1));
        for (std::size_t a = 0; a + 1 < ri.size(); ++a) {
            for (std::size_t b = 0; b + 1 < ci.size(); ++b) {
                int i0 = ri[a], i1 = ri[a + 1], j0 = ci[b], j1 = ci[b + 1];
                Surface3D::Face f;
                // The corners go round the cell in order; taking them row by row would make the
                // polygon cross itself.
                f.v = {{X(i0, j0), Y(i0, j0), Z(i0, j0)},
                       {X(i0, j1), Y(i0, j1), Z(i0, j1)},
                       {X(i1, j1), Y(i1, j1), Z(i1, j1)},
                       {X(i1, j0), Y(i1, j0), Z(i1, j0)}};
                bool finite = true;
                double mean = 0;
                for (const Vec3& q : f.v) {
                    finite =
                        finite && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
                    mean += q.z / 4;
                }
                // A face with any NaN or infinite corner is left out, which leaves a hole in the
                // surface. It also keeps such values out of the bounds and out of the depth sort.
                if (!finite) continue;
                // With a mapping the whole face has one colour, that of the mean z of its four
                // corners.
                f.color = p.mapping ? (*p.mapping)(mean) : plain;
                for (const Vec3& q : f.v) s->bounds_.add(q.x, q.y, q.z);
                s->faces_.push_back(std::move(f));
            }
        }
    }
    return add(s);
}

std::shared_ptr<FloorContour3D> Axes3D::contourf_floor(const std::vector<double>& x,
                                                       const std::vector<double>& y,
                                                       const GridData& Z, int nlevels,
                                                       double offset, const ScalarMapping& m,
                                                       double alpha, double zorder) {
    // Stores the grid and its band colours; the picture itself is made in FloorContour3D::draw.
    // Empty x or y leave no levels, and draw then returns at once.
    auto f = std::make_shared<FloorContour3D>();
    f->set_alpha(alpha);
    f->set_zorder(zorder);
    f->offset_ = offset;
    if (!x.empty() && !y.empty()) {
        // Only the ends of x and y are used to place the grid, so draw treats the columns and rows
        // as evenly spaced between them.
        f->x0_ = x.front(), f->x1_ = x.back(), f->y0_ = y.front(), f->y1_ = y.back();
        // Both corners carry the offset as z, so an autoscaled z axis reaches out to include the
        // contour plane.
        f->bounds_.add(f->x0_, f->y0_, offset);
        f->bounds_.add(f->x1_, f->y1_, offset);
        auto [lo, hi] = Z.finite_range();
        f->levels_ = contour_levels(lo, hi, nlevels, true);
        // Each band takes the colour of its middle value: levels 0, 1, 2 give bands coloured for
        // 0.5 and 1.5. There is one band fewer than levels.
        for (std::size_t k = 0; k + 1 < f->levels_.size(); ++k)
            f->bands_.push_back(m(0.5 * (f->levels_[k] + f->levels_[k + 1])));
        f->x_ = x, f->y_ = y, f->z_ = Z;
    }
    return add(f);
}

// ---- drawing ----

namespace {

struct Edge {
    Vec3 a, b;
};

}  // namespace

void Axes3D::draw_box(Renderer& r) {
    if (!axison_) return;
    Projector P{projection_matrix(), box()};
    Interval lim[3] = {get_xlim(), get_ylim(), get_zlim()};
    // The panes stand a little outside the limits, as usual.
    double lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        // Limits 0 to 48 give panes at -1 and 49. Taking the minimum and maximum keeps lo below hi
        // even when the limits are reversed.
        double d = lim[k].span() / 48;
        lo[k] = std::min(lim[k].lo, lim[k].hi) - std::fabs(d);
        hi[k] = std::max(lim[k].lo, lim[k].hi) + std::fabs(d);
    }
    auto pt = [&](double a, double b, double c) { return Vec3{a, b, c}; };
    // Which side of each axis carries the pane: the one farther from the camera.
    bool pane_hi[3];
    for (int k = 0; k < 3; ++k) {
        double c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
        double cl[3] = {c[0], c[1], c[2]}, ch[3] = {c[0], c[1], c[2]};
        cl[k] = lo[k], ch[k] = hi[k];
        // Compares the centres of the two opposite faces by depth; the deeper one carries the
        // pane, so the panes stay behind the data as the view turns.
        pane_hi[k] = P(ch[0], ch[1], ch[2]).depth > P(cl[0], cl[1], cl[2]).depth;
    }
    auto plane = [&](int k) { return pane_hi[k] ? hi[k] : lo[k]; };
    auto other = [&](int k) { return pane_hi[k] ? lo[k] : hi[k]; };
    static const Color PANE[3] = {
        {0.95, 0.95, 0.95, 0.5}, {0.90, 0.90, 0.90, 0.5}, {0.925, 0.925, 0.925, 0.5}};
    if (panes_) {
        for (int k = 0; k < 3; ++k) {
            int a = (k + 1) % 3, b = (k + 2) % 3;
            QPolygonF poly;
            double ua[4] = {lo[a], hi[a], hi[a], lo[a]}, ub[4] = {lo[b], lo[b], hi[b], hi[b]};
            for (int q = 0; q < 4; ++q) {
                double c[3];
                c[k] = plane(k), c[a] = ua[q], c[b] = ub[q];
                poly << P.display(c[0], c[1], c[2]);
            }
            QColor col = PANE[k].qcolor();
            r.draw_polygon(poly, make_pen(r, col, 1.0), QBrush(col));
        }
    }
    // Axis edges: x and y run along the floor (or ceiling) pane on the near side; z stands at
    // the vertical edge that shows farther right.
    Edge edges[3];
    edges[0] = {pt(lo[0], other(1), plane(2)), pt(hi[0], other(1), plane(2))};
    edges[1] = {pt(other(0), lo[1], plane(2)), pt(other(0), hi[1], plane(2))};
    {
        // Both candidates stand where one rear pane meets a near side, at the left and right
        // outline of the box. The sums compare their mean screen x, and a tie takes the first.
        Edge c1{pt(plane(0), other(1), lo[2]), pt(plane(0), other(1), hi[2])};
        Edge c2{pt(other(0), plane(1), lo[2]), pt(other(0), plane(1), hi[2])};
        double x1 = P.display(c1.a).x() + P.display(c1.b).x();
        double x2 = P.display(c2.a).x() + P.display(c2.b).x();
        edges[2] = x1 >= x2 ? c1 : c2;
    }
    // Outward 3-D direction of each axis' ticks and labels: away from the box along one of the
    // two other axes (for z, the one that reads more horizontally on the screen).
    Vec3 centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    auto outward = [&](int k) {
        Edge e = edges[k];
        Vec3 mid{(e.a.x + e.b.x) / 2, (e.a.y + e.b.y) / 2, (e.a.z + e.b.z) / 2};
        double m[3] = {mid.x, mid.y, mid.z}, c[3] = {centre.x, centre.y, centre.z};
        int cand[2] = {(k + 1) % 3, (k + 2) % 3};
        Vec3 best{};
        double best_score = -1;
        for (int q : cand) {
            if (k != 2 && q == 2) continue;  // x and y ticks lie in the floor
            double d[3] = {0, 0, 0};
            // Points from the box centre towards the side where the edge lies. Its length is the
            // full box size along q, so the shifts used for ticks and labels are fractions of the
            // box.
            d[q] = (m[q] >= c[q] ? 1 : -1) * (hi[q] - lo[q]);
            Vec3 dv{d[0], d[1], d[2]};
            QPointF s0 = P.display(mid),
                    s1 = P.display(mid.x + 0.1 * dv.x, mid.y + 0.1 * dv.y, mid.z + 0.1 * dv.z);
            // For z, the direction that moves farther sideways on the screen wins. For x and y
            // only one candidate gets past the check above, so a constant score will do.
            double score = k == 2 ? std::fabs(s1.x() - s0.x()) : 1.0;
            if (score > best_score) best_score = score, best = dv;
        }
        return best;
    };
    Axis* axes_of[3] = {&xaxis_, &yaxis_, &zaxis_};
    for (int k = 0; k < 3; ++k) {
        Axis& ax = *axes_of[k];
        if (!ax.visible) continue;
        Edge e = edges[k];
        Vec3 out = outward(k);
        QPointF sa = P.display(e.a), sb = P.display(e.b);
        double len_pt = std::hypot(sb.x() - sa.x(), sb.y() - sa.y()) * 72.0 / r.dpi();
        std::vector<double> ticks;
        if (ticks_) {
            if (ax.fixed_ticks) {
                for (double t : *ax.fixed_ticks)
                    if (t >= std::min(lim[k].lo, lim[k].hi) && t <= std::max(lim[k].lo, lim[k].hi))
                        ticks.push_back(t);
            } else {
                // About one tick per 22 points of edge length on the screen, held between 2 and 9:
                // an edge of 150 points asks for 6, one of 30 points for 2. Tick density therefore
                // changes with the view.
                ticks = nice_ticks(lim[k].lo, lim[k].hi, std::clamp(int(len_pt / 22), 2, 9));
            }
        }
        // Finds the point on the edge at tick value t, pushed outwards by shift box sizes. The
        // fraction runs over lo..hi, the widened range where the edge ends lie, not over the
        // limits.
        auto at = [&](const Edge& ed, double t, double shift) {
            double f = (t - lo[k]) / (hi[k] - lo[k]);
            return Vec3{ed.a.x + f * (ed.b.x - ed.a.x) + shift * out.x,
                        ed.a.y + f * (ed.b.y - ed.a.y) + shift * out.y,
                        ed.a.z + f * (ed.b.z - ed.a.z) + shift * out.z};
        };
        // Grid lines over the two panes that hold this axis' direction.
        if (ticks_ && panes_) {
            QPen gp = make_pen(r, QColor::fromRgbF(0.8f, 0.8f, 0.8f), 0.8);
            for (double t : ticks) {
                for (int q = 0; q < 3; ++q) {
                    if (q == k) continue;
                    // The three axis indices add up to 3, so this is the remaining one: for k = 0
                    // and q = 1 it is 2.
                    int s = 3 - k - q;  // the pane of axis q is spanned by k and s
                    double c0[3], c1[3];
                    c0[k] = c1[k] = t;
                    c0[q] = c1[q] = plane(q);
                    c0[s] = lo[s], c1[s] = hi[s];
                    QPointF seg[2] = {P.display(c0[0], c0[1], c0[2]),
                                      P.display(c1[0], c1[1], c1[2])};
                    r.draw_polyline(seg, 2, gp);
                }
            }
        }
        if (axis_lines_) {
            QPointF seg[2] = {sa, sb};
            r.draw_polyline(seg, 2, make_pen(r, QColor(0, 0, 0), 0.8));
        }
        if (ticks_) {
            QPen tp = make_pen(r, ax.tick_color.qcolor(), ax.tick_width, {}, Qt::FlatCap);
            QFont font = r.font(ax.labelsize);
            TickLabels labels = format_ticks(ticks);
            for (std::size_t i = 0; i < ticks.size(); ++i) {
                QPointF t0 = P.display(at(e, ticks[i], 0)), t1 = P.display(at(e, ticks[i], 0.03));
                QPointF seg[2] = {t0, t1};
                r.draw_polyline(seg, 2, tp);
                if (!ax.ticklabels_visible) continue;
                std::string txt = i < labels.labels.size() ? labels.labels[i] : "";
                if (ax.fixed_labels && ax.fixed_ticks) {
                    // Ticks outside the limits were dropped, so index i no longer matches the
                    // fixed labels. With fixed ticks 0, 5, 10 and limits 4 to 12, the first tick
                    // kept is 5 and its label is number 1. The values are plain copies, so exact
                    // comparison finds them.
                    auto it = std::find(ax.fixed_ticks->begin(), ax.fixed_ticks->end(), ticks[i]);
                    std::size_t j = std::size_t(it - ax.fixed_ticks->begin());
                    txt = j < ax.fixed_labels->size() ? (*ax.fixed_labels)[j] : "";
                }
                QPointF anchor = P.display(at(e, ticks[i], 0.12));
                r.draw_label(txt, font, anchor, HAlign::Center, VAlign::Center, 0,
                             ax.label_color.qcolor());
            }
        }
        if (!ax.label.empty()) {
            double mid = (lo[k] + hi[k]) / 2;
            // With ticks on, the axis label stands beyond the tick labels at 0.12; without them it
            // moves in to their place.
            QPointF anchor = P.display(at(e, mid, ticks_ ? 0.3 : 0.12));
            const LabelProps& lp = ax.label_props;
            QFont font = r.font(lp.fontsize, FontFamily::Sans, lp.bold);
            r.draw_label(ax.label, font, anchor, HAlign::Center, VAlign::Center, 0,
                         to_color(lp.color).qcolor());
        }
    }
}

// The box goes first so that its panes and grid never cover data. Artists follow by zorder, not by
// depth: only the faces within one surface are sorted by distance. Turning the axis off hides the
// box alone.
void Axes3D::draw(Renderer& r) {
    draw_box(r);
    std::vector<ArtistPtr> order = artists_by_zorder();
    for (const auto& a : order)
        if (a->visible()) a->draw(r);
    if (legend_) legend_->draw(r);
    draw_title(r);
}

// ---- 3-D artists ----

DataBounds3 Line3D::bounds3() const {
    DataBounds3 b;
    // The coordinate vectors may differ in length; points beyond the shortest are ignored, and
    // draw applies the same rule.
    std::size_t n = std::min({x_.size(), y_.size(), z_.size()});
    for (std::size_t k = 0; k < n; ++k) b.add(x_[k], y_[k], z_[k]);
    return b;
}

// Projects each point once and uses the result for both the line and the markers. Outside an
// Axes3D there is no projection, so nothing is drawn.
void Line3D::draw(Renderer& r) {
    auto* ax = dynamic_cast<Axes3D*>(axes());
    if (!ax) return;
    Projector P{ax->projection_matrix(), ax->box()};
    std::size_t n = std::min({x_.size(), y_.size(), z_.size()});
    std::vector<QPointF> d(n);
    for (std::size_t k = 0; k < n; ++k) d[k] = P.display(x_[k], y_[k], z_[k]);
    if (linestyle != LineStyle::None && n >= 2 && linewidth > 0) {
        QPen pen =
            make_pen(r, color.qcolor(alpha()), linewidth, dash_pattern(linestyle), Qt::SquareCap);
        r.draw_polyline(d.data(), int(n), pen);
    }
    if (marker != Marker::None && n > 0) {
        QPainterPath path = marker_path(marker, r.pt(markersize));
        QPen pen = make_pen(r, color.qcolor(alpha()), 1.0);
        r.draw_markers(path, d, pen,
                       marker_filled(marker) ? QBrush(color.qcolor(alpha())) : Qt::NoBrush);
    }
}

Text3D::Text3D(double x, double y, double z, std::string s, const TextProps& p)
    : Text(x, y, std::move(s), p), p_{x, y, z} {}

void Text3D::draw(Renderer& r) {
    auto* ax = dynamic_cast<Axes3D*>(axes());
    if (!ax) return;
    QPointF d = ax->project_display(p_.x, p_.y, p_.z);
    // The screen position depends on the view, so it is worked out anew on each draw and handed to
    // the base class in display units. p_ keeps the data position and is not changed here.
    set_coords(Coords::Display);
    set_position(d.x(), d.y());
    Text::draw(r);
}

void Surface3D::draw(Renderer& r) {
    auto* ax = dynamic_cast<Axes3D*>(axes());
    if (!ax || faces_.empty()) return;
    Projector P{ax->projection_matrix(), ax->box()};
    struct Drawn {
        std::array<QPointF, 4> p;
        double depth;
        std::uint32_t face;
    };
    std::vector<Drawn> d(faces_.size());
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (std::size_t f = 0; f < faces_.size(); ++f) {
        double depth = 0;
        for (int q = 0; q < 4; ++q) {
            const Vec3& v = faces_[f].v[q];
            Projected pr = P(v.x, v.y, v.z);
            QPointF s(P.box.left() + (pr.x + 1) / 2 * P.box.width(),
                      P.box.bottom() - (pr.y + 1) / 2 * P.box.height());
            d[f].p[q] = s;
            // The sum of four depths sorts the same as their mean, so no division is needed.
            depth += pr.depth;
            x0 = std::min(x0, s.x()), x1 = std::max(x1, s.x());
            y0 = std::min(y0, s.y()), y1 = std::max(y1, s.y());
        }
        d[f].depth = depth, d[f].face = std::uint32_t(f);
    }
    // The extent is reported before the painting check, so a pass that does not paint still learns
    // how much room the surface takes.
    r.add_ink(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
    if (!r.painting()) return;
    // Far to near, so nearer faces cover farther ones.
    std::sort(d.begin(), d.end(), [](const Drawn& a, const Drawn& b) { return a.depth > b.depth; });
    QPainter* p = r.painter();
    p->save();
    p->setRenderHint(QPainter::Antialiasing, antialiased_);
    if (linewidth_ > 0)
        p->setPen(make_pen(r, edge_.qcolor(alpha()), linewidth_));
    else
        p->setPen(Qt::NoPen);
    // Starts out invalid and so differs from any face colour, which makes the first face set the
    // brush. After that the brush changes only when the colour does.
    QColor last;
    for (const Drawn& q : d) {
        QColor c = faces_[q.face].color.qcolor(alpha());
        if (c != last) p->setBrush(c), last = c;
        p->drawConvexPolygon(q.p.data(), 4);
    }
    p->restore();
}

// Builds the contour as an image: each pixel is mapped back to floor coordinates, the grid is
// interpolated there, and the value picks a band colour. Band edges are thus as sharp as the image
// resolution, and no contour polygons are needed.
void FloorContour3D::draw(Renderer& r) {
    auto* ax = dynamic_cast<Axes3D*>(axes());
    if (!ax || levels_.size() < 2 || z_.rows < 2 || z_.cols < 2) return;
    Projector P{ax->projection_matrix(), ax->box()};
    QPolygonF quad, plane;
    quad << P.display(x0_, y1_, offset_) << P.display(x1_, y1_, offset_)
         << P.display(x1_, y0_, offset_) << P.display(x0_, y0_, offset_);
    // The corners must come in the same order as in quad, since quadToQuad pairs them one by one.
    plane << QPointF(x0_, y1_) << QPointF(x1_, y1_) << QPointF(x1_, y0_) << QPointF(x0_, y0_);
    // Clipping to the axes box limits the image to the part that shows, however large the
    // projected plane is.
    QRectF vis = quad.boundingRect().intersected(ax->box());
    if (vis.isEmpty()) return;
    r.add_ink(vis);
    if (!r.painting()) return;
    QTransform t;  // floor (data x, y) -> display: a plane seen in perspective is a homography
    if (!QTransform::quadToQuad(plane, quad, t)) return;
    bool ok = false;
    QTransform inv = t.inverted(&ok);
    if (!ok) return;
    // Image pixels per display unit: the device scale on a raster target, a fixed 3 for vector
    // output.
    double s = r.vector() ? 3.0 : r.device_scale();
    int w = std::max(1, int(std::ceil(vis.width() * s))),
        h = std::max(1, int(std::ceil(vis.height() * s)));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    std::vector<QRgb> colors;
    // The image format stores premultiplied colours, and pixels are written to it directly, so the
    // bands are converted once here.
    for (const Color& c : bands_) colors.push_back(qPremultiply(c.qcolor(alpha()).rgba()));
    const double l0 = levels_.front(), ln = levels_.back();
    const int nb = int(levels_.size()) - 1;
    // Grid steps per data unit. Five columns over x = 0 to 10 give 0.4, so x = 5 falls on column
    // 2. Descending x or y also work, as both factors then change sign.
    const double gx = (z_.cols - 1) / (x1_ - x0_), gy = (z_.rows - 1) / (y1_ - y0_);
    for (int py = 0; py < h; ++py) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(py));
        for (int px = 0; px < w; ++px) {
            QPointF q = inv.map(QPointF(vis.left() + (px + 0.5) / s, vis.top() + (py + 0.5) / s));
            double fx = (q.x() - x0_) * gx, fy = (q.y() - y0_) * gy;
            // Written as a negated test so that NaN is rejected along with points off the grid;
            // those pixels stay transparent.
            if (!(fx >= 0 && fy >= 0 && fx <= z_.cols - 1 && fy <= z_.rows - 1)) continue;
            // On the last column fx equals cols - 1; the cap makes j the column before it with tx
            // = 1, so reading j + 1 stays inside the grid. Rows work the same way.
            int j = std::min(int(fx), z_.cols - 2), i = std::min(int(fy), z_.rows - 2);
            double tx = fx - j, ty = fy - i;
            double a = z_(i, j) + tx * (z_(i, j + 1) - z_(i, j));
            double b = z_(i + 1, j) + tx * (z_(i + 1, j + 1) - z_(i + 1, j));
            double v = a + ty * (b - a);
            // Values outside the levels, and NaN from gaps in the grid, leave the pixel
            // transparent.
            if (!(v >= l0 && v <= ln)) continue;
            // A value equal to a level belongs to the band above it: with levels 0, 1, 2 the value
            // 1 gives band 1. The top level 2 would give band 2, which does not exist, and the
            // clamp brings it back to 1.
            int band =
                int(std::upper_bound(levels_.begin(), levels_.end(), v) - levels_.begin()) - 1;
            line[px] = colors[std::size_t(std::clamp(band, 0, nb - 1))];
        }
    }
    r.painter()->drawImage(vis, img);
}

}  // namespace vx::fig
