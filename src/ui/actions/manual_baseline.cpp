// The hand-placed baseline: a marking mode in which left clicks on the plot add background
// points, and "Aplicar", which subtracts the line through them from the loaded data.
#include "ui/actions/manual_baseline.h"

#include <QLabel>
#include <string>
#include <vector>

#include "core/experimental_engine.h"
#include "figure/figure.h"
#include "plot/raman_figures.h"
#include "ui/actions/plot_context.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

QString count_text(std::size_t n) {
    return n == 1 ? QString("1 ponto marcado") : QString("%1 pontos marcados").arg(n);
}

}  // namespace

void ManualBaseline::start() {
    if (ctx_.figure().axes().empty()) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", "Gere o gráfico antes de marcar o baseline.");
        return;
    }
    marking_ = true;
    // One click handler at a time, however often the mode is started.
    if (click_cid_) ctx_.canvas().disconnect_callback(*click_cid_);
    click_cid_ = ctx_.canvas().on_button_press([this](const fig::MouseEvent& e) { click(e); });
    if (!key_cid_) {
        key_cid_ = ctx_.canvas().on_key_press([this](const fig::KeyEvent& e) {
            if (e.key == "enter" && marking_) end_marking();
        });
    }

    fig::AxesPtr ax = ctx_.figure().first_axes();
    fig::TitleProps title = ax->title_props();
    title.fontsize = 9;
    title.color = "red";
    ax->set_title(ax->title() + "  [clique para marcar baseline — Enter para sair]", title);
    ctx_.canvas().draw_idle();
    ctx_.dialogs().information(ctx_.owner(), "Modo Baseline Manual",
                               "Clique sobre os pontos do background no gráfico.\n"
                               "Clique em '✅ Aplicar' quando terminar.");
    // The canvas takes the keyboard, so that Enter ends the marking without a click first.
    ctx_.canvas().setFocus(Qt::OtherFocusReason);
}

void ManualBaseline::click(const fig::MouseEvent& e) {
    if (!marking_ || e.taken || !e.inaxes || e.button != 1 || !e.xdata || !e.ydata) return;
    const double x = *e.xdata, y = *e.ydata;
    points_.emplace_back(x, y);

    // The marker must not move the view under the pointer: the limits stay as they were.
    fig::Axes& ax = *e.inaxes;
    const fig::Interval xl = ax.get_xlim(), yl = ax.get_ylim();
    fig::LineProps p;
    p.color = "red";
    p.linestyle = fig::LineStyle::None;
    p.marker = fig::Marker::TriangleDown;
    p.markersize = 9;
    p.zorder = 200;
    p.clip_on = false;
    p.markers_clipped = false;
    markers_.push_back(ax.plot({x}, {y}, p));
    ax.set_xlim(xl.lo, xl.hi);
    ax.set_ylim(yl.lo, yl.hi);
    ctx_.canvas().draw_idle();

    if (SidebarUI* s = ctx_.panel()) s->manual_baseline().show_count(count_text(points_.size()));
}

void ManualBaseline::end_marking() {
    marking_ = false;
    if (click_cid_) ctx_.canvas().disconnect_callback(*click_cid_);
    click_cid_.reset();
    if (key_cid_) ctx_.canvas().disconnect_callback(*key_cid_);
    key_cid_.reset();
}

void ManualBaseline::apply() {
    if (points_.size() < 2) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", "Marque ao menos 2 pontos no gráfico.");
        return;
    }
    if (!ctx_.has_data_file()) {
        ctx_.dialogs().warning(ctx_.owner(), "Aviso", "Nenhum arquivo carregado.");
        return;
    }
    SidebarUI* s = ctx_.panel();
    Array x, y, baseline;
    try {
        // The raw columns; the points are taken as clicked, in the coordinates of the figure
        // that was on screen.
        const GraphSettings graph = s ? s->graph().settings() : GraphSettings{};
        const QString& col_x = graph.col_x;
        const QString& col_y = graph.col_y;
        std::tie(x, y) = ctx_.engine().get_data_xy(col_x.toStdString(), col_y.toStdString());
        baseline = ExperimentalEngine::compute_manual_baseline(x, points_);
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro no Baseline Manual", QString::fromUtf8(e.what()));
        return;
    }
    end_marking();
    try {
        ctx_.figure().clear();
        fig::AxesPtr ax = ctx_.figure().add_subplot(1, 1, 1);
        plot::draw_manual_baseline(*ax, x, y, baseline);

        ctx_.apply_labels(*ax);
        plot::manual_baseline_title(*ax);
        ctx_.apply_style(*ax);
        ctx_.canvas().draw();
        last_applied_ = points_;
        clear();
    } catch (const std::exception& e) {
        ctx_.dialogs().error(ctx_.owner(), "Erro no Baseline Manual", QString::fromUtf8(e.what()));
    }
}

void ManualBaseline::clear() {
    points_.clear();
    end_marking();
    // Markers already gone with a redrawn figure are skipped by remove() itself.
    for (const auto& marker : markers_) marker->remove();
    markers_.clear();
    ctx_.canvas().draw_idle();
    if (SidebarUI* s = ctx_.panel()) s->manual_baseline().show_count("0 pontos marcados");
}

}  // namespace vx
