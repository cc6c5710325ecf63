// Thermal-lens work: the robust multi-start fit of "Lente Térmica + Offset" on a noisy
// 2,000-point transient (R² stays below the early stop, so all 75 starts run) and the cycle
// average of a 1,000,000-sample chopper recording (the Raman deconvolution is bench_raman.cpp).
// bench/peers/thermal.py runs the same work with numpy and scipy on bit-identical data and prints
// the ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "bench_noise.h"
#include "core/experimental_engine.h"

namespace {

using vx::bench::Noise;

double shen(double t, double Ip, double th, double tc) {
    const double u = 1.0 - th / (1.0 + 2.0 * tc / t);
    return Ip * u * u;
}

void transient(vx::Array& x, vx::Array& y) {
    const int n = 2000;
    x.resize(n);
    y.resize(n);
    Noise noise{424242};
    for (int i = 0; i < n; ++i) {
        x[i] = 1e-4 + (0.05 - 1e-4) * i / (n - 1);
        y[i] = shen(x[i], 2.0, 0.3, 2e-3) + 0.1 + 0.05 * noise();
    }
}

// 16 chopper cycles of 62,500 samples: the Shen transient while the excitation is on, an
// exponential recovery while it is off, and noise.
void chopper(vx::Array& x, vx::Array& y) {
    const int n = 1000000;
    const double dt = 1e-6, period = 0.0625, half = period / 2, tc = 2e-3;
    x.resize(n);
    y.resize(n);
    Noise noise{99};
    const double y_end = shen(half, 1.0, 0.2, tc);
    for (int i = 0; i < n; ++i) {
        x[i] = i * dt;
        const double ph = std::fmod(x[i], period);
        const double v = ph < half ? shen(std::max(ph, 1e-9), 1.0, 0.2, tc)
                                   : 1.0 - (1.0 - y_end) * std::exp(-(ph - half) / (5 * tc));
        y[i] = v + 0.01 * noise();
    }
}

void BM_RobustOffset2k(benchmark::State& state) {
    vx::Array x, y;
    transient(x, y);
    vx::ThermalLensResult last;
    for (auto _ : state) {
        last = vx::ExperimentalEngine::fit_thermal_lens_robust(x, y);
        benchmark::DoNotOptimize(last.params.data());
    }
    state.counters["r2"] = last.r2;
}
BENCHMARK(BM_RobustOffset2k)->Unit(benchmark::kMillisecond);

void BM_IntraAverage1M(benchmark::State& state) {
    vx::Array x, y;
    chopper(x, y);
    vx::CycleAverage last;
    for (auto _ : state) {
        last = vx::ExperimentalEngine::average_tl_intra(x, y);
        benchmark::DoNotOptimize(last.mean.data());
    }
    state.counters["period"] = last.period;
    state.counters["cycles"] = last.n_cycles;
}
BENCHMARK(BM_IntraAverage1M)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
