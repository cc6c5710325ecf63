// Sample arrays and grids of the formula routines.
#include "plot/evaluate_grid.h"

#include <fmt/format.h>

#include "base/error.h"

namespace vx::plot {

// Spaces n values evenly with both ends included: 0 to 1 with n = 5 gives 0, 0.25, 0.5, 0.75, 1. A
// count of zero or less gives an empty vector, and n = 1 gives just a, which also avoids dividing
// by zero.
std::vector<double> linspace(double a, double b, int n) {
    std::vector<double> v(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = n > 1 ? a + (b - a) * i / (n - 1) : a;
    // Rounding in the formula could leave the last value slightly off b, so it is set exactly.
    if (n > 1) v.back() = b;
    return v;
}

// Returns the value unchanged when valid, so callers can wrap it around the argument of linspace
// and throw before anything is drawn.
int checked_res(int res) {
    if (res < 2) throw Error(fmt::format("Resolução inválida: {} (o mínimo é 2 pontos)", res));
    return res;
}

std::vector<double> evaluate_1d(const ParserEngine& parser, const std::string& expression,
                                const ParameterSet& params, const std::vector<double>& x) {
    Array xa = Eigen::Map<const Array>(x.data(), Eigen::Index(x.size()));
    Value v = parser.safe_evaluate_1d(parser.build_1d_function(expression, params), xa);
    // A formula without x gives one number: it is drawn as a flat line over the samples.
    Array re = v.real_array(Eigen::Index(x.size()));
    return std::vector<double>(re.begin(), re.end());
}

PlotGrid make_grid(double xmin, double xmax, double ymin, double ymax, int res) {
    PlotGrid g;
    g.x = linspace(xmin, xmax, res);
    g.y = linspace(ymin, ymax, res);
    g.X.resize(res, res);
    g.Y.resize(res, res);
    // Rows follow y and columns follow x: X(i, j) depends only on j and Y(i, j) only on i.
    // evaluate_2d copies its result with the same indices, so the orientation carries through.
    for (int i = 0; i < res; ++i)
        for (int j = 0; j < res; ++j) g.X(i, j) = g.x[j], g.Y(i, j) = g.y[i];
    return g;
}

fig::GridData evaluate_2d(const ParserEngine& parser, const std::string& expression,
                          const ParameterSet& params, const PlotGrid& g) {
    Value v = parser.safe_evaluate_2d(parser.build_2d_function(expression, params), g.X, g.Y);
    Grid z = v.real_grid(g.X.rows(), g.X.cols());
    fig::GridData out(int(z.rows()), int(z.cols()));
    for (int i = 0; i < out.rows; ++i)
        for (int j = 0; j < out.cols; ++j) out(i, j) = z(i, j);
    return out;
}

}  // namespace vx::plot
