// Signal routines on long series: the ALS baseline (15 banded solves), Savitzky–Golay
// smoothing, the running-minimum baseline and the FFT autocorrelation.
// bench/peers/signals.py runs the same work with numpy and scipy.
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/experimental_engine.h"
#include "numeric/autocorr.h"
#include "numeric/savgol.h"

#include "bench_tmp.h"

namespace {

using vx::Array;
using vx::ExperimentalEngine;

// A spectrum-like series: curved background, two peaks and deterministic noise. The peer
// script builds the same samples.
void make_series(Eigen::Index n, Array& x, Array& y) {
    // Both ends are included, so the step is 100 / (n - 1): a larger n samples the same range more
    // densely and leaves the peaks where they are.
    x = Array::LinSpaced(n, 0.0, 100.0);
    y.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double t = x[i];
        // At t = 40 the background is 5 + 0.8 + 0.16 = 5.96 and the first peak adds 8, giving
        // about 13.96. The ripple depends only on the index and shifts this by at most 0.1, so
        // every run gets identical data.
        y[i] = 5.0 + 0.02 * t + 1e-4 * t * t + 8.0 * std::exp(-(t - 40.0) * (t - 40.0) / 2.0) +
               3.0 * std::exp(-(t - 70.0) * (t - 70.0) / 8.0) +
               0.1 * std::sin(12.9898 * static_cast<double>(i));
    }
}

void BM_AlsBaseline(benchmark::State& state) {
    Array x, y;
    make_series(state.range(0), x, y);
    Array r;
    for (auto _ : state) {
        r = ExperimentalEngine::_als_baseline(x, y, 1e5, 0.01, 15);
        benchmark::DoNotOptimize(r.data());
    }
    // Placed after the loop to stay out of the timing; r is declared outside the loop so that the
    // last result is still there.
    vx::bench::fingerprint(state, r);
    // Gives the library the n against which it fits the times of the three sizes registered below,
    // under the linear model.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AlsBaseline)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_Savgol(benchmark::State& state) {
    Array x, y;
    make_series(state.range(0), x, y);
    Array r;
    for (auto _ : state) {
        // A window of 11 samples and a cubic polynomial; the window has to be odd and longer than
        // the order.
        r = vx::numeric::savgol_filter(y, 11, 3);
        benchmark::DoNotOptimize(r.data());
    }
    vx::bench::fingerprint(state, r);
}
BENCHMARK(BM_Savgol)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_MinimumBaseline(benchmark::State& state) {
    Array x, y;
    make_series(state.range(0), x, y);
    Array r;
    for (auto _ : state) {
        r = ExperimentalEngine::correct_baseline(x, y, "Mínimo Local");
        benchmark::DoNotOptimize(r.data());
    }
    vx::bench::fingerprint(state, r);
}
BENCHMARK(BM_MinimumBaseline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_Autocorrelation(benchmark::State& state) {
    Array x, y;
    make_series(state.range(0), x, y);
    Array r;
    for (auto _ : state) {
        // Only y is used here; x exists because make_series fills both.
        r = vx::numeric::autocorrelation(y);
        benchmark::DoNotOptimize(r.data());
    }
    vx::bench::fingerprint(state, r);
}
BENCHMARK(BM_Autocorrelation)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
