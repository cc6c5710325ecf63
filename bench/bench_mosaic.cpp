// Ctrl+M on a 6 x 6 mosaic mixing every panel type at resolution 400: from the key press to the
// redrawn canvas, in the real main window on Qt's offscreen platform. bench/peers/mosaic.py
// draws the same panels with numpy and matplotlib on a figure of the canvas's size.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <memory>

#include "figure/figure.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/scripted_dialogs.h"
#include "ui/sidebar_ui.h"

#include "bench_workspace.h"

namespace {

// The panel lines, repeated row by row over the 36 panels (kept in step with the peer).
const QStringList PANELS = {"2D:sin(x);cos(x)|Curvas",
                            "Múltiplas Curvas 2D:x;x**2/10",
                            "Multiplas Curvas 2D:exp(-x**2)",
                            "Polar:1+cos(x)",
                            "Paramétrico:cos(3*x);sin(2*x)",
                            "Parametrico:cos(x)",
                            "Contour:x**2-y**2",
                            "Mapa de Calor:sin(x)*y",
                            "Contourf:sin(x)*cos(y)",
                            "Imshow:exp(-(x**2+y**2)/20)",
                            "3D Superfície:sin(sqrt(x**2+y**2))",
                            "3D Superficie:x*y/10",
                            "Campo Vetorial:y;-x|Rotação",
                            "Streamplot:-y;x"};

void BM_CtrlM_6x6_every_type_res400(benchmark::State& state) {
    vx::bench::Workspace ws;
    auto& window = ws.window;
    vx::SidebarUI& s = ws.sidebar();
    s.run_panel_action("_toggle_mosaic");
    QStringList lines;
    for (int i = 0; i < 36; ++i) lines << PANELS[i % PANELS.size()];
    s.control<QPlainTextEdit>("mosaic_expressions")->setPlainText(lines.join('\n'));
    s.control<QComboBox>("mosaic_rows")->setEditText("6");
    s.control<QComboBox>("mosaic_cols")->setEditText("6");
    s.control<vx::SliderRow>("resolution_slider")->set_value(400);
    QApplication::processEvents();

    vx::PlotUI& plot = *window.current_frame();
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier, "m");
        QApplication::sendEvent(s.control<QLineEdit>("mosaic_xmin"), &press);
        plot.canvas()->repaint();
    }
    if (plot.figure()->axes().size() != 36) state.SkipWithError("the mosaic was not drawn");
    // What the peer must draw as well: the panels and how many of them are polar and 3-D.
    int polar = 0, three_d = 0;
    for (const auto& ax : plot.figure()->axes()) {
        polar += ax->is_polar();
        three_d += ax->is_3d();
    }
    state.counters["axes"] = static_cast<double>(plot.figure()->axes().size());
    state.counters["axes_polar"] = polar;
    state.counters["axes_3d"] = three_d;
    state.counters["fig_w_in"] = plot.figure()->width_in();
    state.counters["fig_h_in"] = plot.figure()->height_in();
    state.counters["dpi"] = plot.figure()->dpi();
}
BENCHMARK(BM_CtrlM_6x6_every_type_res400)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
