// The whole intra-file thermal-lens pipeline on a 1,000,000-sample chopper recording: read the
// text file, find the period, average the cycles, locate the switching instant of the mean
// formation edge by fitting its onset, and fit the complete Shen form to that edge.
// bench/peers/tl_pipeline.py does the same steps with numpy, scipy and pandas on the same file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "bench_noise.h"
#include "bench_tmp.h"
#include "core/experimental_engine.h"

namespace {

using vx::bench::Noise;

// 16 cycles of 62.5 ms at 1 µs: the complete Shen transient (m = 32, V = 1.73, θ = 0.1,
// tc = 2 ms) while the excitation is on, an exponential recovery while it is off, 0.3 % noise.
// The recording starts a fifth of a cycle before a switching instant.
std::string recording() {
    const std::string path = vx::bench::tmp_path("tl_pipeline_1M.txt");
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        std::fclose(f);
        return path;
    }
    const int n = 1000000;
    const double dt = 1e-6, period = 0.0625, half = period / 2, tc = 2e-3;
    const vx::Model shen = vx::ExperimentalEngine::make_shen_full(32.0, std::nullopt, 1.73);
    const double p[3] = {1.0, 0.1, tc};
    auto on = [&](double t) {
        vx::Array one(1);
        one[0] = std::max(t, 1e-12);
        return shen(one, p)[0];
    };
    const double y_end = on(half);
    Noise noise{2024};
    std::FILE* f = std::fopen(path.c_str(), "w");
    for (int i = 0; i < n; ++i) {
        const double t = i * dt;
        const double ph = std::fmod(t + 0.8 * period, period);
        const double v = ph < half ? on(ph) : 1.0 - (1.0 - y_end) * std::exp(-(ph - half) / tc);
        std::fprintf(f, "%.6f\t%.7f\n", t, v + 0.003 * noise());
    }
    std::fclose(f);
    return path;
}

// What both pipeline benchmarks print beside their times: the period, θ, tc and the decay's
// length, for the peer to compare.
void report(benchmark::State& state, const vx::CycleAverage& dec,
            const vx::ThermalLensResult& fit) {
    state.counters["period"] = dec.period;
    state.counters["theta"] = fit.params[1];
    state.counters["tc"] = fit.params[2];
    state.counters["points"] = static_cast<double>(dec.t.size());
}

void BM_TlIntraPipeline1M(benchmark::State& state) {
    const std::string path = recording();
    vx::ThermalLensResult fit;
    vx::CycleAverage dec;
    for (auto _ : state) {
        const vx::DataTable table = vx::ExperimentalEngine::read_data_file(path);
        dec = vx::ExperimentalEngine::average_tl_decay(table.column(0), table.column(1));
        fit = vx::ExperimentalEngine::fit_shen_full(dec.t, dec.mean, 32.0, std::nullopt, 1.73);
        benchmark::DoNotOptimize(fit.params.data());
    }
    report(state, dec, fit);
}
BENCHMARK(BM_TlIntraPipeline1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// The recording's columns, read once.
struct Columns {
    vx::Array x, y;
};
const Columns& columns() {
    static const Columns c = [] {
        const vx::DataTable table = vx::ExperimentalEngine::read_data_file(recording());
        return Columns{table.column(0), table.column(1)};
    }();
    return c;
}

// Every step after the read (the period, the cycles, the switching instant, the decay and the
// complete Shen fit) on the columns read once.
void BM_TlIntraAfterRead1M(benchmark::State& state) {
    const vx::Array& x = columns().x;
    const vx::Array& y = columns().y;
    vx::ThermalLensResult fit;
    vx::CycleAverage dec;
    for (auto _ : state) {
        dec = vx::ExperimentalEngine::average_tl_decay(x, y);
        fit = vx::ExperimentalEngine::fit_shen_full(dec.t, dec.mean, 32.0, std::nullopt, 1.73);
        benchmark::DoNotOptimize(fit.params.data());
    }
    report(state, dec, fit);
}
BENCHMARK(BM_TlIntraAfterRead1M)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stages of the pipeline on the columns read once, to see where its time goes: the period
// alone, the period and one pass over the cycles, and the complete fit of the mean decay.
void BM_TlStagePeriod1M(benchmark::State& state) {
    const Columns& c = columns();
    for (auto _ : state) benchmark::DoNotOptimize(vx::ExperimentalEngine::detect_period(c.x, c.y));
}
BENCHMARK(BM_TlStagePeriod1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TlStagePeriodAndCycles1M(benchmark::State& state) {
    const Columns& c = columns();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vx::ExperimentalEngine::average_tl_intra(c.x, c.y, std::nullopt, false).mean.data());
}
BENCHMARK(BM_TlStagePeriodAndCycles1M)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TlStageCompleteFit1M(benchmark::State& state) {
    const Columns& c = columns();
    const vx::CycleAverage dec = vx::ExperimentalEngine::average_tl_decay(c.x, c.y);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            vx::ExperimentalEngine::fit_shen_full(dec.t, dec.mean, 32.0, std::nullopt, 1.73)
                .params.data());
}
BENCHMARK(BM_TlStageCompleteFit1M)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
