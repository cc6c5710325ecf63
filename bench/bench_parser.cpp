// Formula evaluation over a 400 × 400 grid, the finest mesh of the function panels.
#include <benchmark/benchmark.h>

#include "bench_tmp.h"
#include "core/parser_engine.h"

namespace {

struct Mesh {
    vx::Grid x, y;
    explicit Mesh(int n) : x(n, n), y(n, n) {
        const vx::Array t = vx::Array::LinSpaced(n, -10.0, 10.0);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                x(r, c) = t[c];
                y(r, c) = t[r];
            }
    }
};

void evaluate_2d(benchmark::State& state, const char* formula) {
    const vx::ParserEngine engine;
    const Mesh mesh(static_cast<int>(state.range(0)));
    const vx::Function2D f = engine.build_2d_function(formula);
    for (auto _ : state) {
        vx::Value v = engine.safe_evaluate_2d(f, mesh.x, mesh.y);
        benchmark::DoNotOptimize(v.re().data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
    // For the peer's check (column-major order).
    vx::bench::fingerprint(state, engine.safe_evaluate_2d(f, mesh.x, mesh.y).re().reshaped());
}

void BM_SinRadius(benchmark::State& state) {
    evaluate_2d(state, "sin(sqrt(x**2+y**2))");
}
void BM_GaussCosLegendre(benchmark::State& state) {
    evaluate_2d(state, "exp(-(x**2+y**2)/8)*cos(3*x)*legendre(2, y/10)");
}
// A deferred parameter and a reduction on the way, as typed in a panel's parameter field.
void BM_DeferredParameter(benchmark::State& state) {
    const vx::ParserEngine engine;
    const Mesh mesh(static_cast<int>(state.range(0)));
    const vx::Function2D f =
        engine.build_2d_function("A*exp(-r**2/(2*s**2))/np.max(r)",
                                 engine.parse_parameters("A=2, s=3\nr=np.sqrt(x**2+y**2)"));
    for (auto _ : state) {
        vx::Value v = engine.safe_evaluate_2d(f, mesh.x, mesh.y);
        benchmark::DoNotOptimize(v.re().data());
    }
    // For the peer's check (column-major order).
    vx::bench::fingerprint(state, engine.safe_evaluate_2d(f, mesh.x, mesh.y).re().reshaped());
}

}  // namespace

BENCHMARK(BM_SinRadius)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussCosLegendre)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeferredParameter)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
