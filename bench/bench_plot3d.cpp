// A 400 x 400 surface, a 400 x 400 filled contour with 50 levels and a 40 x 40 stream plot, each
// built from its formula, drawn and exported as a PNG (6.4 x 4.8 in at 100 dpi), as
// bench/peers/plot3d.py does with matplotlib.
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "bench_tmp.h"

#include "figure/axes3d.h"
#include "figure/figure.h"
#include "plot/plot_engine.h"

namespace {

// Built on the first call, which comes from inside a benchmark and so after main has created the
// QGuiApplication. The three benchmarks share this one instance, and the first iteration to use it
// also pays for its construction.
vx::PlotEngine& engine() {
    static vx::PlotEngine e;
    return e;
}

// The path is only borrowed: callers pass c_str() of a temporary string, which lives until the
// call to run ends, so it must not be kept any longer.
template <class Draw>
void run(benchmark::State& state, Draw draw, const char* path) {
    for (auto _ : state) {
        // A fresh figure per iteration puts its construction and destruction inside the timing,
        // and no drawing carries over to the next pass.
        vx::fig::Figure f(6.4, 4.8, 100);
        draw(f);
        bool ok = f.save_png(path, 100, false);
        benchmark::DoNotOptimize(ok);
    }
}

void BM_Surface400(benchmark::State& state) {
    vx::ParameterSet none;
    run(
        state,
        [&](vx::fig::Figure& f) {
            auto ax = f.add_subplot_as<vx::fig::Axes3D>(1, 1, 1);
            engine().plot_surface_3d_advanced(*ax, "sin(sqrt(x**2+y**2))", -5, 5, -5, 5, 400, none,
                                              "viridis", 0.9, 0.85, "Cubo Completo");
        },
        vx::bench::tmp_path("surface.png").c_str());
}

void BM_Contourf400(benchmark::State& state) {
    vx::ParameterSet none;
    run(
        state,
        [&](vx::fig::Figure& f) {
            auto ax = f.add_subplot();
            engine().plot_contourf(*ax, "sin(x)*cos(y)", -5, 5, -5, 5, 400, none, "viridis");
        },
        vx::bench::tmp_path("contourf.png").c_str());
}

void BM_Streamplot40(benchmark::State& state) {
    vx::ParameterSet none;
    run(
        state,
        [&](vx::fig::Figure& f) {
            auto ax = f.add_subplot();
            engine().plot_streamplot(*ax, "y", "-x - 0.3*y", -3, 3, -3, 3, 40, none);
        },
        vx::bench::tmp_path("stream.png").c_str());
}

BENCHMARK(BM_Surface400)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Contourf400)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Streamplot40)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before the QGuiApplication, whose constructor picks the platform plugin;
    // offscreen lets the program run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Takes argc by reference and removes the options Qt recognises, so the benchmark library then
    // parses what is left.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
