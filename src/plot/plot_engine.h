#pragma once
// PlotEngine: the drawing routines of VORNELUX. Each routine draws into axes made by the caller
// (plain, polar or 3-D) and never clears or lays out the figure itself.
//
// Formulas typed by the user are evaluated through the engine's own `parser`, once over the whole
// sample array or grid. A formula that gives a single number (no x, no y) is spread over the
// samples, so "3" draws a flat line or a flat map instead of failing.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch_engine.h"
#include "core/parser_engine.h"
#include "figure/axes.h"

namespace vx::fig {
class PolarAxes;
class Axes3D;
class Image;
class ContourSet;
class Surface3D;
}  // namespace vx::fig

namespace vx {

class PlotEngine {
  public:
    PlotEngine();

    ParserEngine parser;

    // ---- shared colours ----
    // Fitted curves are drawn in this red; measured data never are.
    static constexpr const char* _FIT_RED = "#e74c3c";
    // Curve colours of the batch figures, in order.
    static const std::vector<std::string> _BATCH_PALETTE;
    // A data colour that reads as red (r > 0.6, g < 0.35, b < 0.35) becomes the fallback; absent
    // or empty gives absent (the automatic colour applies); a text that is no colour is returned
    // unchanged so that the drawing call reports it.
    static std::optional<std::string> _safe_data_color(const std::optional<std::string>& color,
                                                       const std::string& fallback = "#2980b9");

    // ---- batch figures ----
    // Each sample's curve in its colour (stored back into the sample), its fit in red above it,
    // one "Ajuste teórico" legend entry for all fits.
    fig::Axes& plot_batch_overlay(fig::Axes& ax, std::deque<SampleResult>& samples,
                                  bool show_fit = true, double lw = 2.6, double fit_lw = 1.7) const;
    // Points, regression line, equation box. Typed categories label the positions; when their
    // number differs from the number of samples, the positions without one keep their number
    // and a note under the axes says how many labels were given.
    fig::Axes& plot_calibration(fig::Axes& ax, const CalibrationResult& calib,
                                const std::string& ylabel = "Parâmetro") const;
    // A styled table filling the hidden axes. Rows shorter than the headers are completed with
    // dashes; a row longer than the headers gets blank headings for the extra cells. A table
    // too long for its axes at 11 points is set smaller (6 points at least).
    // How plot_table sets a table that does not fit its axes at the smallest type: the number
    // of blocks of rows side by side that the figure's width allows (1 to 4), and the height,
    // in points, its rows then need at that type. The batch figure gives its table that height.
    struct TableBlocks {
        std::size_t blocks = 1;
        double min_height_pt = 0;
    };
    static TableBlocks table_blocks(const std::vector<std::string>& headers,
                                    const std::vector<std::vector<std::string>>& rows,
                                    double width_pt, double height_pt);
    std::shared_ptr<fig::Table> plot_table(fig::Axes& ax, const std::vector<std::string>& headers,
                                           const std::vector<std::vector<std::string>>& rows,
                                           const std::optional<std::string>& title = {}) const;
    // The traces one above the other, each named at its right end; no Y ticks.
    fig::Axes& plot_spectra_stack(fig::Axes& ax, const std::vector<StackedSpectrum>& stacked,
                                  double lw = 1.2) const;

    // ---- curves, polar, parametric ----
    void plot_multiple_2d(fig::Axes& ax, const std::vector<std::string>& expressions, double xmin,
                          double xmax, int res, const ParameterSet& params, double lw = 2.0) const;
    void plot_polar(fig::Axes& ax, const std::vector<std::string>& expressions, double tmin,
                    double tmax, int res, const ParameterSet& params, double lw = 2.0) const;
    void plot_parametric(fig::Axes& ax, const std::string& expr_x, const std::string& expr_y,
                         double tmin, double tmax, int res, const ParameterSet& params) const;
    // The note of the parameter set in the lower right corner (on a 3-D axes, in its flat
    // screen overlay); nothing when the note is empty.
    void _draw_textbox(fig::Axes& ax, const ParameterSet& params) const;

    // ---- maps, surfaces, fields ----
    std::shared_ptr<fig::Image> plot_map_2d(fig::Axes& ax, const std::string& expression,
                                            double xmin, double xmax, double ymin, double ymax,
                                            int res, const ParameterSet& params,
                                            const std::string& cmap_name) const;
    std::shared_ptr<fig::ContourSet> plot_contour(fig::Axes& ax, const std::string& expression,
                                                  double xmin, double xmax, double ymin,
                                                  double ymax, int res, const ParameterSet& params,
                                                  const std::string& cmap_name) const;
    std::shared_ptr<fig::ContourSet> plot_contourf(fig::Axes& ax, const std::string& expression,
                                                   double xmin, double xmax, double ymin,
                                                   double ymax, int res, const ParameterSet& params,
                                                   const std::string& cmap_name) const;
    std::shared_ptr<fig::Surface3D> plot_surface_3d_advanced(
        fig::Axes3D& ax, const std::string& expression, double xmin, double xmax, double ymin,
        double ymax, int res, const ParameterSet& params, const std::string& cmap_name = "viridis",
        double alpha_surface = 0.9, double alpha_floor = 0.85,
        const std::string& style_3d = "Cubo Completo") const;
    void plot_vector_field(fig::Axes& ax, const std::string& expr_u, const std::string& expr_v,
                           double xmin, double xmax, double ymin, double ymax, int res,
                           const ParameterSet& params) const;
    void plot_streamplot(fig::Axes& ax, const std::string& expr_u, const std::string& expr_v,
                         double xmin, double xmax, double ymin, double ymax, int res,
                         const ParameterSet& params) const;
    static void rotate_3d(fig::Axes3D& ax, double elev, double azim);
};

}  // namespace vx
