// The experimental plot's drawing (workflow_fit.h).
#include "plot/workflow_fit.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/experimental_engine.h"
#include "core/model_names.h"
#include "plot/plot_engine.h"
#include "plot/result_boxes.h"

namespace vx::plot {

namespace {

// 2000 evenly spaced X values from the first to the last data X.
Array fit_grid(const Array& x) {
    // An empty array has no first or last element to read, so it gives an empty grid instead of an
    // out-of-range access.
    if (x.size() == 0) return Array();
    // The ends come from position, not from a search for the minimum and maximum: data from 0 to
    // 10 give a step of 10/1999, about 0.005.
    return Array::LinSpaced(2000, x[0], x[x.size() - 1]);
}

}  // namespace

// Copies the values, so the vector stays valid after the array it came from is gone.
std::vector<double> to_vector(const Array& a) {
    return std::vector<double>(a.begin(), a.end());
}

FitAxes fit_axes(fig::Figure& figure, bool residual_panel) {
    // Without the panel the second pointer is null; draw_fit_overlay takes a null residual_ax as
    // "no residuals wanted".
    if (!residual_panel) return {figure.add_subplot(1, 1, 1), nullptr};
    fig::GridSpec g;
    g.height_ratios = {3, 1};
    g.hspace = 0.08;
    // With X shared, the tick labels under the residuals also serve the main axes, which is why
    // finish_residual_axes can hide the upper ones.
    g.sharex = true;
    const auto panels = figure.subplots(2, 1, g);
    return {panels[0], panels[1]};
}

std::shared_ptr<fig::Line2D> draw_data_curve(fig::Axes& ax, const Array& x, const Array& y,
                                             const Array* sigma, const DataCurveStyle& style) {
    fig::LineProps p;
    // With the default width this gives 2.0 + 1.2 = 3.2, so the data still show on both sides of
    // the 2.0-wide fit line drawn over them.
    p.linewidth = style.linewidth + (style.thermal_lens_fit ? 1.2 : 0);
    p.linestyle = fig::parse_linestyle(style.linestyle);
    p.marker = fig::parse_marker(style.marker);
    // Both codes at "None" would leave the measured data invisible.
    if (p.linestyle == fig::LineStyle::None && p.marker == fig::Marker::None)
        p.marker = fig::Marker::Circle;
    p.markersize = style.markersize;
    p.label = style.label;
    if (!style.color.empty()) {
        // When the colour check returns nothing, the typed colour is used as it stands; in the
        // automatic case below, the colour is left empty instead.
        p.color = PlotEngine::_safe_data_color(style.color).value_or(style.color);
    } else {
        // The automatic cycle chooses, but measured data never take a red of the cycle.
        p.color = PlotEngine::_safe_data_color(ax.next_line_color().hex()).value_or("");
    }
    p.picker = 8.0;
    p.zorder = 3;
    const auto line = ax.plot(to_vector(x), to_vector(y), p);
    // The colour is read back from the drawn line because p.color may still be empty here. The
    // z-order of 2.9 puts the bars just under the curve at 3.
    if (sigma) {
        fig::ErrorBarProps e;
        e.color = line->color().hex();
        e.linewidth = 1.0;
        e.capsize = 2.5;
        e.zorder = 2.9;
        ax.errorbar(to_vector(x), to_vector(y), to_vector(*sigma), e);
    }
    return line;
}

void draw_fit_overlay(fig::Axes& ax, const Array& x, const Array& y, const Array* sigma,
                      const FitResult& fit, const std::string& name,
                      const FitOverlayOptions& options, fig::Axes* residual_ax) {
    // The dereferences of the function and its parameters below rely on this check; a failed fit
    // draws nothing at all, not even a box.
    if (!fit.has_fit() || !fit.function) return;
    const Array xs = fit_grid(x);
    if (options.confidence_band) {
        // Only the band is inside the try, so a failure here still leaves the residuals, the curve
        // and the box to be drawn. Its z-order of 5 lies between the data (3) and the fitted curve
        // (6).
        try {
            const ConfidenceBand band = confidence_band(fit, xs);
            fig::FillProps f;
            f.color = PlotEngine::_FIT_RED;
            f.alpha = 0.2;
            f.zorder = 5;
            f.label = "IC 95 %";
            ax.fill_between(to_vector(xs), to_vector(band.lower), to_vector(band.upper), f);
        } catch (const std::exception&) {
            // Parameters the data do not determine have no band to draw.
        }
    }
    if (residual_ax) {
        // Data minus model, evaluated at the measured X and not on the 2000-point grid, so x and y
        // must have the same length. A positive residual means the point lies above the curve.
        const Array res = y - (*fit.function)(x, *fit.params);
        fig::LineProps zero;
        zero.color = "gray";
        zero.linewidth = 1.0;
        zero.linestyle = fig::LineStyle::Dashed;
        residual_ax->axhline(0.0, zero);
        fig::LineProps rp;
        rp.linestyle = fig::LineStyle::None;
        rp.marker = fig::Marker::Circle;
        rp.markersize = 3.5;
        rp.color = "#2c3e50";
        rp.zorder = 3;
        residual_ax->plot(to_vector(x), to_vector(res), rp);
        if (sigma)
            residual_ax->errorbar(to_vector(x), to_vector(res), to_vector(*sigma),
                                  fig::ErrorBarProps{"#2c3e50", 0.8, 1.5, 0.8, 2.5, ""});
    }
    fig::LineProps p;
    p.linestyle = fig::LineStyle::Dashed;
    p.linewidth = 2.0;
    p.color = PlotEngine::_FIT_RED;
    // Overlaid fits stay apart in the legend: each names its model and its data.
    p.label = "Fit: " + name + " (" + options.data_label + ")";
    p.zorder = 6;
    const Array yf = (*fit.function)(xs, *fit.params);
    ax.plot(to_vector(xs), to_vector(yf), p);
    // The placement holds the addresses of both curves, two of them local arrays, so it must not
    // be used after this function returns.
    BoxPlacement where{{{&x, &y}, {&xs, &yf}}, {}};
    if (options.transient) where.keep_clear_x = transient_head(x);
    std::string text = ExperimentalEngine::format_result(name, fit);
    // The negated comparison also catches a NaN R², which a plain "< 0.9" would let through. An R²
    // of 0.85 adds the warning, exactly 0.9 does not, and a fit without R² is passed over.
    if (options.searched && fit.r2 && !(*fit.r2 >= 0.9))
        text +=
            fmt::format("\n⚠ R² = {:.3f} < 0,9: nenhum modelo da busca descreve os dados", *fit.r2);
    draw_result_box(ax, text, {}, where);
}

void draw_shen_overlay(fig::Axes& ax, const Array& x, const Array& y, const ThermalLensResult& r) {
    const Array xs = fit_grid(x);
    const Array yf = r.func(xs, r.params);
    fig::LineProps p;
    p.linestyle = fig::LineStyle::Solid;
    p.linewidth = 2.0;
    p.color = PlotEngine::_FIT_RED;
    p.label = fmt::format("Shen (R²={:.4f})", r.r2);
    p.zorder = 6;
    ax.plot(to_vector(xs), to_vector(yf), p);
    std::string text = r.equation;
    // Whatever makes the result unphysical (R² too low, tc stopped at its bound), in the box.
    for (const std::string& w : tl_warnings(r)) text += "\n⚠ " + w;
    // The separator is added only when there is uncertainty text to follow it.
    if (const std::string u = tl_box_uncertainty(r, true); !u.empty())
        text += "\n──────────────────────────────\n" + u;
    BoxStyle style;
    style.fontsize = 8.5;
    style.alpha = 0.9;
    style.edgecolor = "#2980b9";
    draw_result_box(ax, text, style, {{{&x, &y}, {&xs, &yf}}, transient_head(x)});
}

std::string tl_box_uncertainty(const ThermalLensResult& r, bool full) {
    constexpr int TC = 2;  // tc's place in both the complete and the reduced parameter lists
    const auto is_tc = [](const BoundHit& h) { return h.index == TC; };
    // Both conditions are needed to drop the hit: the result is flagged and tc is in the list.
    // Otherwise the text is made from the result unchanged.
    if (!r.extra.count("tc_at_bound") || std::none_of(r.at_bound.begin(), r.at_bound.end(), is_tc))
        return tl_uncertainty_text(r, full);
    // The filter works on a copy, as the caller's result must keep its full list. With hits at
    // indices 0 and 2, only the one at 0 is still reported.
    ThermalLensResult shown = r;
    std::erase_if(shown.at_bound, is_tc);
    return tl_uncertainty_text(shown, full);
}

std::string fit_failure_text(const std::string& fit, Eigen::Index n_points) {
    // The two searches are not models themselves, so they are exempt from the unknown-name check.
    const bool search = fit == model_names::kBestFit || fit == model_names::kSmartFit;
    if (!search && !ExperimentalEngine::_model_for(fit))
        return "Ajuste não feito: o modelo \"" + fit + "\" não existe.";
    // The label count stands for the number of parameters. A model with three labels and 3 points
    // ends here, while 4 points pass on to the messages below.
    if (const auto* labels = ExperimentalEngine::_labels_for(fit);
        labels && n_points <= static_cast<Eigen::Index>(labels->size()))
        return fmt::format("Ajuste \"{}\" não feito: são necessários mais de {} pontos (há {}).",
                           fit, labels->size(), n_points);
    if (search) return "Nenhum modelo pôde ser ajustado a estes dados (" + fit + ").";
    return "O ajuste \"" + fit + "\" falhou: não convergiu para estes dados.";
}

void draw_derivative(fig::Axes& ax, const Array& dx, const Array& dy) {
    fig::LineProps p;
    p.linestyle = fig::LineStyle::Dotted;
    p.linewidth = 1.5;
    p.color = "purple";
    p.label = "d/dx";
    ax.plot(to_vector(dx), to_vector(dy), p);
}

void draw_running_integral(fig::Axes& ax, const Array& x, const Array& integral) {
    fig::LineProps p;
    p.linestyle = fig::LineStyle::DashDot;
    p.linewidth = 1.5;
    p.color = "green";
    p.label = "∫y dx";
    ax.plot(to_vector(x), to_vector(integral), p);
}

void finish_residual_axes(fig::Axes& main, fig::Axes& residuals) {
    // Residuals take both signs, and a log axis cannot show zero or negative values; apply_style
    // may have switched it on.
    residuals.set_yscale_log(false);
    const fig::LabelProps label = main.xaxis().label_props;
    // The label must be copied down before the main one is emptied two steps below, or the text
    // would be lost.
    residuals.set_xlabel(main.xaxis().label, label);
    residuals.set_ylabel("Resíduos", main.yaxis().label_props);
    main.set_xlabel("");
    main.set_ticklabels_visible(fig::Which::X, false);
}

}  // namespace vx::plot
