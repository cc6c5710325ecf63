// The hand-placed baseline: a marking mode in which left clicks on the plot add background
// points, and "Aplicar", which subtracts the line through them from the loaded data.
#include <QLabel>
#include <string>
#include <vector>

#include "figure/figure.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/dialogs.h"
#include "ui/panel_read.h"
#include "ui/plot_ui.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// Collects background points by mouse and draws the loaded data with the line through them
// subtracted. start_manual_baseline connects the handlers, _baseline_click stores each point with
// its marker, and _end_baseline_marking disconnects them while keeping the points.
// apply_manual_baseline needs two points and a loaded file, redraws the figure, then calls
// clear_manual_baseline to empty the shared state.
std::vector<double> to_vector(const Array& a) {
    return std::vector<double>(a.begin(), a.end());
}

QString count_text(std::size_t n) {
    return n == 1 ? QString("1 ponto marcado") : QString("%1 pontos marcados").arg(n);
}

}  // namespace

// Points from an earlier marking are not cleared here, so starting again after Enter adds to them.
void PlotUI::start_manual_baseline() {
    if (figure->axes().empty()) {
        dialogs().warning(this, "Aviso", "Gere o gráfico antes de marcar o baseline.");
        return;
    }
    _baseline_mode = true;
    // One click handler at a time, however often the mode is started.
    if (_baseline_cid) canvas->disconnect_callback(*_baseline_cid);
    _baseline_cid =
        canvas->on_button_press([this](const fig::MouseEvent& e) { _baseline_click(e); });
    if (!_baseline_key_cid) {
        _baseline_key_cid = canvas->on_key_press([this](const fig::KeyEvent& e) {
            if (e.key == "enter" && _baseline_mode) _end_baseline_marking();
        });
    }

    fig::AxesPtr ax = figure->first_axes();
    // Starts from the title's present properties, so that only the size and colour change.
    fig::TitleProps title = ax->title_props();
    title.fontsize = 9;
    title.color = "red";
    ax->set_title(ax->title() + "  [clique para marcar baseline — Enter para sair]", title);
    canvas->draw_idle();
    dialogs().information(this, "Modo Baseline Manual",
                          "Clique sobre os pontos do background no gráfico.\n"
                          "Clique em '✅ Aplicar' quando terminar.");
    // The canvas takes the keyboard, so that Enter ends the marking without a click first.
    canvas->setFocus(Qt::OtherFocusReason);
}

void PlotUI::_baseline_click(const fig::MouseEvent& e) {
    // Only an untaken left click inside axes, with both coordinates known, counts; a right click
    // (button 3) adds nothing.
    if (!_baseline_mode || e.taken || !e.inaxes || e.button != 1 || !e.xdata || !e.ydata) return;
    const double x = *e.xdata, y = *e.ydata;
    _baseline_pts.emplace_back(x, y);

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
    // Kept so that clear_manual_baseline can remove the markers later.
    _baseline_artists.push_back(ax.plot({x}, {y}, p));
    ax.set_xlim(xl.lo, xl.hi);
    ax.set_ylim(yl.lo, yl.hi);
    canvas->draw_idle();

    if (SidebarUI* s = sidebar(); s && s->manual_baseline_label)
        s->manual_baseline_label->setText(count_text(_baseline_pts.size()));
}

// Can be called repeatedly: the reset ids make a second call disconnect nothing.
// apply_manual_baseline relies on this, since it calls it directly and again through
// clear_manual_baseline.
void PlotUI::_end_baseline_marking() {
    _baseline_mode = false;
    if (_baseline_cid) canvas->disconnect_callback(*_baseline_cid);
    _baseline_cid.reset();
    if (_baseline_key_cid) canvas->disconnect_callback(*_baseline_key_cid);
    _baseline_key_cid.reset();
}

// Reads the data and computes the baseline before touching the figure, so a failure there leaves
// the plot, the points and the marking mode as they were.
void PlotUI::apply_manual_baseline() {
    if (_baseline_pts.size() < 2) {
        dialogs().warning(this, "Aviso", "Marque ao menos 2 pontos no gráfico.");
        return;
    }
    if (!_exp_file || _exp_file->isEmpty()) {
        dialogs().warning(this, "Aviso", "Nenhum arquivo carregado.");
        return;
    }
    SidebarUI* s = sidebar();
    Array x, y, baseline;
    try {
        // The raw columns; the points are taken as clicked, in the coordinates of the figure
        // that was on screen.
        const QString col_x = panel::text(s ? s->col_x_selector : nullptr, QString());
        const QString col_y = panel::text(s ? s->col_y_selector : nullptr, QString());
        std::tie(x, y) = exp_engine->get_data_xy(col_x.toStdString(), col_y.toStdString());
        baseline = ExperimentalEngine::compute_manual_baseline(x, _baseline_pts);
    } catch (const std::exception& e) {
        dialogs().error(this, "Erro no Baseline Manual", QString::fromUtf8(e.what()));
        return;
    }
    // Point by point: a Y of 7.5 over a baseline of 2.5 gives 5.0. The result is drawn but not
    // stored in the engine here, so the next draw_experimental starts again from the loaded
    // columns.
    const Array corrected = y - baseline;

    // Marking ends before the figure is replaced, so no further click adds a point from the new
    // plot.
    _end_baseline_marking();
    try {
        // The figure is emptied even in overlay mode; this comparison has axes of its own.
        figure->clear();
        fig::AxesPtr ax = figure->add_subplot(1, 1, 1);
        const std::vector<double> xs = to_vector(x);
        fig::LineProps original;
        original.color = "gray";
        original.alpha = 0.5;
        original.linewidth = 1.2;
        original.label = "Original";
        ax->plot(xs, to_vector(y), original);
        fig::LineProps base;
        base.color = "#e74c3c";
        base.linestyle = fig::LineStyle::Dashed;
        base.linewidth = 1.5;
        base.label = "Baseline";
        ax->plot(xs, to_vector(baseline), base);
        fig::LineProps corr;
        corr.color = "#2980b9";
        corr.linewidth = 2.0;
        corr.label = "Corrigido";
        ax->plot(xs, to_vector(corrected), corr);
        fig::LineProps zero;
        zero.color = "black";
        zero.linestyle = fig::LineStyle::Dotted;
        zero.linewidth = 0.7;
        ax->axhline(0.0, zero);

        _apply_labels(*ax, s);
        fig::TitleProps title = ax->title_props();
        title.fontsize = 12;
        title.pad = 8;
        ax->set_title("Correção de Baseline Manual", title);
        apply_style(*ax, s);
        canvas->draw();
        // Must come before the clearing, which empties _baseline_pts. If drawing throws earlier,
        // neither line runs and the points remain for another attempt.
        _last_manual_baseline = _baseline_pts;
        clear_manual_baseline();
    } catch (const std::exception& e) {
        dialogs().error(this, "Erro no Baseline Manual", QString::fromUtf8(e.what()));
    }
}

// Also leaves the marking mode, so new points need start_manual_baseline again.
void PlotUI::clear_manual_baseline() {
    _baseline_pts.clear();
    _end_baseline_marking();
    // Markers already gone with a redrawn figure are skipped by remove() itself.
    for (const auto& marker : _baseline_artists) marker->remove();
    _baseline_artists.clear();
    canvas->draw_idle();
    if (SidebarUI* s = sidebar(); s && s->manual_baseline_label)
        s->manual_baseline_label->setText("0 pontos marcados");
}

}  // namespace vx
