// Least-squares solvers on a 4-parameter Gaussian over 10,000 noisy points (exact Jacobian
// through dual numbers), unbounded Levenberg–Marquardt and bounded trust-region reflective.
// bench/peers/solver.py runs the same fits with scipy.
#include <benchmark/benchmark.h>

#include <cmath>

#include "numeric/curve_fit.h"
#include "numeric/least_squares.h"

namespace {

using namespace vx::numeric;

struct Gaussian {
    template <class T>
    T operator()(double x, const T* p) const {
        using namespace math;
        const T z = (x - p[1]) / p[2];
        return p[0] * exp(-0.5 * z * z) + p[3];
    }
};

// The peer script builds the same samples.
Problem gaussian_problem(int m) {
    vx::Array x = vx::Array::LinSpaced(m, -10.0, 10.0);
    vx::Array y(m);
    const double truth[4] = {3.0, 1.2, 1.7, 0.4};
    for (int i = 0; i < m; ++i) y[i] = Gaussian{}(x[i], truth) + 0.05 * std::sin(12.9898 * i);
    return make_curve_problem(x, y, 4, Gaussian{});
}

const Eigen::Vector4d kStart(2.0, 0.5, 2.5, 0.0);

// The fitted parameters, for the peer's check.
void record(benchmark::State& state, const Eigen::VectorXd& p) {
    state.counters["a"] = p[0];
    state.counters["mu"] = p[1];
    state.counters["sigma"] = p[2];
    state.counters["c"] = p[3];
}

void BM_GaussianLM(benchmark::State& state) {
    const Problem p = gaussian_problem(static_cast<int>(state.range(0)));
    Options o;
    o.max_evaluations = 30000;
    int evaluations = 0;
    for (auto _ : state) {
        const Summary s = least_squares(p, kStart, o);
        if (s.status != Status::Converged) state.SkipWithError("did not converge");
        evaluations = s.evaluations + s.jacobian_evaluations;
        benchmark::DoNotOptimize(s.params.data());
    }
    state.counters["evaluations"] = evaluations;
    const Summary s = least_squares(p, kStart, o);
    record(state, s.params);
}
BENCHMARK(BM_GaussianLM)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_GaussianTRF(benchmark::State& state) {
    const Problem p = gaussian_problem(static_cast<int>(state.range(0)));
    Options o;
    o.method = Method::TrustRegionReflective;
    o.lower = {0.0, -10.0, 1e-3, -5.0};
    o.upper = {10.0, 10.0, 10.0, 5.0};
    o.max_evaluations = 20000;
    int evaluations = 0;
    for (auto _ : state) {
        const Summary s = least_squares(p, kStart, o);
        if (s.status != Status::Converged) state.SkipWithError("did not converge");
        evaluations = s.evaluations + s.jacobian_evaluations;
        benchmark::DoNotOptimize(s.params.data());
    }
    state.counters["evaluations"] = evaluations;
    const Summary s = least_squares(p, kStart, o);
    record(state, s.params);
}
BENCHMARK(BM_GaussianTRF)->Arg(10000)->Unit(benchmark::kMillisecond);

// One value-and-Jacobian pass alone: the cost the solvers pay per iteration for the model.
void BM_GaussianJacobian(benchmark::State& state) {
    const Problem p = gaussian_problem(static_cast<int>(state.range(0)));
    Eigen::VectorXd r(p.n_residuals);
    Eigen::MatrixXd J(p.n_residuals, 4);
    for (auto _ : state) {
        p.jacobian(kStart.data(), r.data(), J);
        benchmark::DoNotOptimize(J.data());
    }
}
BENCHMARK(BM_GaussianJacobian)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
