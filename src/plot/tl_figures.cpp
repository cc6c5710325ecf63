// The thermal-lens figures (tl_figures.h).
#include "plot/tl_figures.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/batch_engine.h"
#include "core/experimental_engine.h"
#include "plot/result_boxes.h"
#include "plot/workflow_fit.h"

namespace vx::plot {

namespace {

// Draws the thermal-lens figures, either the mean of several recordings or the mean cycle of one,
// and writes the text of their result boxes. Both drawings take the same path: spread band, mean
// curve, fitted function evaluated on a dense grid, then a box placed around those curves. A fit
// to a chopper edge is made in the edge's own time and divided by its level, so curve, levels and
// box must be shifted or scaled back to the axes drawn. Derived values are looked up by key, and
// one that is absent or not a double becomes NaN instead of an error.
double number_in(const DerivedMap& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end()) return std::nan("");
    if (const auto* d = std::get_if<double>(&it->second)) return *d;
    return std::nan("");
}

// Characters, not bytes: θ, ∞ and ₀ take several bytes in UTF-8.
std::size_t characters(const std::string& s) {
    // Bytes of the form 10xxxxxx continue a character and are not counted. θ is 0xCE 0xB8: the
    // first byte counts, the second does not, giving 1.
    return std::size_t(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The box of a thermal-lens fit, above the curves, clear of the transient's head.
BoxStyle tl_box_style() {
    BoxStyle s;
    s.fontsize = 8.5;
    s.pad = 0.55;
    s.alpha = 0.92;
    s.edgecolor = "#2980b9";
    s.linespacing = 1.45;
    s.linewidth = 1.2;
    return s;
}

void draw_tl_failure(fig::Axes& ax, const std::string& what) {
    fig::TextProps msg;
    // Axes fractions keep the message in the centre whatever the data limits are.
    msg.coords = fig::Coords::Axes;
    msg.ha = fig::HAlign::Center;
    msg.va = fig::VAlign::Center;
    msg.fontsize = 9;
    msg.color = "red";
    msg.zorder = 20;
    ax.text(0.5, 0.5, "Ajuste falhou:\n" + what, msg);
}

// Used for a fit made straight on the mean; a fit to a chopper edge takes its notes from
// decay_notes, which also has a period and span to pass on.
std::vector<std::string> fit_notes(const ThermalLensResult& r) {
    std::vector<std::string> out;
    for (const std::string& w : tl_warnings(r)) out.push_back("⚠ " + w);
    return out;
}

}  // namespace

ThermalLensResult in_figure_units(const ThermalLensResult& r, double scale, bool full) {
    // A scale of 1 changes nothing, and a NaN or infinite one would spoil the intensities, so both
    // return the result as it came.
    if (scale == 1.0 || !std::isfinite(scale)) return r;
    ThermalLensResult out = r;
    // I_p (or I₀) and C are intensities; θ and tc are not.
    const auto intensity = [&](Eigen::Index i) { return i == 0 || (!full && i == 3); };
    // Index 0 is an intensity in both forms, index 3 (C) only in the short one. With a scale of
    // 2.5, an I_p of 0.8 becomes 2.0 while θ at index 1 stays.
    for (Eigen::Index i = 0; i < out.params.size(); ++i)
        if (intensity(i)) out.params[i] *= scale;
    // Errors take the absolute scale, so a negative level cannot make them negative.
    if (out.uncertainty)
        for (Eigen::Index i = 0; i < out.uncertainty->errors.size(); ++i)
            if (intensity(i)) out.uncertainty->errors[i] *= std::fabs(scale);
    // `Irel` is left out because a ratio of two intensities does not change when both are scaled.
    for (const char* key : {"I_0", "I_inf"})
        if (auto it = out.extra.find(key); it != out.extra.end())
            if (auto* v = std::get_if<double>(&it->second)) *v *= scale;
    // A bound has to move with the parameter held on it, or the two would be in different units.
    for (BoundHit& h : out.at_bound)
        if (intensity(h.index)) h.bound *= scale;
    // The equation with the values above (the complete form's box shows only its symbols).
    if (!full && out.params.size() >= 3) {
        // `p` refers to the parameters already scaled above, so this step must come after that
        // loop.
        const Array& p = out.params;
        out.equation =
            fmt::format("I(t) = {:.4e} · [1 − {:.4f} / (1 + 2·{:.4e}/t)]²", p[0], p[1], p[2]);
        if (p.size() > 3) out.equation += fmt::format(" + {:.4e}", p[3]);
    }
    return out;
}

std::string tl_result_text(const std::string& model, const ThermalLensResult& r,
                           const std::string& count, bool full,
                           const std::vector<std::string>& notes) {
    std::string line;
    // The rule is built by appending because this character takes several bytes in UTF-8, and the
    // fill constructor of std::string repeats a single byte.
    for (int i = 0; i < 38; ++i) line += "─";
    // Values start at column 11: θ is 1 character and gets 10 blanks, I(∞)/I(0) is 9 and gets 2.
    // The inner min stops the unsigned subtraction from wrapping for a longer label, and the outer
    // max still leaves it one blank.
    auto row = [](const std::string& label, const std::string& value) {
        return label +
               std::string(
                   std::max<std::size_t>(1, 11 - std::min<std::size_t>(11, characters(label))),
                   ' ') +
               value + "\n";
    };
    std::string t = model + "  ·  n = " + count + "\n";
    // The equation as the fit wrote it; for the complete form its symbolic first line only (the
    // values follow below).
    std::string eq = r.equation;
    // Without a line break, find returns npos and substr keeps the whole equation.
    if (full) eq = eq.substr(0, eq.find('\n'));
    t += eq + "\n" + line + "\n";
    const std::vector<std::string> labels = full ? std::vector<std::string>{"I₀", "θ", "tc"}
                                                 : std::vector<std::string>{"I_p", "θ", "tc", "C"};
    // Both limits are needed: a result may hold fewer parameters than there are labels, and one
    // beyond the labels has no name to print.
    for (Eigen::Index i = 0; i < r.params.size() && i < Eigen::Index(labels.size()); ++i) {
        const double v = r.params[i];
        t += row(labels[size_t(i)], i == 1 ? BatchEngine::_fmt(v, 4) : fmt::format("{:.4e}", v));
    }
    if (full) {
        t += row("m, M, V", fmt::format("{:g}, {:g}, {:g}", number_in(r.extra, "m"),
                                        number_in(r.extra, "M"), number_in(r.extra, "V")));
        // The row is left out when D was not derived, whereas the rows read without such a test
        // show nan for a missing value.
        if (r.extra.count("D")) t += row("D", fmt::format("{:.4e} m²/s", number_in(r.extra, "D")));
    }
    t += line + "\n";
    t += row("R²", fmt::format("{:.5f}", r.r2));
    t += row("I(0)", fmt::format("{:.4e}", number_in(r.extra, "I_0")));
    t += row("I(∞)", fmt::format("{:.4e}", number_in(r.extra, "I_inf")));
    t += row("I(∞)/I(0)", fmt::format("{:.4f}", number_in(r.extra, "Irel")));
    if (auto it = r.extra.find("offset_rule"); it != r.extra.end())
        if (const auto* rule = std::get_if<std::string>(&it->second)) t += *rule + "\n";
    for (const std::string& n : notes) t += n + "\n";
    // The second rule is drawn only with an uncertainty text below it, so the box does not end on
    // a bare line.
    if (const std::string u = tl_box_uncertainty(r, full); !u.empty()) t += line + "\n" + u + "\n";
    // Each piece above ends in a line break, and the last one would add an empty line to the
    // frame. The heading is appended unconditionally, so the text is not empty here.
    t.pop_back();
    return t;
}

// Both drawing functions pass the result in the units of the fit here, even when the box itself
// shows scaled values.
std::vector<std::string> decay_notes(const CycleAverage& d, const ThermalLensResult& r) {
    std::vector<std::string> out;
    out.push_back(std::string("Borda ajustada: ") +
                  (d.edge == TlEdge::Falling ? "descida" : "subida") +
                  (d.from_reference ? " (referência do chopper)" : " (escolha do usuário)"));
    out.push_back(fmt::format("Período: {:.6g} s · {} ciclos", d.period, d.n_cycles));
    for (const std::string& w : tl_warnings(r, d.period, d.span)) out.push_back("⚠ " + w);
    return out;
}

std::string coverage_text(const MultiFileAverage& avg) {
    auto name = [](const std::string& path) {
        return std::filesystem::path(path).filename().string();
    };
    std::string t;
    const auto spans = avg.spans();
    // One span means the same number of files throughout, which the count in the legend already
    // tells.
    if (spans.size() > 1) {
        t += "Arquivos por trecho:\n";
        for (const auto& sp : spans)
            t += fmt::format("  {:.4g} – {:.4g}: n = {}\n", sp.x0, sp.x1, sp.n);
    }
    for (const auto& f : avg.short_files)
        t += fmt::format("Curto: {} ({:.4g} – {:.4g})\n", name(f.path), f.x_min, f.x_max);
    for (const auto& p : avg.skipped) t += fmt::format("Ignorado: {}\n", name(p));
    // Unlike the result text, this one can be empty, and pop_back on an empty string is undefined.
    // Callers read an empty string as no coverage to report.
    if (!t.empty()) t.pop_back();
    return t;
}

std::string count_text(const MultiFileAverage& avg) {
    // With no counts per point the number of files stands in; minCoeff also needs at least one
    // element. Otherwise counts from 3 to 5 give "3–5", and a constant 5 gives "5".
    if (avg.count.size() == 0) return std::to_string(avg.n_files);
    const int lo = avg.count.minCoeff(), hi = avg.count.maxCoeff();
    return lo == hi ? std::to_string(hi) : fmt::format("{}–{}", lo, hi);
}

// At most one outcome is drawn over the mean: a thermal-lens fit, else a failure message, else a
// general fit. The coverage text joins the result box if there is one and gets its own note if
// not.
void draw_tl_average(fig::Axes& ax, const MultiFileAverage& avg, const TlAverageFit& fit,
                     const TlFigureOptions& options) {
    const int n = avg.n_files;
    const std::string n_text = count_text(avg);
    const std::string coverage = coverage_text(avg);
    const Array& x = avg.x_ref;

    // A single file has no spread between files to show.
    if (options.show_std && n > 1) {
        fig::FillProps band;
        band.color = "#3498db";
        band.alpha = 0.2;
        band.zorder = 2;
        band.label = fmt::format("Incerteza ±σ  (n={})", n_text);
        ax.fill_between(to_vector(x), to_vector(avg.mean - avg.std), to_vector(avg.mean + avg.std),
                        band);
    }
    fig::LineProps mean;
    mean.marker = fig::Marker::Circle;
    mean.markersize = 4.0;
    mean.linewidth = 3.2;
    mean.color = "#2980b9";
    mean.zorder = 4;
    mean.label = fmt::format("Média  (n={})", n_text);
    ax.plot(to_vector(x), to_vector(avg.mean), mean);

    bool coverage_shown = false;
    if (fit.thermal_lens && x.size() > 0) {
        // A mean that still holds chopper cycles is fitted on its mean formation edge, drawn
        // over the first whole edge of the recording; a single transient as it is.
        const std::optional<CycleAverage>& decay = fit.thermal_lens->decay;
        const ThermalLensResult& r = fit.thermal_lens->result;
        // Time 0 of the edge is the switching instant, so its place on the recording is added
        // back. With x[0] = 0.5 and a phase of 0.2, fit time 0 is drawn at 0.7.
        const double shift = decay ? x[0] + decay->switch_phase : 0.0;
        const double scale = decay ? decay->level : 1.0;
        const Array& xfit = decay ? decay->t : x;
        // The dense grid keeps the curve smooth however few points the mean has. Its ends are the
        // first and last entries, so the axis must be in order.
        const Array xs = Array::LinSpaced(3000, xfit[0], xfit[xfit.size() - 1]);
        // The function is evaluated in the fit's own time, on `xs`; the shifted `xd` serves for
        // drawing alone.
        const Array yf = scale * r.func(xs, r.params.data());
        const Array xd = xs + shift;
        fig::LineProps curve;
        curve.color = "#e74c3c";
        curve.linewidth = 1.8;
        curve.zorder = 6;
        curve.label = fmt::format("Ajuste LT  (R²={:.5f})", r.r2);
        ax.plot(to_vector(xd), to_vector(yf), curve);

        const double spread = std::sqrt((avg.mean - avg.mean.mean()).square().mean());
        // The band is half a percent of the value plus half a percent of the mean curve's standard
        // deviation: a value of 2 with a spread of 0.4 gives 0.010 + 0.002 = 0.012. The second
        // term keeps some width where the curve nears zero.
        const Array tol = 0.005 * yf.abs() + 0.005 * spread;
        fig::FillProps thin;
        thin.color = "#e74c3c";
        thin.alpha = 0.12;
        thin.zorder = 5;
        ax.fill_between(to_vector(xd), to_vector(yf - tol), to_vector(yf + tol), thin);

        // Reads the unscaled result and applies the scale itself; passing it values from
        // in_figure_units would scale them twice.
        auto level = [&](const char* key, const char* color, const char* prefix) {
            const double v = scale * number_in(r.extra, key);
            fig::LineProps l;
            l.linestyle = fig::LineStyle::Dotted;
            l.linewidth = 1.2;
            l.alpha = 0.8;
            l.color = color;
            l.label = fmt::format("{}{:.4e}", prefix, v);
            ax.axhline(v, l);
        };
        level("I_0", "#27ae60", "I(0)  = ");
        level("I_inf", "#e67e22", "I(∞) = ");

        // The box in the units of the mean drawn, as the levels are.
        std::string text =
            tl_result_text(options.model, in_figure_units(r, scale, options.full), n_text,
                           options.full, decay ? decay_notes(*decay, r) : fit_notes(r));
        if (!coverage.empty()) text += "\n" + coverage;
        coverage_shown = true;
        // The addresses of local arrays are enough, since the box copies its series. The region
        // kept clear runs from the first X to 15% past the start: for x from 0 to 10 and a shift
        // of 2, it ends at 2 + 0.15 · 8 = 3.2.
        draw_result_box(ax, text, tl_box_style(),
                        {{{&x, &avg.mean}, {&xd, &yf}},
                         transient_head(x, decay ? std::optional<double>(shift) : std::nullopt)});
    } else if (fit.failure) {
        draw_tl_failure(ax, *fit.failure);
    } else if (fit.general && fit.general->has_fit() && fit.general->function && fit.general->r2 &&
               x.size() > 0) {
        const FitResult& r = *fit.general;
        // A general fit is evaluated directly on the recording's axis, with no shift or scale.
        const Array xs = Array::LinSpaced(3000, x[0], x[x.size() - 1]);
        fig::LineProps curve;
        curve.linestyle = fig::LineStyle::Dashed;
        curve.linewidth = 2.5;
        curve.color = "#e74c3c";
        curve.zorder = 6;
        curve.label = fmt::format("Fit: {}  R²={:.4f}", fit.general_name, *r.r2);
        const Array yf = (*r.function)(xs, r.params->data());
        std::string text = ExperimentalEngine::format_result(fit.general_name, *r.params, *r.r2);
        if (!coverage.empty()) text += "\n" + coverage;
        ax.plot(to_vector(xs), to_vector(yf), curve);
        BoxStyle style;
        style.alpha = 0.9;
        draw_result_box(ax, text, style, {{{&x, &avg.mean}, {&xs, &yf}}, transient_head(x)});
        coverage_shown = true;
    }
    if (!coverage_shown && !coverage.empty()) {
        // No result box: the coverage goes in a note of its own at the lower right.
        fig::TextProps note = fig::result_box_props(8.5, 0.45, 0.9, "gray");
        // Hung by its lower right corner, the note grows up and to the left as lines are added,
        // staying inside the axes' edge. Its z-order is above the curves and below the result
        // boxes.
        note.ha = fig::HAlign::Right;
        note.va = fig::VAlign::Bottom;
        note.zorder = 10;
        ax.text(0.988, 0.015, coverage, note);
    }
}

void tl_average_title(fig::Axes& ax, int n_files) {
    fig::TitleProps title = ax.title_props();
    title.fontsize = 12;
    title.pad = 10;
    ax.set_title(fmt::format("Lente Térmica — Média de {} medição(ões)", n_files), title);
}

void draw_tl_intra(fig::Axes& ax, const CycleAverage& avg, const CycleAverage& raw,
                   const std::optional<CycleAverage>& decay, const TlIntraFit& fit, bool normalized,
                   const TlFigureOptions& options) {
    const int n = avg.n_cycles;
    if (options.show_std && n > 1) {
        fig::FillProps band;
        band.color = "#e67e22";
        band.alpha = 0.25;
        band.label = fmt::format("±σ  (n={} ciclos)", n);
        ax.fill_between(to_vector(avg.t), to_vector(avg.mean - avg.std),
                        to_vector(avg.mean + avg.std), band);
    }
    fig::LineProps mean;
    mean.linewidth = 2.2;
    mean.color = "#d35400";
    mean.label = fmt::format("Média  (n={} ciclos)", n);
    ax.plot(to_vector(avg.t), to_vector(avg.mean), mean);
    // Without a formation edge the figure ends at the mean cycle, and neither a fit nor a failure
    // message follows.
    if (!decay) return;
    if (fit.failure) {
        draw_tl_failure(ax, *fit.failure);
        return;
    }
    // An empty edge must stop here, because its first and last times are read below.
    if (!fit.result || decay->t.size() == 0) return;
    // The fit of the mean formation edge, drawn from the switching instant on. Normalised
    // cycles are compared with it through the straight line that maps the raw mean cycle onto
    // the normalised one.
    const ThermalLensResult& r = *fit.result;
    // These values are the identity, kept when the cycles are not normalised or the two means
    // differ in length.
    double a = 0, b = 1;
    if (normalized && raw.mean.size() == avg.mean.size()) {
        const double mr = raw.mean.mean(), ma = avg.mean.mean();
        const double vr = (raw.mean - mr).square().sum();
        // This is the least-squares slope. Raw 2, 4, 6 against normalised 0, 0.5, 1 gives 2 / 8 =
        // 0.25 and a = 0.5 − 0.25 · 4 = −0.5, so raw 6 lands on 1. A flat raw cycle has vr = 0; a
        // slope of 1 avoids the division and leaves a plain offset.
        b = vr > 0 ? ((raw.mean - mr) * (avg.mean - ma)).sum() / vr : 1.0;
        a = ma - b * mr;
    }
    const double start = decay->switch_in_cycle();  // the switching instant on the cycle's axis
    const Array xs = Array::LinSpaced(2000, decay->t[0], decay->t[decay->t.size() - 1]);
    // The level comes first, turning the fit back into raw intensity; the line a + b · raw then
    // applies, as it was derived from raw values.
    const Array yf = a + b * decay->level * r.func(xs, r.params.data());
    const Array xd = xs + start;
    fig::LineProps curve;
    curve.color = "#2c3e50";
    curve.linewidth = 1.6;
    curve.linestyle = fig::LineStyle::Dashed;
    curve.zorder = 6;
    curve.label = fmt::format("Ajuste LT  (R²={:.5f})", r.r2);
    ax.plot(to_vector(xd), to_vector(yf), curve);
    // Not normalised, the box speaks the units of the cycle drawn; normalised, those of the
    // edge divided by its level before the switching (I(0) = 1), the ones the fit was made in.
    const ThermalLensResult shown = normalized ? r : in_figure_units(r, decay->level, options.full);
    // The notes take `r` rather than `shown`, while the parameters and levels in the box come from
    // `shown`.
    draw_result_box(ax,
                    tl_result_text(options.model, shown, fmt::format("{} ciclos", decay->n_cycles),
                                   options.full, decay_notes(*decay, r)),
                    tl_box_style(),
                    {{{&avg.t, &avg.mean}, {&xd, &yf}}, transient_head(avg.t, start)});
}

void tl_intra_labels(fig::Axes& ax, const CycleAverage& avg, bool normalized,
                     const TypedLabels& typed) {
    // A label the user typed is left alone. The others are given their current properties again,
    // so just the text changes.
    if (!typed.title)
        ax.set_title(
            fmt::format("Média Intra-Arquivo  |  Período detectado: {:.4g} s  |  {} ciclos",
                        avg.period, avg.n_cycles),
            ax.title_props());
    if (!typed.xlabel) ax.set_xlabel("Tempo (relativo ao início do ciclo)", ax.xaxis().label_props);
    if (!typed.ylabel)
        ax.set_ylabel(normalized ? "Intensidade normalizada" : "Intensidade",
                      ax.yaxis().label_props);
}

}  // namespace vx::plot
