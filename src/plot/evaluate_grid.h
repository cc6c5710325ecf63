#pragma once
// Sample arrays and grids of the formula routines, and their evaluation through the parser.
#include <string>
#include <vector>

#include "core/parser_engine.h"
#include "figure/scalar_mappable.h"

namespace vx::plot {

// n evenly spaced values from a to b, both ends included.
std::vector<double> linspace(double a, double b, int n);

// The real part of a formula of x over the samples; a single number is spread over them.
std::vector<double> evaluate_1d(const ParserEngine& parser, const std::string& expression,
                                const ParameterSet& params, const std::vector<double>& x);

// The grid of a rectangle: columns along x, rows along y (row 0 at ymin).
struct PlotGrid {
    std::vector<double> x, y;
    Grid X, Y;
};
PlotGrid make_grid(double xmin, double xmax, double ymin, double ymax, int res);

// The real part of a formula of x and y over the grid, row by row (a number is spread).
fig::GridData evaluate_2d(const ParserEngine& parser, const std::string& expression,
                          const ParameterSet& params, const PlotGrid& g);

// A resolution the routines can draw: at least 2 samples.
int checked_res(int res);

}  // namespace vx::plot
