// PlotEngine: image maps, contours, surfaces, arrow fields and stream lines of formulas in x
// and y.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "figure/axes3d.h"
#include "figure/contour.h"
#include "figure/image.h"
#include "figure/quiver.h"
#include "figure/streamplot.h"
#include "plot/evaluate_grid.h"
#include "plot/plot_engine.h"

namespace vx {

namespace {

// Text for an axis label held in the parameter set under `key`. A deferred parameter gives its
// formula as typed and a plain number is formatted; a missing key or any other kind of value gives
// the fallback.
std::string label_of(const ParameterSet& params, std::string_view key, const char* fallback) {
    const ParameterValue* v = params.find(key);
    if (!v) return fallback;
    if (auto* d = std::get_if<DeferredParameter>(v)) return d->formula;
    if (auto* n = std::get_if<double>(v)) return fmt::format("{}", *n);
    return fallback;
}

// Copies the parser's Grid cell by cell into the figure's grid type, keeping row i and column j in
// place, so that X and Y stay aligned with the Z values from evaluate_2d.
fig::GridData as_grid(const Grid& g) {
    fig::GridData out(int(g.rows()), int(g.cols()));
    for (int i = 0; i < out.rows; ++i)
        for (int j = 0; j < out.cols; ++j) out(i, j) = g(i, j);
    return out;
}

}  // namespace

std::shared_ptr<fig::Image> PlotEngine::plot_map_2d(fig::Axes& ax, const std::string& expression,
                                                    double xmin, double xmax, double ymin,
                                                    double ymax, int res,
                                                    const ParameterSet& params,
                                                    const std::string& cmap_name) const {
    plot::PlotGrid g = plot::make_grid(xmin, xmax, ymin, ymax, plot::checked_res(res));
    fig::GridData z = plot::evaluate_2d(parser, expression, params, g);
    // The extent repeats the limits the grid was made from, which ties the pixels to the axes'
    // coordinates. z is moved into the image and must not be read after this call.
    auto im = fig::imshow(ax, std::move(z), {xmin, xmax, ymin, ymax}, cmap_name);
    _draw_textbox(ax, params);
    return im;
}

std::shared_ptr<fig::ContourSet> PlotEngine::plot_contour(
    fig::Axes& ax, const std::string& expression, double xmin, double xmax, double ymin,
    double ymax, int res, const ParameterSet& params, const std::string& cmap_name) const {
    plot::PlotGrid g = plot::make_grid(xmin, xmax, ymin, ymax, plot::checked_res(res));
    fig::GridData z = plot::evaluate_2d(parser, expression, params, g);
    // Only the sample vectors g.x and g.y are needed here, one per column and one per row of z.
    // Lines use 20 levels, against 50 for the filled bands of plot_contourf, where more steps give
    // a smoother gradation.
    auto cs = fig::contour(ax, g.x, g.y, z, {.levels = 20, .cmap = cmap_name});
    cs->clabel(9, true);
    _draw_textbox(ax, params);
    return cs;
}

std::shared_ptr<fig::ContourSet> PlotEngine::plot_contourf(
    fig::Axes& ax, const std::string& expression, double xmin, double xmax, double ymin,
    double ymax, int res, const ParameterSet& params, const std::string& cmap_name) const {
    plot::PlotGrid g = plot::make_grid(xmin, xmax, ymin, ymax, plot::checked_res(res));
    fig::GridData z = plot::evaluate_2d(parser, expression, params, g);
    auto cs = fig::contourf(ax, g.x, g.y, z, {.levels = 50, .cmap = cmap_name});
    _draw_textbox(ax, params);
    return cs;
}

// Evaluates the formula once, then draws it in one of two styles: over a floor map with its own
// axis arrows, or in the ordinary 3-D box. Both share the grid, the finite range and the colour
// mapping prepared first.
std::shared_ptr<fig::Surface3D> PlotEngine::plot_surface_3d_advanced(
    fig::Axes3D& ax, const std::string& expression, double xmin, double xmax, double ymin,
    double ymax, int res, const ParameterSet& params, const std::string& cmap_name,
    double alpha_surface, double alpha_floor, const std::string& style_3d) const {
    plot::PlotGrid g = plot::make_grid(xmin, xmax, ymin, ymax, plot::checked_res(res));
    fig::GridData Z = plot::evaluate_2d(parser, expression, params, g);
    fig::GridData X = as_grid(g.X), Y = as_grid(g.Y);
    auto [z_min, z_max] = Z.finite_range();
    // A NaN lower bound means that no cell is finite. The check comes before the first drawing
    // call, so the axes are still untouched when this throws; z_min also serves below as the floor
    // height and a colour limit.
    if (std::isnan(z_min)) throw Error("A superfície não tem nenhum valor finito para desenhar.");
    // One mapping serves both the floor map and the surface, so a given height has the same colour
    // in each.
    fig::ScalarMapping mapping{fig::Colormap(cmap_name), {z_min, z_max}};
    std::shared_ptr<fig::Surface3D> surface;
    // The style is matched by its exact text, accents included; any other text takes the else
    // branch without an error.
    if (style_3d == "Estética Wigner") {
        // Floor plane, 20 x 20, at the lowest value.
        plot::PlotGrid fg = plot::make_grid(xmin, xmax, ymin, ymax, 20);
        // The layers are stacked by zorder: arrows 0, this plane 1, the floor map 2, the surface
        // 4. Keep that order when adding a layer.
        ax.plot_surface(
            as_grid(fg.X), as_grid(fg.Y), fig::GridData(20, 20, z_min),
            {.rstride = 1, .cstride = 1, .color = "whitesmoke", .alpha = alpha_floor, .zorder = 1});
        // The map of the surface laid on the floor.
        ax.contourf_floor(g.x, g.y, Z, 15, z_min, mapping, alpha_floor, 2);
        // Integer division sets the stride: res 400 draws every 4th row and column, res 200 every
        // 2nd. Below 100 the quotient is 0, and max raises it to 1.
        const int k = std::max(1, res / 100);
        surface = ax.plot_surface(X, Y, Z,
                                  {.rstride = k,
                                   .cstride = k,
                                   .mapping = mapping,
                                   .alpha = alpha_surface,
                                   .antialiased = true,
                                   .zorder = 4});
        ax.set_panes_visible(false);
        ax.set_axis_lines_visible(false);
        ax.set_ticks_visible(false);
        // Axis arrows on the floor.
        const double ext_x = xmax > 0 ? 1.25 * xmax : 0.8 * xmax;
        // The arrow reaches past the upper limit on either side of zero: ymax 10 gives 12.5, and
        // ymax -5 gives -4.
        const double ext_y = ymax > 0 ? 1.25 * ymax : 0.8 * ymax;
        const fig::Line3DProps shaft{.color = "black", .linewidth = 1.5, .zorder = 0};
        // With no line style only the triangle is drawn, so each head is a single point placed at
        // the end of its shaft.
        const fig::Line3DProps head{.color = "black",
                                    .linestyle = fig::LineStyle::None,
                                    .marker = fig::Marker::TriangleRight,
                                    .markersize = 7,
                                    .zorder = 0};
        const fig::TextProps label{
            .ha = fig::HAlign::Center, .va = fig::VAlign::Center, .fontsize = 18, .color = "black"};
        // The x arrow runs along y = 0 and the y arrow below along x = 0, both at height z_min, so
        // they lie in the floor plane.
        ax.plot3d({xmin, ext_x}, {0, 0}, {z_min, z_min}, shaft);
        ax.plot3d({ext_x}, {0}, {z_min}, head);
        ax.text3d(1.12 * ext_x, 0, z_min, label_of(params, "_xlabel", "x"), label);
        ax.plot3d({0, 0}, {ymin, ext_y}, {z_min, z_min}, shaft);
        ax.plot3d({0}, {ext_y}, {z_min}, head);
        ax.text3d(0, 1.15 * ext_y, z_min, label_of(params, "_ylabel", "y"), label);
        // The limits are set by hand to take in the arrows: xmax 10 puts the head at 12.5 and the
        // limit at 13.75.
        ax.set_xlim(xmin, 1.1 * ext_x);
        ax.set_ylim(ymin, 1.1 * ext_y);
        // Starting the z range at z_min puts the floor at the very bottom of the box.
        ax.set_zlim(z_min, z_max);
    } else {
        // "Cubo Completo" and every other style: the surface in its box. Like the usual 3-D
        // plot, at most 50 rows and columns of the grid are drawn.
        const int k = std::max(1, (res + 49) / 50);
        // The stride is res / 50 rounded up: res 200 gives 249 / 50 = 4 and 50 drawn rows, res 120
        // gives 3 and 40 rows, and res up to 50 keeps every row.
        surface = ax.plot_surface(X, Y, Z,
                                  {.rstride = k,
                                   .cstride = k,
                                   .mapping = mapping,
                                   .alpha = alpha_surface,
                                   .antialiased = false,
                                   .linewidth = 0});
    }
    _draw_textbox(ax, params);
    return surface;
}

void PlotEngine::rotate_3d(fig::Axes3D& ax, double elev, double azim) {
    ax.view_init(elev, azim);
}

// Draws arrows of equal length that show direction only; the magnitude is carried by the colour.
void PlotEngine::plot_vector_field(fig::Axes& ax, const std::string& expr_u,
                                   const std::string& expr_v, double xmin, double xmax, double ymin,
                                   double ymax, int res, const ParameterSet& params) const {
    plot::PlotGrid g = plot::make_grid(xmin, xmax, ymin, ymax, plot::checked_res(res));
    fig::GridData U = plot::evaluate_2d(parser, expr_u, params, g);
    fig::GridData V = plot::evaluate_2d(parser, expr_v, params, g);
    // U and V come from the same grid g, so they have the same shape and one flat index serves
    // both.
    const std::size_t n = U.v.size();
    std::vector<double> x(n), y(n), u(n), v(n), speed(n);
    for (int i = 0; i < U.rows; ++i) {
        for (int j = 0; j < U.cols; ++j) {
            // Cells are stored row by row: with 20 columns, row 2 and column 3 give k = 43.
            std::size_t k = std::size_t(i) * U.cols + j;
            double s = std::sqrt(U.v[k] * U.v[k] + V.v[k] * V.v[k]);
            // A zero vector keeps zero length (and takes the colour of speed 1).
            if (s == 0) s = 1;
            x[k] = g.x[j], y[k] = g.y[i];
            // For U = 3 and V = 4, s is 5: the arrow is (0.6, 0.8) and its colour value is 5. A
            // NaN component makes s NaN, which passes the zero test and stays NaN in the arrow.
            u[k] = U.v[k] / s, v[k] = V.v[k] / s, speed[k] = s;
        }
    }
    // The middle pivot centres each arrow on its sample point instead of starting it there. The
    // five arrays are moved and are empty of use afterwards.
    fig::quiver(ax, std::move(x), std::move(y), std::move(u), std::move(v), std::move(speed),
                {.cmap = "plasma", .pivot = fig::Pivot::Middle, .alpha = 0.85});
    _draw_textbox(ax, params);
}

void PlotEngine::plot_streamplot(fig::Axes& ax, const std::string& expr_u,
                                 const std::string& expr_v, double xmin, double xmax, double ymin,
                                 double ymax, int res, const ParameterSet& params) const {
    plot::PlotGrid g = plot::make_grid(xmin, xmax, ymin, ymax, plot::checked_res(res));
    fig::GridData U = plot::evaluate_2d(parser, expr_u, params, g);
    fig::GridData V = plot::evaluate_2d(parser, expr_v, params, g);
    // Unlike plot_vector_field, U and V go to the drawing call unscaled. Speed is used only for
    // colour and nothing is divided by it, so a zero vector keeps speed 0.
    fig::GridData speed(U.rows, U.cols);
    for (std::size_t k = 0; k < U.v.size(); ++k)
        speed.v[k] = std::sqrt(U.v[k] * U.v[k] + V.v[k] * V.v[k]);
    fig::streamplot(ax, g.x, g.y, U, V, &speed,
                    {.density = 1.2, .linewidth = 1.5, .cmap = "plasma"});
    _draw_textbox(ax, params);
}

}  // namespace vx
