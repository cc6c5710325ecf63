// How the window answers while the longest actions run off the interface thread: a timer asks
// for a repaint of the canvas every 10 ms during the action, and the longest wait between two of
// those repaints (max_gap_ms) is reported with the action's own duration. The target: every gap
// under 50 ms, whatever the action's length.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "bench_workspace.h"
#include "ui/canvas/figure_canvas.h"
#include "ui/plot_ui.h"

namespace {

struct Gaps {
    std::vector<double> ms;
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    double p99() const {
        if (ms.empty()) return 0;
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[static_cast<size_t>(0.99 * (s.size() - 1))];
    }
};

// Runs act() with a 10 ms repaint probe alive and returns the gaps between probe repaints.
template <class F>
Gaps probe_while(vx::ui::FigureCanvas* canvas, F&& act) {
    Gaps g;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        canvas->repaint();
        const qint64 now = clock.nsecsElapsed();
        g.ms.push_back((now - last) / 1e6);
        last = now;
    });
    probe.start();
    act();
    probe.stop();
    return g;
}

void report(benchmark::State& state, const Gaps& g, int samples) {
    state.counters["max_gap_ms"] = g.max();
    state.counters["p99_gap_ms"] = g.p99();
    state.counters["repaints"] = samples;
}

// "Ajuste Inteligente (IA)" on the 20,480-sample thermal-lens recording.
void BM_Latency_SmartFit_TL_20480(benchmark::State& state) {
    vx::bench::Workspace ws;
    vx::SidebarUI& s = ws.sidebar();
    ws.dialogs->open_answers().push_back(VX_EXAMPLES "/tl_chopper.txt");
    s.graph().open_file_button()->click();
    s.control<QComboBox>("fit_type")->setEditText("Ajuste Inteligente (IA)");
    QApplication::processEvents();
    Gaps all;
    for (auto _ : state) {
        const Gaps g =
            probe_while(ws.window.current_frame()->canvas(), [&] { s.plot_button()->click(); });
        all.ms.insert(all.ms.end(), g.ms.begin(), g.ms.end());
    }
    report(state, all, static_cast<int>(all.ms.size()));
    if (!ws.dialogs->messages().empty())
        state.SkipWithError(ws.dialogs->messages().front().text.toStdString().c_str());
}
BENCHMARK(BM_Latency_SmartFit_TL_20480)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Raman deconvolution with 8 peaks on the example spectrum.
void BM_Latency_Raman_8_peaks(benchmark::State& state) {
    vx::bench::Workspace ws;
    vx::SidebarUI& s = ws.sidebar();
    ws.dialogs->open_answers().push_back(VX_EXAMPLES "/raman_spectrum.csv");
    s.graph().open_file_button()->click();
    s.control<QComboBox>("raman_n_peaks")
        ->setCurrentIndex(s.control<QComboBox>("raman_n_peaks")->count() - 1);
    QApplication::processEvents();
    Gaps all;
    for (auto _ : state) {
        const Gaps g = probe_while(ws.window.current_frame()->canvas(),
                                   [&] { s.raman().deconvolve_button()->click(); });
        all.ms.insert(all.ms.end(), g.ms.begin(), g.ms.end());
    }
    report(state, all, static_cast<int>(all.ms.size()));
}
BENCHMARK(BM_Latency_Raman_8_peaks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
