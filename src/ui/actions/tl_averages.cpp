// Thermal-lens averaging: the mean of several recordings with its fit, and the mean chopper
// cycle of the recording loaded on the Graph tab.
#include "ui/actions/tl_averages.h"

#include <fmt/format.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/progress.h"
#include "core/experimental_engine.h"
#include "core/model_names.h"
#include "core/tl_fit.h"
#include "figure/figure.h"
#include "plot/tl_figures.h"
#include "ui/actions/plot_context.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/numbers.h"
#include "ui/panel/entry_text.h"
#include "ui/shen_settings.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

int column_index(const QString& t) {
    auto v = entry_text::parse_integer(t);
    if (!v) throw Error(fmt::format("Índice de coluna inválido: '{}'", t.trimmed().toStdString()));
    return *v;
}

// Which fit a thermal-lens mean gets, from the model box of the Analysis tab.
using FitKind = TlFitKind;
std::pair<FitKind, std::string> fit_kind(const QString& fit) {
    const TlFitChoice c = tl_fit_choice(fit.toStdString());
    return {c.kind, c.model};
}

std::optional<Array> reference_column(const ExperimentalEngine& engine, const QString& cx,
                                      const QString& cy) {
    return tl_reference_column(engine, cx.toStdString(), cy.toStdString());
}

// The thermal-lens fit of one series by kind.
ThermalLensResult fit_tl(FitKind kind, const std::string& tl_model, const Array& x, const Array& y,
                         const ShenSettings& shen, Progress* progress = nullptr) {
    return fit_tl_choice({kind, tl_model}, x, y, {shen.m, shen.M, shen.V, shen.beam}, progress);
}

}  // namespace

void ThermalLensAverages::add_file() {
    // Replicates usually sit side by side in one folder: one dialog takes several of them.
    const QStringList paths =
        ctx_.dialogs().open_files(ctx_.owner(), "Adicionar arquivo de Lente Térmica",
                                  {{"Dados", "*.txt *.csv *.dat *.xlsx *.xls"}, {"Todos", "*.*"}});
    if (paths.isEmpty()) return;
    files_.append(paths);
    show_files();
}

void ThermalLensAverages::remove_files() {
    SidebarUI* s = ctx_.panel();
    if (!s) return;
    std::vector<int> rows = s->tl().selected_rows();
    if (rows.empty()) {
        if (!files_.isEmpty())
            ctx_.dialogs().warning(ctx_.owner(), "Aviso",
                                   "Selecione na lista o(s) arquivo(s) a remover.");
        return;
    }
    // From the last row up, so that the rows still to go keep their positions.
    std::sort(rows.rbegin(), rows.rend());
    for (int r : rows)
        if (r >= 0 && r < files_.size()) files_.removeAt(r);
    show_files();
}

void ThermalLensAverages::clear_files() {
    files_.clear();
    show_files();
}

void ThermalLensAverages::show_files() {
    if (SidebarUI* s = ctx_.panel()) s->tl().show_files(files_);
}

void ThermalLensAverages::plot_average() {
    SidebarUI* s = ctx_.panel();
    if (files_.isEmpty()) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", "Adicione ao menos 1 arquivo TL.");
        return;
    }
    const QString fit = s->fit().model();
    const TlSettings tl = s->tl().settings();
    const auto [kind, tl_model] = fit_kind(fit);
    const bool full = kind == FitKind::Full;
    MultiFileAverage avg;
    ShenSettings shen;
    try {
        const int cx = column_index(tl.col_x);
        const int cy = column_index(tl.col_y);
        std::vector<std::string> files;
        for (const QString& f : files_) files.push_back(f.toStdString());
        avg = ctx_.jobs().run(
            QString("Média de %1 arquivos TL").arg(files.size()), [&](Progress* progress) {
                return ExperimentalEngine::average_tl_files(files, cx, cy, progress);
            });
        if (full) shen = read_shen_settings(s);
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro na Média TL", QString::fromUtf8(e.what()));
        return;
    }
    const int n = avg.n_files;
    const Array& x = avg.x_ref;
    plot::TlAverageFit fitted;
    if (kind == FitKind::Robust || kind == FitKind::Full) {
        try {
            // A mean that still holds chopper cycles is fitted on its mean formation edge, drawn
            // over the first whole edge of the recording; a single transient is fitted as it is.
            const TlEdge edge = tl.edge;
            fitted.thermal_lens = ctx_.jobs().run("Ajuste da média TL", [&](Progress* progress) {
                return fit_tl_mean({kind, tl_model}, x, avg.mean, edge,
                                   {shen.m, shen.M, shen.V, shen.beam}, progress);
            });
        } catch (const std::exception& e) {
            fitted.failure = e.what();
        }
    } else if (kind == FitKind::General) {
        // A general fit that gives nothing, or fails, leaves the mean alone without a message.
        try {
            const FitResult r =
                ctx_.jobs().run("Ajuste da média TL: " + fit, [&](Progress* progress) {
                    return ctx_.engine().apply_fit(x, avg.mean, fit.toStdString(), nullptr,
                                                   progress);
                });
            if (r.has_fit() && r.function && r.r2) {
                fitted.general = r;
                fitted.general_name = r.name.value_or(fit.toStdString());
            }
        } catch (const std::exception&) {
        }
    }

    ctx_.figure().clear();
    fig::AxesPtr ax = ctx_.figure().add_subplot(1, 1, 1);
    plot::draw_tl_average(*ax, avg, fitted,
                          {tl.show_std, full ? model_names::kShenFull : tl_model, full});

    ctx_.apply_labels(*ax);
    fig::TitleProps title = ax->title_props();
    ctx_.apply_labels(*ax);
    plot::tl_average_title(*ax, n);
    ctx_.apply_style(*ax);
    ctx_.canvas().draw();
}

void ThermalLensAverages::plot_intra() {
    SidebarUI* s = ctx_.panel();
    if (!ctx_.has_data_file()) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso",
                               "Carregue um arquivo de dados primeiro (aba Gráfico).");
        return;
    }
    const TlSettings tl = s->tl().settings();
    const bool normalize = tl.intra_normalize;
    const QString fit = s->fit().model();
    const auto [kind, tl_model] = fit_kind(fit);
    CycleAverage avg, raw;
    std::optional<CycleAverage> decay;
    ShenSettings shen;
    try {
        const GraphSettings graph = s->graph().settings();
        const QString& cx = graph.col_x;
        const QString& cy = graph.col_y;
        if (cx.isEmpty() || cy.isEmpty()) throw Error("Selecione as colunas X e Y na aba Gráfico.");
        // Empty, or not a whole number: as many cycles as the recording holds.
        const QString typed = tl.n_cycles.trimmed();
        const std::optional<int> cycles =
            typed.isEmpty() ? std::nullopt : entry_text::parse_integer(typed);
        const TlEdge edge = tl.edge;
        // The geometry is read here; a value that is no number is said once the cycles are
        // averaged, as a recording without cycles is said first.
        std::exception_ptr shen_error;
        if (kind == FitKind::Full) {
            try {
                shen = read_shen_settings(s);
            } catch (const std::exception&) {
                shen_error = std::current_exception();
            }
        }
        const ExperimentalEngine& engine = ctx_.engine();
        ctx_.jobs().run("Média TL intra-arquivo", [&](Progress* progress) {
            auto [x, y] = engine.get_data_xy(cx.toStdString(), cy.toStdString());
            avg = ExperimentalEngine::average_tl_intra(x, y, cycles, normalize, 0.0, progress);
            if (shen_error) std::rethrow_exception(shen_error);
            // The mean formation edge (switching instant from a chopper reference column when
            // the file has one); the cycle is then shown from a tenth of a period before it.
            try {
                const std::optional<Array> ref = reference_column(engine, cx, cy);
                decay = ExperimentalEngine::average_tl_decay(
                    x, y, cycles, edge, ref ? &*ref : nullptr,
                    tl_onset_shape({kind, tl_model}, {shen.m, shen.M, shen.V, shen.beam}),
                    progress);
                const double start = decay->cycle_start;
                avg =
                    ExperimentalEngine::average_tl_intra(x, y, cycles, normalize, start, progress);
                raw = normalize ? ExperimentalEngine::average_tl_intra(x, y, cycles, false, start,
                                                                       progress)
                                : avg;
            } catch (const Cancelled&) {
                throw;
            } catch (const std::exception&) {
                decay.reset();
            }
        });
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro na Média TL Intra-Arquivo",
                             QString::fromUtf8(e.what()));
        return;
    }

    // The fit of the mean formation edge, before the figure changes: a cancelled fit leaves the
    // figure that was on screen.
    plot::TlIntraFit fitted;
    if (decay && (kind == FitKind::Robust || kind == FitKind::Full)) {
        try {
            fitted.result = ctx_.jobs().run("Ajuste do ciclo médio TL", [&](Progress* progress) {
                return fit_tl(kind, tl_model, decay->t, decay->mean, shen, progress);
            });
        } catch (const std::exception& e) {
            fitted.failure = e.what();
        }
    }
    ctx_.figure().clear();
    fig::AxesPtr ax = ctx_.figure().add_subplot(1, 1, 1);
    const int n = avg.n_cycles;
    plot::draw_tl_intra(
        *ax, avg, raw, decay, fitted, normalize,
        {s->tl().settings().show_std, kind == FitKind::Full ? model_names::kShenFull : tl_model,
         kind == FitKind::Full});

    // The user's entries win where they are filled; empty ones keep these texts.
    ctx_.apply_labels(*ax);
    const StyleSettings style = s->style().settings();
    plot::tl_intra_labels(
        *ax, avg, normalize,
        {!style.title.isEmpty(), !style.xlabel.isEmpty(), !style.ylabel.isEmpty()});
    ctx_.apply_style(*ax);
    ctx_.canvas().draw();

    ctx_.apply_style(*ax);
    ctx_.canvas().draw();

    ctx_.dialogs().information(
        ctx_.owner(), "Média TL Intra",
        QString::fromStdString(fmt::format("Período detectado: {:.4g} s\nCiclos usados:     {}\n"
                                           "Normalizado:       {}",
                                           avg.period, n, normalize ? "Sim" : "Não")));
}

}  // namespace vx
