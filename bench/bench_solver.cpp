// Least-squares solvers on a 4-parameter Gaussian over 10,000 noisy points (exact Jacobian
// through dual numbers), unbounded Levenberg–Marquardt and bounded trust-region reflective; and
// the tall, narrow problem of a Raman spectrum (three Lorentzian bands on a straight line, 11
// parameters over 1,200 points, bounded, the Jacobian given by blocks of rows) with both
// solvers. bench/peers/solver.py runs the same fits with scipy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bench_noise.h"

#include "numeric/curve_fit.h"
#include "numeric/least_squares.h"
#include "numeric/row_reduction.h"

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

// Three Lorentzians A·g²/((x − x0)² + g²) on b0 + b1·(x − 800), 1,200 points from 200 to 1400
// with noise of σ = 4 (the LCG of bench_noise.h, seed 1221).
struct Bands {
    static constexpr int kParams = 11;
    vx::Array x, y;
    Bands() {
        x = vx::Array::LinSpaced(1200, 200.0, 1400.0);
        y.resize(x.size());
        const double truth[kParams] = {900, 420, 7, 500, 760, 11, 700, 1010, 5, 112, 0.04};
        vx::bench::Noise noise{1221};
        std::vector<double> r(1200), J(1200 * kParams);
        y.setZero();
        rows(truth, 0, 1200, r.data(), J.data(), 1200);
        for (Eigen::Index i = 0; i < x.size(); ++i) y[i] = r[size_t(i)] + 4.0 * noise();
    }
    // Rows [start, start + count) of r = model − y (y taken as zero while it is being made)
    // and of J (column-major, leading dimension ldj).
    void rows(const double* p, Eigen::Index start, Eigen::Index count, double* r, double* J,
              Eigen::Index ldj) const {
        for (Eigen::Index i = 0; i < count; ++i) {
            const double xi = x[start + i];
            double v = p[9] + p[10] * (xi - 800.0);
            for (int k = 0; k < 3; ++k) {
                const double A = p[3 * k], d = xi - p[3 * k + 1], g = p[3 * k + 2];
                const double inv = 1.0 / (d * d + g * g);
                const double shape = g * g * inv;
                v += A * shape;
                J[i + (3 * k) * ldj] = shape;
                J[i + (3 * k + 1) * ldj] = 2.0 * A * shape * d * inv;
                J[i + (3 * k + 2) * ldj] = 2.0 * A * shape * d * d * inv / g;
            }
            J[i + 9 * ldj] = 1.0;
            J[i + 10 * ldj] = xi - 800.0;
            r[i] = v - y[start + i];
        }
    }
    Problem problem() const {
        Problem pb;
        pb.n_params = kParams;
        pb.n_residuals = static_cast<int>(x.size());
        pb.residuals = [this](const double* p, double* r) {
            for (Eigen::Index i = 0; i < x.size(); ++i) {
                const double xi = x[i];
                double v = p[9] + p[10] * (xi - 800.0);
                for (int k = 0; k < 3; ++k) {
                    const double d = xi - p[3 * k + 1], g = p[3 * k + 2];
                    v += p[3 * k] * g * g / (d * d + g * g);
                }
                r[i] = v - y[i];
            }
        };
        pb.jacobian = [this](const double* p, double* r, Eigen::MatrixXd& J) {
            rows(p, 0, x.size(), r, J.data(), J.rows());
        };
        pb.jacobian_rows = [this](const double* p, Eigen::Index start, Eigen::Index count,
                                  double* r, double* J,
                                  Eigen::Index ldj) { rows(p, start, count, r, J, ldj); };
        return pb;
    }
};

// The start the peer takes too: every band a little off.
const double kBandStart[Bands::kParams] = {800, 425, 9, 450, 755, 9, 650, 1013, 6, 100, 0.0};

// Arg 0: trust-region reflective in the box of bench/peers/cli.py; arg 1: Levenberg–Marquardt.
// Counters: evaluations of r and of J, iterations, and the time per iteration.
void BM_Bands(benchmark::State& state) {
    const Bands bands;
    const Problem pb = bands.problem();
    Options o;
    if (state.range(0) == 0) {
        o.method = Method::TrustRegionReflective;
        const double inf = std::numeric_limits<double>::infinity();
        o.lower = {0, 200, 1e-6, 0, 200, 1e-6, 0, 200, 1e-6, -inf, -inf};
        o.upper = {inf, 1400, 1200, inf, 1400, 1200, inf, 1400, 1200, inf, inf};
    }
    const Eigen::VectorXd p0 = Eigen::Map<const Eigen::VectorXd>(kBandStart, Bands::kParams);
    Summary s;
    for (auto _ : state) {
        s = least_squares(pb, p0, o);
        if (s.status != Status::Converged) state.SkipWithError("did not converge");
        benchmark::DoNotOptimize(s.params.data());
    }
    state.counters["nfev"] = s.evaluations;
    state.counters["njev"] = s.jacobian_evaluations;
    state.counters["iterations"] = s.iterations;
    state.counters["per_iteration"] = benchmark::Counter(
        std::max(s.iterations, 1),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["cost"] = s.cost;
    for (int j = 0; j < 3; ++j) state.counters["x0_" + std::to_string(j)] = s.params[3 * j + 1];
    state.SetLabel(state.range(0) == 0 ? "trust-region reflective" : "Levenberg-Marquardt");
}
BENCHMARK(BM_Bands)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What one iteration pays for the model and for the solver's reduction of its rows: the rows
// alone into a buffer, and the rows reduced to the triangle (the Gram pass, or reflections).
void BM_BandsRows(benchmark::State& state) {
    const Bands bands;
    const Problem pb = bands.problem();
    const bool reduce = state.range(0) != 0;
    Eigen::MatrixXd J(1200, Bands::kParams), R;
    Eigen::VectorXd r(1200), qtr;
    for (auto _ : state) {
        // Arg 2 keeps to reflections, as a nearly dependent J would and as the covariance does.
        bool householder = state.range(0) == 2;
        if (reduce)
            benchmark::DoNotOptimize(detail::_factor_rows(pb, kBandStart, R, qtr, householder));
        else
            pb.jacobian(kBandStart, r.data(), J);
        benchmark::DoNotOptimize(J.data());
    }
    const char* labels[] = {"rows alone", "rows reduced through the Gram matrix",
                            "rows reduced by reflections"};
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_BandsRows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
