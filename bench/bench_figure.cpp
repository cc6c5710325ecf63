// Figure speed: redrawing a figure with one 1,000,000-point line on a 1000 x 700 canvas,
// exporting it as a 300-dpi PNG with a tight box, and the redraw of one noisy line against its
// number of points (1k to 1e7: what a pan, zoom or drag repaints). bench/peers/figure.py draws
// the same figures with matplotlib (Agg) and prints the ratios.
// And the overlay of a batch of 50 thermal-lens samples (their mean decays of 250 points and
// their fits of 1,500), the lines alone: the share of the batch figure the line painter has.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "figure/figure.h"

#include "bench_tmp.h"

namespace {

// A 10 x 7 in figure at 100 dpi with one line of the given points.
std::shared_ptr<vx::fig::Figure> figure_of(std::vector<double> x, std::vector<double> y,
                                           const char* title) {
    auto fig = std::make_shared<vx::fig::Figure>(10, 7, 100);
    auto ax = fig->add_subplot();
    ax->plot(std::move(x), std::move(y), {.linewidth = 1.5, .label = "Dados"});
    ax->set_title(title);
    ax->set_xlabel("x");
    ax->set_ylabel("y");
    return fig;
}

std::shared_ptr<vx::fig::Figure> million_point_figure() {
    const int n = 1'000'000;
    std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        double v = 100.0 * i / (n - 1);
        x[std::size_t(i)] = v;
        y[std::size_t(i)] = std::sin(0.5 * v) + 0.2 * std::sin(173.0 * v) + 0.01 * v;
    }
    return figure_of(std::move(x), std::move(y), "1 000 000 pontos");
}

// Each iteration redraws the figure on a 1000 x 700 canvas; the last picture comes back.
QImage redraw(benchmark::State& state, vx::fig::Figure& fig) {
    QImage img(1000, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        fig.draw(p, vx::fig::Target::Screen, 1.0);
        p.end();
        benchmark::DoNotOptimize(img.bits());
    }
    return img;
}

void BM_Redraw1M(benchmark::State& state) {
    auto fig = million_point_figure();
    redraw(state, *fig);
}
BENCHMARK(BM_Redraw1M)->Unit(benchmark::kMillisecond);

void BM_SavePng300_1M(benchmark::State& state) {
    auto fig = million_point_figure();
    for (auto _ : state) {
        bool ok =
            fig->save_png(QString::fromStdString(vx::bench::tmp_path("figure.png")), 300, true);
        if (!ok) state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SavePng300_1M)->Unit(benchmark::kMillisecond);

// A noisy series over a slow wave: the noise is a sum of four uniforms from a 64-bit LCG, which
// the peer script reproduces exactly.
std::shared_ptr<vx::fig::Figure> noisy_figure(int n) {
    std::vector<double> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    std::uint64_t state = 20261222;
    auto uniform = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1.0p-53;
    };
    for (int i = 0; i < n; ++i) {
        const double v = 10.0 * i / (n - 1);
        const double noise = uniform() + uniform() + uniform() + uniform() - 2.0;
        x[std::size_t(i)] = v;
        y[std::size_t(i)] = std::sin(v) + 0.3 * noise;
    }
    return figure_of(std::move(x), std::move(y), "Sinal ruidoso");
}

void BM_RedrawNoisy(benchmark::State& state) {
    auto fig = noisy_figure(static_cast<int>(state.range(0)));
    redraw(state, *fig);
    // For the peer's check: the limits the axes chose for the data.
    const auto ax = fig->axes().front();
    state.counters["xlo"] = ax->get_xlim().lo;
    state.counters["xhi"] = ax->get_xlim().hi;
    state.counters["ylo"] = ax->get_ylim().lo;
    state.counters["yhi"] = ax->get_ylim().hi;
}
BENCHMARK(BM_RedrawNoisy)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(12000)
    ->Arg(13000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Arg(10000000)
    ->Unit(benchmark::kMillisecond);

// Fifty Shen decays of 250 points, translucent and 2.6 pt wide, each under its 1,500-point fit
// (1.7 pt), as the batch overlay draws them.
void BM_RedrawOverlay50(benchmark::State& state) {
    auto fig = std::make_shared<vx::fig::Figure>(10, 7, 100);
    auto ax = fig->add_subplot();
    const char* palette[] = {"#f1c40f", "#e91e63", "#1abc9c", "#2ecc71", "#7f8c8d",
                             "#3498db", "#9b59b6", "#e67e22", "#16a085", "#2980b9"};
    const auto shen = [](double t, double theta) {
        const double u = 1.0 - theta / (1.0 + 2.0 * 4e-3 / std::max(t, 1e-9));
        return u * u;
    };
    for (int k = 0; k < 50; ++k) {
        const double theta = 0.05 + 0.005 * k;
        std::vector<double> x(250), y(250), xs(1500), ys(1500);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = 1e-4 * double(i);
            y[i] = shen(x[i], theta) + 0.002 * std::sin(37.0 * double(i + 3 * k));
        }
        for (std::size_t i = 0; i < xs.size(); ++i) {
            xs[i] = x.back() * double(i) / double(xs.size() - 1);
            ys[i] = shen(xs[i], theta);
        }
        ax->plot(std::move(x), std::move(y),
                 {.color = palette[k % 10], .linewidth = 2.6, .alpha = 0.9, .zorder = 3});
        ax->plot(std::move(xs), std::move(ys), {.color = "#e74c3c", .linewidth = 1.7, .zorder = 6});
    }
    const QImage img = redraw(state, *fig);
    if (const char* png = std::getenv("VX_BENCH_OVERLAY_PNG"); png && *png)
        img.save(QString::fromLocal8Bit(png));
}
BENCHMARK(BM_RedrawOverlay50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
