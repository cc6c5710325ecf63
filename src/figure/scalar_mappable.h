#pragma once
// Values turned into colours: a grid of samples, a linear normalisation and a colour map.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "figure/color.h"
#include "figure/colormap.h"

namespace vx::fig {

// A rows x cols grid of values stored row by row; row 0 is the first y value (the bottom of a
// map), column 0 the first x value.
struct GridData {
    int rows = 0, cols = 0;
    std::vector<double> v;

    GridData() = default;
    GridData(int r, int c, double fill = 0) : rows(r), cols(c), v(std::size_t(r) * c, fill) {}
    GridData(int r, int c, std::vector<double> values) : rows(r), cols(c), v(std::move(values)) {}
    double& operator()(int i, int j) { return v[std::size_t(i) * cols + j]; }
    double operator()(int i, int j) const { return v[std::size_t(i) * cols + j]; }
    bool empty() const { return v.empty(); }
    // Least and greatest finite values; (NaN, NaN) when there is none.
    std::pair<double, double> finite_range() const {
        double lo = INFINITY, hi = -INFINITY;
        for (double x : v)
            if (std::isfinite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
        if (lo > hi) return {NAN, NAN};
        return {lo, hi};
    }
};

// Linear map of [vmin, vmax] onto [0, 1]; a zero-width range maps everything to 0.
struct Normalize {
    double vmin = 0, vmax = 1;
    double operator()(double v) const {
        if (std::isnan(v)) return NAN;
        double s = vmax - vmin;
        return s != 0 ? (v - vmin) / s : 0.0;
    }
};

// A colour map and a normalisation together.
struct ScalarMapping {
    Colormap cmap{"viridis"};
    Normalize norm;
    Color operator()(double v) const { return cmap(norm(v)); }
};

}  // namespace vx::fig
