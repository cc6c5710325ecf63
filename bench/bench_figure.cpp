// Figure speed: redrawing a figure with one 1,000,000-point line on a 1000 x 700 canvas, and
// exporting it as a 300-dpi PNG with a tight box. bench/peers/figure.py draws the same figure
// with matplotlib (Agg) and prints the ratios.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "figure/figure.h"

namespace {

std::shared_ptr<vx::fig::Figure> million_point_figure() {
    const int n = 1'000'000;
    std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double v = 100.0 * i / (n - 1);
        x[std::size_t(i)] = v;
        y[std::size_t(i)] = std::sin(0.5 * v) + 0.2 * std::sin(173.0 * v) + 0.01 * v;
    }
    auto fig = std::make_shared<vx::fig::Figure>(10, 7, 100);
    auto ax = fig->add_subplot();
    ax->plot(std::move(x), std::move(y), {.linewidth = 1.5, .label = "Dados"});
    ax->set_title("1 000 000 pontos");
    ax->set_xlabel("x");
    ax->set_ylabel("y");
    return fig;
}

void BM_Redraw1M(benchmark::State& state) {
    auto fig = million_point_figure();
    QImage img(1000, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        fig->draw(p, vx::fig::Target::Screen, 1.0);
        p.end();
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_Redraw1M)->Unit(benchmark::kMillisecond);

void BM_SavePng300_1M(benchmark::State& state) {
    auto fig = million_point_figure();
    for (auto _ : state) {
        bool ok = fig->save_png("/tmp/vx_bench_figure.png", 300, true);
        if (!ok) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SavePng300_1M)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
