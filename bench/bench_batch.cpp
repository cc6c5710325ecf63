// "Ajustar Lote + Tabela" on a batch of 50 thermal-lens recordings of 5,000 samples each, with
// the mean chopper decay of every sample and the smart fit: from the button press to the redrawn
// canvas (overlay of curves and fits above the parameter table), in the real main window on Qt's
// offscreen platform.
// The recordings are read from VX_BENCH_BATCH_DIR when set (bench/peers/batch.py passes its own),
// else written here with the same shape.
#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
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

constexpr int kSamples = 50;
constexpr int kPoints = 5000;

double shen(double t, double theta, double tc) {
    const double u = 1.0 - theta / (1.0 + 2.0 * tc / t);
    return u * u;
}

// Ten chopper cycles of 50 ms sampled every 0.1 ms: the Shen transient while the excitation is
// on, its mirror image while it is off, detector noise.
QStringList recordings() {
    if (const char* d = std::getenv("VX_BENCH_BATCH_DIR"); d && *d) {
        QStringList out;
        const QDir dir(d);
        for (const QString& f : dir.entryList({"tl_*.txt"}, QDir::Files, QDir::Name))
            out << dir.filePath(f);
        return out;
    }
    const QString dir = QString::fromStdString(vx::bench::tmp_path("batch_own"));
    QDir().mkpath(dir);
    QStringList out;
    std::mt19937_64 rng(20261221);
    std::normal_distribution<double> noise(0.0, 0.002);
    const double period = 0.05, dt = 1e-4, tc = 4e-3;
    for (int k = 0; k < kSamples; ++k) {
        const QString path = QString("%1/tl_%2.txt").arg(dir).arg(k, 2, 10, QChar('0'));
        out << path;
        if (QFile::exists(path)) continue;
        const double theta = 0.05 + 0.005 * k;
        const double y_end = shen(period / 2, theta, tc);
        std::string text;
        for (int i = 0; i < kPoints; ++i) {
            const double t = i * dt, ph = std::fmod(t, period);
            // While blocked, the lens fades the way it formed.
            const double v = ph < period / 2 ? shen(std::max(ph, 1e-9), theta, tc)
                                             : 1.0 + y_end - shen(ph - period / 2, theta, tc);
            text += fmt::format("{:.6f} {:.8f}\n", t, v + noise(rng));
        }
        vx::bench::write_text(path.toStdString(), text);
    }
    return out;
}

void BM_BatchFitTable_50x5000_cycles_smart(benchmark::State& state) {
    vx::bench::Workspace ws;
    auto& dialogs = ws.dialogs;
    auto& window = ws.window;
    vx::SidebarUI& s = ws.sidebar();
    dialogs->open_many_answers().push_back(recordings());
    s.batch().add_button()->click();
    dialogs->clear();
    s.control<QCheckBox>("batch_avg_cycles")->setChecked(true);
    s.control<QComboBox>("fit_type")->setEditText("Ajuste Inteligente (IA)");
    QApplication::processEvents();
    vx::PlotUI& plot = *window.current_frame();

    for (auto _ : state) {
        s.batch().fit_button()->click();
        plot.canvas()->repaint();
    }
    if (!dialogs->messages().empty())
        state.SkipWithError(dialogs->messages().front().text.toStdString().c_str());
    int fitted = 0, shen_wins = 0;
    double worst_r2 = 1;
    for (const auto& smp : plot.batch_engine()->samples) {
        if (!smp.popt) continue;
        ++fitted;
        shen_wins += smp.model == "Lente Térmica (Shen)";
        worst_r2 = std::min(worst_r2, *smp.r2);
    }
    if (std::getenv("VX_BENCH_BATCH_MODELS"))
        for (const auto& smp : plot.batch_engine()->samples)
            std::fprintf(stderr, "%s %s %.6f\n", smp.label.c_str(), smp.model.value_or("-").c_str(),
                         smp.r2.value_or(NAN));
    // The drawn canvas, for comparing pictures before and after a change to the drawing.
    if (const char* png = std::getenv("VX_BENCH_BATCH_PNG"); png && *png)
        plot.canvas()->grab().save(QString::fromLocal8Bit(png));
    state.counters["samples"] = plot.batch_engine()->n();
    state.counters["fitted"] = fitted;
    state.counters["shen_wins"] = shen_wins;
    state.counters["worst_r2"] = worst_r2;
}
BENCHMARK(BM_BatchFitTable_50x5000_cycles_smart)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's share of the same run: the mean decay and the smart fit of every sample, without
// the window, the table or the drawing.
void BM_BatchFitEngine_50x5000_cycles_smart(benchmark::State& state) {
    vx::ExperimentalEngine exp;
    vx::BatchEngine engine(exp);
    for (const QString& path : recordings()) engine.add_from_file(path.toStdString());
    for (auto _ : state) {
        engine.fit_all("Ajuste Inteligente (IA)", std::nullopt, true);
        benchmark::DoNotOptimize(engine.samples.front().popt);
    }
    int shen_wins = 0;
    for (const auto& smp : engine.samples) shen_wins += smp.model == "Lente Térmica (Shen)";
    state.counters["shen_wins"] = shen_wins;
}
BENCHMARK(BM_BatchFitEngine_50x5000_cycles_smart)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
