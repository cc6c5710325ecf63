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
#include "core/batch_engine.h"
#include "core/experimental_engine.h"
#include "core/model_names.h"
#include "core/tl_fit.h"
#include "figure/figure.h"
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

std::vector<double> to_vector(const Array& a) {
    return std::vector<double>(a.begin(), a.end());
}

int column_index(const QString& t) {
    auto v = entry_text::parse_integer(t);
    if (!v) throw Error(fmt::format("Índice de coluna inválido: '{}'", t.trimmed().toStdString()));
    return *v;
}

double number_in(const DerivedMap& m, const char* key) {
    auto it = m.find(key);
    if (it == m.end()) return std::nan("");
    if (const auto* d = std::get_if<double>(&it->second)) return *d;
    return std::nan("");
}

// The result panel of a thermal-lens fit: model and equation, the parameters under their labels,
// then the quality of the fit and the levels of the transient. Values in monospace columns.
std::string tl_result_text(const std::string& model, const ThermalLensResult& r,
                           const std::string& count, bool full,
                           const std::vector<std::string>& notes = {}) {
    const std::string line = [] {
        std::string s;
        for (int i = 0; i < 38; ++i) s += "─";
        return s;
    }();
    auto row = [](const std::string& label, const std::string& value) {
        // Labels padded by characters, not bytes: θ, ∞ and ₀ are several bytes long.
        const QString l = QString::fromStdString(label);
        return (l + QString(std::max<qsizetype>(1, 11 - l.size()), ' ')).toStdString() + value +
               "\n";
    };
    std::string t = model + "  ·  n = " + count + "\n";
    // The equation as the fit wrote it; for the complete form its symbolic first line only (the
    // values follow below).
    std::string eq = r.equation;
    if (full) eq = eq.substr(0, eq.find('\n'));
    t += eq + "\n" + line + "\n";
    const std::vector<std::string> labels = full ? std::vector<std::string>{"I₀", "θ", "tc"}
                                                 : std::vector<std::string>{"I_p", "θ", "tc", "C"};
    for (Eigen::Index i = 0; i < r.params.size() && i < Eigen::Index(labels.size()); ++i) {
        const double v = r.params[i];
        t += row(labels[size_t(i)], i == 1 ? BatchEngine::_fmt(v, 4) : fmt::format("{:.4e}", v));
    }
    if (full) {
        t += row("m, M, V", fmt::format("{:g}, {:g}, {:g}", number_in(r.extra, "m"),
                                        number_in(r.extra, "M"), number_in(r.extra, "V")));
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
    if (const std::string u = tl_uncertainty_text(r, full); !u.empty()) t += line + "\n" + u + "\n";
    t.pop_back();
    return t;
}

// Which fit a thermal-lens mean gets, from the model box of the Analysis tab.
using FitKind = TlFitKind;
std::pair<FitKind, std::string> fit_kind(const QString& fit) {
    const TlFitChoice c = tl_fit_choice(fit.toStdString());
    return {c.kind, c.model};
}

// The lines the result box adds for a fit of a mean formation edge: the edge and where it came
// from, then whatever makes the result unphysical.
std::vector<std::string> decay_notes(const CycleAverage& d, const ThermalLensResult& r) {
    std::vector<std::string> out;
    out.push_back(std::string("Borda ajustada: ") +
                  (d.edge == TlEdge::Falling ? "descida" : "subida") +
                  (d.from_reference ? " (referência do chopper)" : " (escolha do usuário)"));
    out.push_back(fmt::format("Período: {:.6g} s · {} ciclos", d.period, d.n_cycles));
    for (const std::string& w : tl_warnings(r, d.period, d.span)) out.push_back("⚠ " + w);
    return out;
}

std::vector<std::string> fit_notes(const ThermalLensResult& r) {
    std::vector<std::string> out;
    for (const std::string& w : tl_warnings(r)) out.push_back("⚠ " + w);
    return out;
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

void draw_fit_failure(fig::Axes& ax, const char* what) {
    fig::TextProps msg;
    msg.coords = fig::Coords::Axes;
    msg.ha = fig::HAlign::Center;
    msg.va = fig::VAlign::Center;
    msg.fontsize = 9;
    msg.color = "red";
    msg.zorder = 10;
    ax.text(0.5, 0.5, std::string("Ajuste falhou:\n") + what, msg);
}

void draw_result_box(fig::Axes& ax, const std::string& text) {
    fig::TextProps box = fig::result_box_props(8.5, 0.55, 0.92, "#2980b9");
    box.linespacing = 1.45;
    box.zorder = 10;
    box.bbox->linewidth = 1.2;
    ax.text(0.012, 0.985, text, box);
}

// How many files entered each part of the mean, which files were short and which were left
// out; empty when every file entered every point.
std::string coverage_text(const MultiFileAverage& avg) {
    auto name = [](const std::string& path) {
        return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
    };
    std::string t;
    const auto spans = avg.spans();
    if (spans.size() > 1) {
        t += "Arquivos por trecho:\n";
        for (const auto& sp : spans)
            t += fmt::format("  {:.4g} – {:.4g}: n = {}\n", sp.x0, sp.x1, sp.n);
    }
    for (const auto& f : avg.short_files)
        t += fmt::format("Curto: {} ({:.4g} – {:.4g})\n", name(f.path), f.x_min, f.x_max);
    for (const auto& p : avg.skipped) t += fmt::format("Ignorado: {}\n", name(p));
    if (!t.empty()) t.pop_back();
    return t;
}

// "4", or "3–4" when the number of files changes along the curve.
std::string count_text(const MultiFileAverage& avg) {
    if (avg.count.size() == 0) return std::to_string(avg.n_files);
    const int lo = avg.count.minCoeff(), hi = avg.count.maxCoeff();
    return lo == hi ? std::to_string(hi) : fmt::format("{}–{}", lo, hi);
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
        avg = ctx_.jobs().run(QString("Média de %1 arquivos TL").arg(files.size()), [&](Progress* progress) {
            return ExperimentalEngine::average_tl_files(files, cx, cy, progress);
        });
        if (full) shen = read_shen_settings(s);
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro na Média TL", QString::fromUtf8(e.what()));
        return;
    }
    const int n = avg.n_files;
    const std::string n_text = count_text(avg);
    const std::string coverage = coverage_text(avg);
    bool coverage_shown = false;
    const Array& x = avg.x_ref;

    ctx_.figure().clear();
    fig::AxesPtr ax = ctx_.figure().add_subplot(1, 1, 1);

    if (s->tl().settings().show_std && n > 1) {
        fig::FillProps band;
        band.color = "#3498db";
        band.alpha = 0.2;
        band.zorder = 2;
        band.label = fmt::format("Incerteza ±σ  (n={})", n_text);
        ax->fill_between(to_vector(x), to_vector(avg.mean - avg.std), to_vector(avg.mean + avg.std),
                         band);
    }
    fig::LineProps mean;
    mean.marker = fig::Marker::Circle;
    mean.markersize = 4.0;
    mean.linewidth = 3.2;
    mean.color = "#2980b9";
    mean.zorder = 4;
    mean.label = fmt::format("Média  (n={})", n_text);
    ax->plot(to_vector(x), to_vector(avg.mean), mean);

    if (kind == FitKind::Robust || kind == FitKind::Full) {
        try {
            // A mean that still holds chopper cycles is fitted on its mean formation edge, drawn
            // over the first whole edge of the recording; a single transient is fitted as it is.
            const TlEdge edge = tl.edge;
            const TlMeanFit fitted = ctx_.jobs().run("Ajuste da média TL", [&](Progress* progress) {
                return fit_tl_mean({kind, tl_model}, x, avg.mean, edge,
                                   {shen.m, shen.M, shen.V, shen.beam}, progress);
            });
            const std::optional<CycleAverage>& decay = fitted.decay;
            const ThermalLensResult& r = fitted.result;
            const double shift = decay ? x[0] + decay->switch_phase : 0.0;
            const double scale = decay ? decay->level : 1.0;
            const Array& xfit = decay ? decay->t : x;
            const Array xs = Array::LinSpaced(3000, xfit[0], xfit[xfit.size() - 1]);
            const Array yf = scale * r.func(xs, r.params.data());
            fig::LineProps curve;
            curve.color = "#e74c3c";
            curve.linewidth = 1.8;
            curve.zorder = 6;
            curve.label = fmt::format("Ajuste LT  (R²={:.5f})", r.r2);
            ax->plot(to_vector(xs + shift), to_vector(yf), curve);

            const double spread = std::sqrt((avg.mean - avg.mean.mean()).square().mean());
            const Array tol = 0.005 * yf.abs() + 0.005 * spread;
            fig::FillProps thin;
            thin.color = "#e74c3c";
            thin.alpha = 0.12;
            thin.zorder = 5;
            ax->fill_between(to_vector(xs + shift), to_vector(yf - tol), to_vector(yf + tol), thin);

            auto level = [&](const char* key, const char* color, const char* prefix) {
                const double v = scale * number_in(r.extra, key);
                fig::LineProps l;
                l.linestyle = fig::LineStyle::Dotted;
                l.linewidth = 1.2;
                l.alpha = 0.8;
                l.color = color;
                l.label = fmt::format("{}{:.4e}", prefix, v);
                ax->axhline(v, l);
            };
            level("I_0", "#27ae60", "I(0)  = ");
            level("I_inf", "#e67e22", "I(∞) = ");

            const std::string model = kind == FitKind::Full ? model_names::kShenFull : tl_model;
            std::string text = tl_result_text(model, r, n_text, kind == FitKind::Full,
                                              decay ? decay_notes(*decay, r) : fit_notes(r));
            if (!coverage.empty()) text += "\n" + coverage;
            coverage_shown = true;
            draw_result_box(*ax, text);
        } catch (const std::exception& e) {
            draw_fit_failure(*ax, e.what());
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
                const std::string name = r.name.value_or(fit.toStdString());
                const Array xs = Array::LinSpaced(3000, x[0], x[x.size() - 1]);
                fig::LineProps curve;
                curve.linestyle = fig::LineStyle::Dashed;
                curve.linewidth = 2.5;
                curve.color = "#e74c3c";
                curve.zorder = 6;
                curve.label = fmt::format("Fit: {}  R²={:.4f}", name, *r.r2);
                const Array yf = (*r.function)(xs, r.params->data());
                std::string text = ExperimentalEngine::format_result(name, *r.params, *r.r2);
                if (!coverage.empty()) text += "\n" + coverage;
                ax->plot(to_vector(xs), to_vector(yf), curve);
                fig::TextProps box = fig::result_box_props(9, 0.5, 0.9, "gray");
                box.zorder = 10;
                ax->text(0.012, 0.985, text, box);
                coverage_shown = true;
            }
        } catch (const std::exception&) {
        }
    }
    if (!coverage_shown && !coverage.empty()) {
        // No result box: the coverage goes in a note of its own at the lower right.
        fig::TextProps note = fig::result_box_props(8.5, 0.45, 0.9, "gray");
        note.ha = fig::HAlign::Right;
        note.va = fig::VAlign::Bottom;
        note.zorder = 10;
        ax->text(0.988, 0.015, coverage, note);
    }

    ctx_.apply_labels(*ax);
    fig::TitleProps title = ax->title_props();
    title.fontsize = 12;
    title.pad = 10;
    ax->set_title(fmt::format("Lente Térmica — Média de {} medição(ões)", n), title);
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
                    tl_onset_shape({kind, tl_model}, {shen.m, shen.M, shen.V, shen.beam}), progress);
                const double start = decay->cycle_start;
                avg = ExperimentalEngine::average_tl_intra(x, y, cycles, normalize, start, progress);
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

    ctx_.figure().clear();
    fig::AxesPtr ax = ctx_.figure().add_subplot(1, 1, 1);
    const int n = avg.n_cycles;
    if (s->tl().settings().show_std && n > 1) {
        fig::FillProps band;
        band.color = "#e67e22";
        band.alpha = 0.25;
        band.label = fmt::format("±σ  (n={} ciclos)", n);
        ax->fill_between(to_vector(avg.t), to_vector(avg.mean - avg.std),
                         to_vector(avg.mean + avg.std), band);
    }
    fig::LineProps mean;
    mean.linewidth = 2.2;
    mean.color = "#d35400";
    mean.label = fmt::format("Média  (n={} ciclos)", n);
    ax->plot(to_vector(avg.t), to_vector(avg.mean), mean);

    // The fit of the mean formation edge, drawn from the switching instant on. Normalised
    // cycles are compared with it through the straight line that maps the raw mean cycle onto
    // the normalised one.
    if (decay && (kind == FitKind::Robust || kind == FitKind::Full)) {
        try {
            const ThermalLensResult r = ctx_.jobs().run("Ajuste do ciclo médio TL", [&](Progress* progress) {
                return fit_tl(kind, tl_model, decay->t, decay->mean, shen, progress);
            });
            double a = 0, b = 1;
            if (normalize && raw.mean.size() == avg.mean.size()) {
                const double mr = raw.mean.mean(), ma = avg.mean.mean();
                const double vr = (raw.mean - mr).square().sum();
                b = vr > 0 ? ((raw.mean - mr) * (avg.mean - ma)).sum() / vr : 1.0;
                a = ma - b * mr;
            }
            const Array xs = Array::LinSpaced(2000, decay->t[0], decay->t[decay->t.size() - 1]);
            const Array yf = a + b * decay->level * r.func(xs, r.params.data());
            fig::LineProps curve;
            curve.color = "#2c3e50";
            curve.linewidth = 1.6;
            curve.linestyle = fig::LineStyle::Dashed;
            curve.zorder = 6;
            curve.label = fmt::format("Ajuste LT  (R²={:.5f})", r.r2);
            ax->plot(to_vector(xs + decay->switch_in_cycle()), to_vector(yf), curve);
            const std::string model = kind == FitKind::Full ? model_names::kShenFull : tl_model;
            draw_result_box(*ax, tl_result_text(model, r, fmt::format("{} ciclos", decay->n_cycles),
                                                kind == FitKind::Full, decay_notes(*decay, r)));
        } catch (const std::exception& e) {
            draw_fit_failure(*ax, e.what());
        }
    }

    // The user's entries win where they are filled; empty ones keep these texts.
    ctx_.apply_labels(*ax);
    const StyleSettings style = s->style().settings();
    if (style.title.isEmpty())
        ax->set_title(
            fmt::format("Média Intra-Arquivo  |  Período detectado: {:.4g} s  |  {} ciclos",
                        avg.period, n),
            ax->title_props());
    if (style.xlabel.isEmpty())
        ax->set_xlabel("Tempo (relativo ao início do ciclo)", ax->xaxis().label_props);
    if (style.ylabel.isEmpty())
        ax->set_ylabel(normalize ? "Intensidade normalizada" : "Intensidade",
                       ax->yaxis().label_props);
    ctx_.apply_style(*ax);
    ctx_.canvas().draw();

    ctx_.dialogs().information(
        ctx_.owner(), "Média TL Intra",
        QString::fromStdString(fmt::format("Período detectado: {:.4g} s\nCiclos usados:     {}\n"
                                           "Normalizado:       {}",
                                           avg.period, n, normalize ? "Sim" : "Não")));
}

}  // namespace vx
