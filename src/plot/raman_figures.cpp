// The spectrum figures (raman_figures.h).
#include "plot/raman_figures.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "plot/result_boxes.h"
#include "plot/workflow_fit.h"

namespace vx::plot {

namespace {

// Plots a fitted Raman spectrum, or a hand-placed baseline correction, on axes the caller
// supplies. For the deconvolution, curves go on first: data, total fit, components, then the
// background if one was fitted. The two text boxes follow, because their placement weighs the data
// and the fit, and the second must also avoid the first. Nothing is kept between calls, so the
// result passed in decides the whole picture. The title of the manual figure is set by a separate
// call, so it can come after other labels.
const char* const COMPONENT_COLORS[] = {"#3498db", "#27ae60", "#e67e22", "#8e44ad",
                                        "#16a085", "#d35400", "#2980b9", "#b7950b"};

// Each pair of consecutive blanks becomes one blank, scanning left to right.
std::string single_blanks(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Three blanks give two: the first pair becomes one and the third, with no partner left,
        // is copied. The i + 1 test keeps the look-ahead inside the string.
        if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ') {
            r += ' ';
            ++i;
        } else {
            r += s[i];
        }
    }
    return r;
}

}  // namespace

const char* raman_component_color(std::size_t i) {
    // With eight colours, index 8 gives 8 % 8 = 0 and takes the first colour again. The pointer is
    // to static text, so the caller must not free it.
    return COMPONENT_COLORS[i % std::size(COMPONENT_COLORS)];
}

std::string raman_box_text(const DeconvolutionResult& res) {
    std::string box = fmt::format("R² = {:.5f}", res.r2);
    // What the fit says of itself: stopped at its cap, parameters held on a bound.
    const std::string cap = "Não convergiu: melhor ponto no limite de avaliações";
    // The cap message is added here only if the warnings lack that exact text; otherwise the loop
    // below would print it twice.
    if (!res.converged &&
        std::find(res.warnings.begin(), res.warnings.end(), cap) == res.warnings.end())
        box += "\n" + cap;
    for (const std::string& w : res.warnings) box += "\n" + w;
    for (const std::string& label : res.labels) box += "\n" + single_blanks(label);
    return box;
}

void draw_raman_deconvolution(fig::Axes& ax, const DeconvolutionResult& res,
                              const std::string& shape_name, bool fitted_baseline) {
    const std::vector<double> xs = to_vector(res.x);

    fig::LineProps data;
    data.linestyle = fig::LineStyle::None;
    data.marker = fig::Marker::Circle;
    data.markersize = 3;
    data.color = "#2c3e50";
    data.alpha = 0.6;
    data.label = "Dados";
    data.zorder = 5;
    ax.plot(xs, to_vector(res.y), data);

    fig::LineProps total;
    total.linewidth = 2.5;
    total.color = "#e74c3c";
    total.label = fmt::format("Ajuste total  (R²={:.4f})", res.r2);
    total.zorder = 6;
    ax.plot(xs, to_vector(res.total), total);

    // Each component stands on the fitted background (on zero without one).
    const std::vector<double> base = to_vector(res.baseline);
    for (std::size_t i = 0; i < res.components.size(); ++i) {
        const char* color = raman_component_color(i);
        // The baseline is added whether or not it was fitted, so it must be as long as the
        // component in both cases. The flag changes just the lower edge of the fill.
        const std::vector<double> top = to_vector(res.baseline + res.components[i]);
        fig::FillProps band;
        band.color = color;
        band.alpha = 0.25;
        if (fitted_baseline)
            ax.fill_between(xs, top, base, band);
        else
            ax.fill_between(xs, top, 0.0, band);
        fig::LineProps comp;
        comp.linestyle = fig::LineStyle::Dashed;
        comp.linewidth = 1.5;
        comp.color = color;
        comp.label = fmt::format("Pico {}  ({})", i + 1, shape_name);
        ax.plot(xs, top, comp);
    }
    if (fitted_baseline) {
        fig::LineProps bl;
        bl.linestyle = fig::LineStyle::Dotted;
        bl.linewidth = 1.5;
        bl.color = "#7f8c8d";
        bl.label = "Linha de base";
        bl.zorder = 4;
        ax.plot(xs, base, bl);
    }

    // Both boxes above the curves, each where it covers the least of the spectrum and its fit
    // and clear of the other; the band table gives centre, FWHM, height and area with their
    // standard errors.
    BoxStyle style;
    style.fontsize = 8;
    style.pad = 0.4;
    // These are pointers into `res`; draw_result_box copies the series, so they need to last only
    // for the call.
    BoxPlacement where{{{&res.x, &res.y}, {&res.x, &res.total}}, {}, {}};
    // The top of every fitted band stays in view.
    for (const RamanBand& b : res.bands) {
        // minCoeff needs at least one element, so an empty axis must leave before the search.
        if (res.x.size() == 0) break;
        // A centre seldom falls on a sample, so the nearest one stands for it: with x = 100, 101,
        // 102 and a centre of 101.3, i is 1. The higher of data and fit there is the point kept
        // clear.
        Eigen::Index i = 0;
        (res.x - b.centre).abs().minCoeff(&i);
        where.keep_clear_points.emplace_back(res.x[i], std::max(res.y[i], res.total[i]));
    }
    // The order matters: the table's placement counts the box already on the axes as an obstacle.
    draw_result_box(ax, raman_box_text(res), style, where);
    if (!res.band_table.empty()) draw_result_box(ax, res.band_table, style, where);
}

void draw_manual_baseline(fig::Axes& ax, const Array& x, const Array& y, const Array& baseline) {
    const std::vector<double> xs = to_vector(x);
    fig::LineProps original;
    original.color = "gray";
    original.alpha = 0.5;
    original.linewidth = 1.2;
    original.label = "Original";
    ax.plot(xs, to_vector(y), original);
    fig::LineProps base;
    base.color = "#e74c3c";
    base.linestyle = fig::LineStyle::Dashed;
    base.linewidth = 1.5;
    base.label = "Baseline";
    ax.plot(xs, to_vector(baseline), base);
    fig::LineProps corr;
    corr.color = "#2980b9";
    corr.linewidth = 2.0;
    corr.label = "Corrigido";
    // The subtraction is element by element, so `y` and `baseline` must have the same length.
    ax.plot(xs, to_vector(y - baseline), corr);
    fig::LineProps zero;
    zero.color = "black";
    zero.linestyle = fig::LineStyle::Dotted;
    zero.linewidth = 0.7;
    ax.axhline(0.0, zero);
}

void manual_baseline_title(fig::Axes& ax) {
    // Starting from the current properties keeps the title settings other than size and pad.
    fig::TitleProps title = ax.title_props();
    title.fontsize = 12;
    title.pad = 8;
    ax.set_title("Correção de Baseline Manual", title);
}

}  // namespace vx::plot
