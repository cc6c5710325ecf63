// Raman peak deconvolution: the spectrum of the Graph tab's columns split into 1…8 peaks, drawn
// with their sum, each component filled, and a box of the fitted parameters.
#include "ui/actions/raman_action.h"

#include <fmt/format.h>

#include <QComboBox>
#include <QLineEdit>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/analysis_stages.h"
#include "core/experimental_engine.h"
#include "figure/figure.h"
#include "ui/actions/manual_baseline.h"
#include "ui/actions/plot_context.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/numbers.h"
#include "ui/result_box.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// Component i (from 0) takes colour i. The eighth is gold: a dark red would read as the fit.
const char* const COMPONENT_COLORS[] = {"#3498db", "#27ae60", "#e67e22", "#8e44ad",
                                        "#16a085", "#d35400", "#2980b9", "#b7950b"};

std::vector<double> to_vector(const Array& a) {
    return std::vector<double>(a.begin(), a.end());
}

// A whole number as typed: blanks around it and one sign allowed, digits only. Anything else
// ("2.5", "dois", "") is refused with a message the user can act on.
double parse_peak_count(const QString& typed) {
    const QString t = typed.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i >= t.size())
        throw Error(fmt::format("Número de picos inválido: '{}'.", typed.toStdString()));
    double n = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            throw Error(fmt::format("Número de picos inválido: '{}'.", typed.toStdString()));
        n = n * 10 + (t[i].unicode() - '0');
    }
    return negative ? -n : n;
}

// Each pair of consecutive blanks becomes one blank, scanning left to right.
std::string single_blanks(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == ' ' && i + 1 < s.size() && s[i + 1] == ' ') {
            r += ' ';
            ++i;
        } else {
            r += s[i];
        }
    }
    return r;
}

// A limit of the fitted range as typed: empty is no limit; anything but a number is refused.
std::optional<double> range_limit(const QString& typed) {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return std::nullopt;
    if (auto v = parse_number(t); v && std::isfinite(*v)) return v;
    throw Error(fmt::format("Limite do intervalo X inválido: '{}'.", t.toStdString()));
}

}  // namespace

void RamanAction::deconvolve() {
    if (!ctx_.has_data_file()) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", "Carregue um arquivo de dados primeiro.");
        return;
    }
    SidebarUI* s = ctx_.panel();
    Array x, y;
    DeconvolutionResult res;
    QString shape;
    RamanOptions options;
    try {
        // The columns as loaded: normalisation and smoothing never apply, the background only
        // as chosen in the section.
        const GraphSettings graph = s ? s->graph().settings() : GraphSettings{};
        const RamanSettings raman = s ? s->raman().settings() : RamanSettings{};
        const QString& col_x = graph.col_x;
        const QString& col_y = graph.col_y;
        std::tie(x, y) = ctx_.engine().get_data_xy(col_x.toStdString(), col_y.toStdString());
        const double n_peaks = parse_peak_count(raman.n_peaks);
        shape = raman.shape;

        // The range: the section's limits, else the Graph tab's X range when clipping is on.
        options.x_min = range_limit(raman.xmin);
        options.x_max = range_limit(raman.xmax);
        if (!options.x_min && !options.x_max && graph.clip_to_range) {
            options.x_min = parse_number(graph.xmin);
            options.x_max = parse_number(graph.xmax);
            if (!options.x_min || !options.x_max) options.x_min = options.x_max = std::nullopt;
        }
        // The background settings, read here; the work they ask for runs in the job.
        const int choice = raman.baseline;
        QString method, lam_text;
        if (choice == 1) {
            // The Analysis tab's method and λ, whether or not its correction is ticked.
            const PreprocSettings pre = s->preproc().settings();
            method = pre.baseline_method;
            lam_text = pre.baseline_lambda.trimmed();
        } else if (choice >= 3) {
            options.baseline_order = choice - 3;
        }
        // The points being marked, else those of the last baseline applied.
        const ManualBaseline::Points pts =
            choice == 2 ? manual_.points_for_deconvolution() : ManualBaseline::Points{};
        res = ctx_.jobs().run(
            QString("Deconvolução Raman (%1 picos)").arg(n_peaks), [&](Progress* progress) {
                // Clipped first, as the plot clips before its baseline stage, so that a
                // corrected series is the one the plot shows.
                if (options.x_min || options.x_max) {
                    double lo = options.x_min.value_or(-INFINITY);
                    double hi = options.x_max.value_or(INFINITY);
                    if (lo > hi) std::swap(lo, hi);
                    std::tie(x, y) = stages::clip(x, y, lo, hi);
                    if (x.size() == 0)
                        throw Error("Deconvolução falhou: nenhum ponto no intervalo X.");
                }
                if (choice == 1) {
                    double lam = 100000.0;
                    if (!lam_text.isEmpty()) {
                        const auto v = parse_number(lam_text);
                        if (!v)
                            throw Error(fmt::format("λ inválido: '{}'.", lam_text.toStdString()));
                        lam = *v;
                    }
                    y = ExperimentalEngine::correct_baseline(x, y, method.toStdString(), lam);
                } else if (choice == 2) {
                    if (pts.size() < 2)
                        throw Error("Marque ao menos 2 pontos em \"Baseline Manual\" primeiro.");
                    y = y - ExperimentalEngine::compute_manual_baseline(x, pts);
                }
                return ExperimentalEngine::raman_deconvolution(x, y, n_peaks, shape.toStdString(),
                                                               options, progress);
            });
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro na Deconvolução", QString::fromUtf8(e.what()));
        return;
    }
    draw(res, shape.toStdString(), options.baseline_order >= 0);
}

void RamanAction::draw(const DeconvolutionResult& res, const std::string& shape_name,
                       bool fitted_baseline) {
    SidebarUI* s = ctx_.panel();
    try {
        ctx_.figure().clear();
        fig::AxesPtr ax = ctx_.figure().add_subplot(1, 1, 1);
        const std::vector<double> xs = to_vector(res.x);

        fig::LineProps data;
        data.linestyle = fig::LineStyle::None;
        data.marker = fig::Marker::Circle;
        data.markersize = 3;
        data.color = "#2c3e50";
        data.alpha = 0.6;
        data.label = "Dados";
        data.zorder = 5;
        ax->plot(xs, to_vector(res.y), data);

        fig::LineProps total;
        total.linewidth = 2.5;
        total.color = "#e74c3c";
        total.label = fmt::format("Ajuste total  (R²={:.4f})", res.r2);
        total.zorder = 6;
        ax->plot(xs, to_vector(res.total), total);

        // Each component stands on the fitted background (on zero without one).
        const std::vector<double> base = to_vector(res.baseline);
        for (std::size_t i = 0; i < res.components.size(); ++i) {
            const char* color = COMPONENT_COLORS[i % std::size(COMPONENT_COLORS)];
            const std::vector<double> top = to_vector(res.baseline + res.components[i]);
            fig::FillProps band;
            band.color = color;
            band.alpha = 0.25;
            if (fitted_baseline)
                ax->fill_between(xs, top, base, band);
            else
                ax->fill_between(xs, top, 0.0, band);
            fig::LineProps comp;
            comp.linestyle = fig::LineStyle::Dashed;
            comp.linewidth = 1.5;
            comp.color = color;
            comp.label = fmt::format("Pico {}  ({})", i + 1, shape_name);
            ax->plot(xs, top, comp);
        }
        if (fitted_baseline) {
            fig::LineProps bl;
            bl.linestyle = fig::LineStyle::Dotted;
            bl.linewidth = 1.5;
            bl.color = "#7f8c8d";
            bl.label = "Linha de base";
            bl.zorder = 4;
            ax->plot(xs, base, bl);
        }

        std::string box = fmt::format("R² = {:.5f}", res.r2);
        if (!res.converged) box += "\nNão convergiu: melhor ponto no limite de avaliações";
        for (const std::string& label : res.labels) box += "\n" + single_blanks(label);
        // Both boxes above the curves, each in the free corner that covers the fewest samples;
        // then the band table: centre, FWHM, height and area with their standard errors.
        result_box(*ax, box, 8, 0.88, "gray", res.x, res.y, false,
                   fig::result_box_props(8, 0.4, 0.88, "gray"));
        result_box(*ax, res.band_table, 8, 0.88, "gray", res.x, res.y, false,
                   fig::result_box_props(8, 0.4, 0.88, "gray"));

        ctx_.apply_labels(*ax);
        ctx_.apply_style(*ax);
        ctx_.canvas().draw();
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro na Deconvolução", QString::fromUtf8(e.what()));
    }
}

}  // namespace vx
