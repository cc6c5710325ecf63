#pragma once
// Small transform objects of the figure library.
//
// Three coordinate systems meet in a figure:
//   data      the numbers of the plotted series;
//   axes      fractions of an axes box, (0, 0) bottom left and (1, 1) top right;
//   display   pixels of the figure at its own dpi, (0, 0) at the top left, y growing downwards.
// Every target (screen, PNG at any dpi, PDF) is painted in display units and scaled by the
// renderer, so one layout serves them all.
#include <QPointF>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace vx::fig {

// Which system a position is given in. The blended ones serve horizontal and vertical lines that
// span the axes (x in axes fractions and y in data, or the other way round).
enum class Coords { Data, Axes, Figure, Display, XAxesYData, XDataYAxes };

// A closed interval of data values; lo may exceed hi (an inverted axis).
struct Interval {
    double lo = 0, hi = 1;
    double span() const { return hi - lo; }
    bool operator==(const Interval&) const = default;
};

// Bounding box of data, grown point by point; empty until the first finite point.
// The smallest positive values are kept as well, for logarithmic axes.
struct DataBounds {
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    double x0_pos = INFINITY, y0_pos = INFINITY;
    bool has_x() const { return x0 <= x1; }
    bool has_y() const { return y0 <= y1; }
    void add_x(double x) {
        if (std::isfinite(x)) x0 = std::min(x0, x), x1 = std::max(x1, x);
        if (x > 0 && x < INFINITY) x0_pos = std::min(x0_pos, x);
    }
    void add_y(double y) {
        if (std::isfinite(y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
        if (y > 0 && y < INFINITY) y0_pos = std::min(y0_pos, y);
    }
    void add(const DataBounds& o) {
        if (o.has_x()) x0 = std::min(x0, o.x0), x1 = std::max(x1, o.x1);
        if (o.has_y()) y0 = std::min(y0, o.y0), y1 = std::max(y1, o.y1);
        x0_pos = std::min(x0_pos, o.x0_pos), y0_pos = std::min(y0_pos, o.y0_pos);
    }
};

// Maps one interval linearly onto another.
struct Linear1D {
    double scale = 1, offset = 0;
    static Linear1D mapping(Interval from, double to0, double to1) {
        double s = from.span() != 0 ? (to1 - to0) / from.span() : 0.0;
        return {s, to0 - s * from.lo};
    }
    double operator()(double v) const { return scale * v + offset; }
    double inverse(double p) const { return scale != 0 ? (p - offset) / scale : 0.0; }
};

// Separable affine transform (no rotation or shear): enough for every Cartesian mapping, and
// cheap enough to apply to a million points per redraw.
struct Affine2D {
    Linear1D x, y;
    QPointF apply(double px, double py) const { return {x(px), y(py)}; }
    QPointF apply(QPointF p) const { return apply(p.x(), p.y()); }
    QPointF invert(QPointF p) const { return {x.inverse(p.x()), y.inverse(p.y())}; }

    // data interval pair -> display rectangle (y up in data, down on screen)
    static Affine2D box(Interval xi, Interval yi, const QRectF& r) {
        return {Linear1D::mapping(xi, r.left(), r.right()),
                Linear1D::mapping(yi, r.bottom(), r.top())};
    }
};

}  // namespace vx::fig
