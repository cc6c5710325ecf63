// Opening a 1,000,000-row file and Ctrl+G with smoothing, the ALS baseline and a "Gaussiano" fit:
// from the file read to the redrawn canvas, in the real main window on Qt's offscreen platform.
// The data file is VX_BENCH_APP_FILE when set (bench/peers/app.py passes its own), else one
// written here with the same shape.
// And the canvas of "Ajustar Lote + Tabela" on 50 averaged thermal-lens samples redrawn alone
// (the overlay of curves and fits, its legend and the parameter table): the figure's share of
// bench_batch, on the main thread.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "core/batch_engine.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/menu_ui.h"
#include "ui/plot_ui.h"
#include "ui/scripted_dialogs.h"
#include "ui/sidebar_ui.h"

#include "bench_tmp.h"
#include "bench_workspace.h"

namespace {

std::string data_file() {
    if (const char* p = std::getenv("VX_BENCH_APP_FILE"); p && *p) return p;
    const std::string path = vx::bench::tmp_path("app_1M_own.txt");
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        std::fclose(f);
        return path;
    }
    std::mt19937_64 rng(20261220);
    std::normal_distribution<double> noise(0.0, 0.05);
    std::string text;
    const int n = 1000000;
    for (int i = 0; i < n; ++i) {
        const double x = 100.0 * i / (n - 1);
        const double y = 5.0 * std::exp(-(x - 50) * (x - 50) / 50.0) + 0.01 * x + noise(rng);
        text += fmt::format("{:.10g} {:.10g}\n", x, y);
    }
    vx::bench::write_text(path, text);
    return path;
}

void BM_CtrlG_1M_rows_ALS_smooth_gauss(benchmark::State& state) {
    vx::bench::Workspace ws;
    auto& dialogs = ws.dialogs;
    auto& window = ws.window;
    vx::SidebarUI& s = ws.sidebar();
    const QString file = QString::fromStdString(data_file());
    dialogs->open_answers().push_back(file);
    s.graph().open_file_button()->click();
    s.control<QCheckBox>("apply_smooth")->setChecked(true);
    s.control<QCheckBox>("apply_baseline")->setChecked(true);
    s.control<QComboBox>("baseline_method")->setEditText("ALS  (Asymmetric Least Squares)");
    s.control<QComboBox>("fit_type")->setEditText("Gaussiano");
    QApplication::processEvents();

    for (auto _ : state) {
        // As a user meets it: the file opened, then Ctrl+G.
        dialogs->open_answers().push_back(file);
        s.graph().open_file_button()->click();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_G, Qt::ControlModifier, "g");
        QApplication::sendEvent(s.control<QLineEdit>("legend_label"), &press);
        window.current_frame()->canvas()->repaint();
    }
    if (!dialogs->messages().empty())
        state.SkipWithError(dialogs->messages().front().text.toStdString().c_str());
}
BENCHMARK(BM_CtrlG_1M_rows_ALS_smooth_gauss)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fifty recordings as bench_batch has them (ten 50 ms chopper cycles sampled every 0.1 ms, the
// Shen transient and its mirror image, detector noise), added to the window's batch, fitted
// once with the smart search on their mean decays; then only the canvas is redrawn.
void BM_BatchFigureRedraw_50(benchmark::State& state) {
    vx::bench::Workspace ws;
    vx::SidebarUI& s = ws.sidebar();
    vx::PlotUI& plot = *ws.window.current_frame();
    const auto shen = [](double t, double theta, double tc) {
        const double u = 1.0 - theta / (1.0 + 2.0 * tc / t);
        return u * u;
    };
    std::mt19937_64 rng(20261221);
    std::normal_distribution<double> noise(0.0, 0.002);
    const int n = 5000;
    const double period = 0.05, dt = 1e-4, tc = 4e-3;
    for (int k = 0; k < 50; ++k) {
        vx::Array x(n), y(n);
        const double theta = 0.05 + 0.005 * k, y_end = shen(period / 2, theta, tc);
        for (int i = 0; i < n; ++i) {
            const double t = i * dt, ph = std::fmod(t, period);
            x[i] = t;
            y[i] = (ph < period / 2 ? shen(std::max(ph, 1e-9), theta, tc)
                                    : 1.0 + y_end - shen(ph - period / 2, theta, tc)) +
                   noise(rng);
        }
        plot.batch_engine()->add_sample(fmt::format("tl_{:02d}", k), x, y);
    }
    s.control<QCheckBox>("batch_avg_cycles")->setChecked(true);
    s.control<QComboBox>("fit_type")->setEditText("Ajuste Inteligente (IA)");
    s.batch().fit_button()->click();
    QApplication::processEvents();
    if (!ws.dialogs->messages().empty())
        state.SkipWithError(ws.dialogs->messages().front().text.toStdString().c_str());
    for (auto _ : state) plot.canvas()->draw();
    // The picture, on screen and as printed.
    if (const char* png = std::getenv("VX_BENCH_FIGURE_PNG"); png && *png)
        plot.canvas()->grab().save(QString::fromLocal8Bit(png));
    if (const char* pdf = std::getenv("VX_BENCH_FIGURE_PDF"); pdf && *pdf)
        plot.figure()->save_pdf(QString::fromLocal8Bit(pdf));
}
BENCHMARK(BM_BatchFigureRedraw_50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
