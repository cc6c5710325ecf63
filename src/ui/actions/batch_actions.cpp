// The batch actions: adding samples, fitting them all with the parameter table, the calibration
// line of one parameter, and the stacked spectra.
#include "ui/actions/batch_actions.h"

#include <fmt/format.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cmath>

#include "base/error.h"
#include "core/batch_engine.h"
#include "core/experimental_engine.h"
#include "core/model_names.h"
#include "figure/figure.h"
#include "plot/plot_engine.h"
#include "ui/actions/experimental_plot.h"
#include "ui/actions/plot_context.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/job_runner.h"
#include "ui/numbers.h"
#include "ui/panel/entry_text.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

const char* const kEmptyBatch = "Adicione amostras ao lote primeiro.";
const char* const kCalibDefaultFactor = "10";

bool any_fitted(const std::deque<SampleResult>& samples) {
    return std::any_of(samples.begin(), samples.end(),
                       [](const SampleResult& s) { return s.popt.has_value(); });
}

// Title, labels and tick labels take the base font size of the Style tab.
int base_font(const SidebarUI* s) {
    return static_cast<int>(std::trunc(s ? s->style().settings().font_size : 14));
}

// Where a batch without any fit is drawn: a note over the curves naming the model and the reason
// the first sample gave.
void no_fit_note(fig::Axes& ax, const std::deque<SampleResult>& samples, const std::string& model) {
    std::string text = fmt::format("Nenhuma amostra pôde ser ajustada com \"{}\".", model);
    for (const SampleResult& s : samples)
        if (s.error) {
            std::string why = *s.error;
            if (why.size() > 90) why = why.substr(0, why.find('\n'));
            text += fmt::format("\n{}: {}", s.label, why);
            break;
        }
    fig::TextProps p;
    p.coords = fig::Coords::Axes;
    p.ha = fig::HAlign::Center;
    p.va = fig::VAlign::Center;
    p.fontsize = 10;
    p.color = "#7f8c8d";
    p.zorder = 10;
    fig::BoxProps box;
    box.facecolor = "white";
    box.edgecolor = "#c9d6e0";
    box.alpha = 0.9;
    box.pad = 0.5;
    p.bbox = box;
    ax.text(0.5, 0.5, text, p);
}

}  // namespace

void BatchActions::update_label() {
    if (SidebarUI* s = ctx_.panel()) s->batch().show_count(static_cast<int>(ctx_.batch().n()));
}

void BatchActions::add_sample() {
    SidebarUI* s = ctx_.panel();
    const QStringList paths =
        ctx_.dialogs().open_files(ctx_.owner(), "Adicionar amostra(s) ao lote",
                                  {{"Dados", "*.txt *.csv *.dat *.xlsx *.xls"}, {"Todos", "*.*"}});
    if (paths.isEmpty()) return;
    const BatchSettings b = s->batch().settings();
    auto cx = entry_text::parse_integer(b.col_x);
    auto cy = entry_text::parse_integer(b.col_y);
    if (!cx || !cy) cx = 0, cy = 1;
    int added = 0;
    for (const QString& path : paths) {
        try {
            ctx_.batch().add_from_file(path.toStdString(), "", *cx, *cy);
            ++added;
        } catch (const std::exception& e) {
            ctx_.dialogs().warning(
                ctx_.owner(), "Aviso",
                QString("Falha em %1:\n%2")
                    .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
        }
    }
    update_label();
    if (added > 0)
        ctx_.dialogs().information(ctx_.owner(), "Lote",
                                   QString("%1 amostra(s) adicionada(s).").arg(added));
}

void BatchActions::clear() {
    ctx_.batch().clear();
    update_label();
}

std::string BatchActions::fit_samples() {
    SidebarUI* s = ctx_.panel();
    std::string model = s->fit().model().toStdString();
    const BatchSettings b = s->batch().settings();
    const QString q = QString::fromStdString(model);
    if (_FIT_SEPARATORS.contains(q) && q != model_names::kSmartFit && q != model_names::kBestFit)
        model = model_names::kSmartFit;

    const std::optional<double> beam = parse_number(b.beam_radius);
    const bool average = b.avg_cycles;
    const std::optional<int> cycles = entry_text::parse_integer(b.n_cycles);

    std::optional<ShenGeometry> geometry;
    if (model == model_names::kShenFull) {
        ShenGeometry g;
        g.m = parse_number(b.geo_m).value_or(1.0);
        // M goes as typed: empty means M = m, a text that is no number fails the run.
        g.M = b.geo_M.trimmed().toStdString();
        g.V = parse_number(b.geo_V).value_or(1.5);
        geometry = g;
    }
    ctx_.batch().tl_edge = b.edge;
    // The samples are fitted on a copy: a cancel or an error leaves the batch as it was.
    BatchEngine work(ctx_.engine());
    work.samples = ctx_.batch().samples;
    work.tl_edge = ctx_.batch().tl_edge;
    ctx_.jobs().run(QString("Ajuste em lote de %1 amostras").arg(work.n()),
                    [&](Progress* progress) {
                        work.fit_all(model, beam, average, cycles, geometry, progress);
                    });
    ctx_.batch().samples = std::move(work.samples);
    return model;
}

void BatchActions::fit_table() {
    SidebarUI* s = ctx_.panel();
    if (ctx_.batch().n() == 0) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", kEmptyBatch);
        return;
    }
    std::string model;
    try {
        model = fit_samples();
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro no ajuste em lote", QString::fromUtf8(e.what()));
        return;
    }

    const BatchSettings b = s->batch().settings();
    const QString keys_text = b.param_keys.trimmed();
    std::optional<std::vector<std::string>> keys;
    if (!keys_text.isEmpty()) keys = entry_text::split_list(keys_text);
    const auto factors = entry_text::parse_factors(b.param_scale);
    ParamTable table = ctx_.batch().build_param_table(keys, true, factors, 4, true);
    // Thermal-lens results that cannot be physical say so in a last column.
    if (std::any_of(ctx_.batch().samples.begin(), ctx_.batch().samples.end(),
                    [](const SampleResult& x) { return x.derived.count("aviso") > 0; }) &&
        table.rows.size() == ctx_.batch().samples.size()) {
        table.headers.push_back("Aviso");
        for (size_t i = 0; i < table.rows.size(); ++i) {
            const auto& d = ctx_.batch().samples[i].derived;
            const auto it = d.find("aviso");
            table.rows[i].push_back(it == d.end() ? "—" : "⚠ " + std::get<std::string>(it->second));
        }
    }

    ctx_.figure().clear();
    ctx_.forget_annotations();
    fig::GridSpec grid = ctx_.figure().subplot_params();
    grid.height_ratios = {2.2, 1.0};
    grid.hspace = 0.35;
    // A large batch's table gets the height its rows need at the smallest type, set in blocks
    // side by side (the overlay keeps at least 40 % of the two): its rows ran over the overlay,
    // its title and off the page.
    {
        const double grid_pt = (grid.top - grid.bottom) * ctx_.figure().height_in() * 72.0;
        const double both_pt = grid_pt * 2.0 / (2.0 + grid.hspace);  // the two axes' heights
        const double width_pt = ctx_.figure().width_in() * 72.0 * 0.96;
        const double need =
            PlotEngine::table_blocks(table.headers, table.rows, width_pt, both_pt * 0.6)
                .min_height_pt /
            both_pt;
        if (both_pt > 0 && need > 1.0 / 3.2) {
            const double share = std::min(need, 0.6);
            grid.height_ratios = {1.0 - share, share};
        }
    }
    const std::vector<fig::AxesPtr> axes = ctx_.figure().subplots(2, 1, grid);
    fig::Axes& top = *axes[0];
    fig::Axes& bottom = *axes[1];

    auto& samples = ctx_.batch().samples;
    ctx_.plotter().plot_batch_overlay(top, samples, true);
    if (!any_fitted(samples)) no_fit_note(top, samples, model);
    ctx_.apply_labels(top);
    ctx_.apply_style(top);
    if (b.square) top.set_box_aspect(1.0);

    if (s->style().settings().title.isEmpty()) {
        const bool averaged = std::any_of(samples.begin(), samples.end(),
                                          [](const SampleResult& x) { return x.averaged; });
        fig::TitleProps title = top.title_props();
        title.fontsize = 12;
        title.pad = 8;
        top.set_title(averaged ? "Lente Térmica — Média das quedas + Ajuste Shen"
                               : "Ajuste em lote por amostra",
                      title);
    }
    ctx_.plotter().plot_table(bottom, table.headers, table.rows,
                              std::string("Parâmetros de Ajuste por Amostra"));
    ctx_.canvas().draw();
}

void BatchActions::calibration() {
    SidebarUI* s = ctx_.panel();
    if (ctx_.batch().n() < 2) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", "São necessárias ≥2 amostras no lote.");
        return;
    }
    // Fits already made are used as they are; only a batch that was never fitted is fitted now.
    if (!any_fitted(ctx_.batch().samples)) {
        try {
            fit_samples();
        } catch (const std::exception& e) {
            ctx_.dialogs().error(ctx_.owner(), "Erro no ajuste em lote",
                                 QString::fromUtf8(e.what()));
            return;
        }
    }
    const BatchSettings b = s->batch().settings();
    const QString key = b.calib_key.trimmed();
    const QString factor_text = b.calib_scale.trimmed();
    double factor = parse_number(factor_text).value_or(1.0);
    if (factor == 0 || std::isnan(factor)) factor = 1.0;
    // The entry comes with θ's usual display factor; left as it came, it scales θ only (a D or a
    // FWHM is not multiplied by ten because the key was changed). A factor the user typed
    // applies to whatever key is chosen.
    if (key != "θ" && factor_text == kCalibDefaultFactor && !b.calib_scale_edited) factor = 1.0;

    std::vector<std::string> cats = entry_text::split_list(b.calib_cats);
    if (cats.empty())
        for (const SampleResult& x : ctx_.batch().samples) cats.push_back(x.label);

    CalibrationResult calib;
    try {
        const Array values = ctx_.batch().parameter_series(key.toStdString(), factor).first;
        if (values.isNaN().all()) {
            ctx_.dialogs().error(ctx_.owner(), "Erro",
                                 QString("Nenhuma amostra possui o parâmetro '%1'.\n"
                                         "Verifique o nome (ex.: θ, tc, D, FWHM).")
                                     .arg(key));
            return;
        }
        calib = BatchEngine::calibration(values, cats);
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro na calibração", QString::fromUtf8(e.what()));
        return;
    }

    ctx_.figure().clear();
    fig::AxesPtr ax = ctx_.figure().add_subplot(1, 1, 1);
    const StyleSettings st = s->style().settings();
    const QString typed_ylabel = st.ylabel;
    // The label says by what the values were multiplied: "θ ×10".
    ctx_.plotter().plot_calibration(*ax, calib,
                                    typed_ylabel.isEmpty()
                                        ? BatchEngine::scaled_label(key.toStdString(), factor)
                                        : typed_ylabel.toStdString());
    fig::LabelProps ylab = ax->yaxis().label_props;
    ylab.fontsize = base_font(s);
    ax->set_ylabel(ax->yaxis().label, ylab);
    const QString typed_title = st.title;
    fig::TitleProps title;
    title.fontsize = base_font(s) + 2;
    title.pad = 10;
    ax->set_title(typed_title.isEmpty()
                      ? fmt::format("Calibração: {} vs. Amostra", key.toStdString())
                      : typed_title.toStdString(),
                  title);
    ctx_.apply_style(*ax);
    ctx_.canvas().draw();
}

void BatchActions::spectra() {
    SidebarUI* s = ctx_.panel();
    if (ctx_.batch().n() == 0) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", kEmptyBatch);
        return;
    }
    const BatchSettings b = s->batch().settings();
    double offset = b.offset;
    if (!std::isfinite(offset)) offset = 0.6;
    const bool normalize = b.normalize;
    const std::vector<StackedSpectrum> stacked = ctx_.batch().stack_spectra(offset, normalize);

    ctx_.figure().clear();
    fig::AxesPtr ax = ctx_.figure().add_subplot(1, 1, 1);
    ctx_.plotter().plot_spectra_stack(*ax, stacked, 1.2);
    ctx_.apply_labels(*ax);
    ctx_.apply_style(*ax);
    ctx_.canvas().draw();
}

}  // namespace vx
