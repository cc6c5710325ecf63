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
#include "plot/raman_figures.h"
#include "ui/actions/manual_baseline.h"
#include "ui/actions/plot_context.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/numbers.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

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
    try {
        ctx_.figure().clear();
        fig::AxesPtr ax = ctx_.figure().add_subplot(1, 1, 1);
        plot::draw_raman_deconvolution(*ax, res, shape_name, fitted_baseline);

        ctx_.apply_labels(*ax);
        ctx_.apply_style(*ax);
        ctx_.canvas().draw();
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro na Deconvolução", QString::fromUtf8(e.what()));
    }
}

}  // namespace vx
