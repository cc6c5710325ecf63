// Library fits: a named "Gaussiano" fit on 10,000 noisy points and the exhaustive
// "Automático (Melhor Ajuste)" search on 1,000 points. bench/peers/fit.py runs the same work
// with scipy.optimize.curve_fit on bit-identical data and prints the ratios. Both searches,
// "Automático" and "Ajuste Inteligente (IA)", also run on the 20,480-sample thermal-lens
// recording of the examples (goals: under 0.5 s and under 1 s).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "core/experimental_engine.h"
#include "fit_series.h"
#include "numeric/least_squares.h"

namespace {

using vx::bench::fit_series;

void BM_GaussianFit10k(benchmark::State& state) {
    vx::Array x, y;
    fit_series(10000, x, y);
    const vx::ExperimentalEngine engine;
    double r2 = 0;
    for (auto _ : state) {
        const vx::FitResult r = engine.apply_fit(x, y, "Gaussiano");
        if (!r.has_fit()) state.SkipWithError("fit failed");
        r2 = r.r2.value_or(0);
        benchmark::DoNotOptimize(r2);
    }
    state.counters["r2"] = r2;
}
BENCHMARK(BM_GaussianFit10k)->Unit(benchmark::kMillisecond);

// The Gaussian's kernels alone, on the same 10,000 samples at the start estimates: the
// residuals, and the residuals with the Jacobian (what one iteration of the fit evaluates).
void BM_GaussianKernels10k(benchmark::State& state) {
    vx::Array x, y;
    fit_series(10000, x, y);
    const std::optional<vx::Model> model = vx::ExperimentalEngine::_model_for("Gaussiano");
    const std::vector<double> p = vx::ExperimentalEngine::_p0_for("Gaussiano", x, y);
    const bool with_jacobian = state.range(0) != 0;
    std::vector<double> f(10000), J(3 * 10000);
    for (auto _ : state) {
        if (with_jacobian)
            model->jacobian(x.data(), x.size(), p.data(), f.data(), J.data(), x.size(), y.data());
        else
            model->evaluate(x.data(), x.size(), p.data(), f.data(), y.data());
        benchmark::DoNotOptimize(f.data());
        benchmark::DoNotOptimize(J.data());
    }
    state.SetLabel(with_jacobian ? "residuals and Jacobian" : "residuals");
}
BENCHMARK(BM_GaussianKernels10k)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The label is the winner.
void BM_AutomaticFit1k(benchmark::State& state) {
    vx::Array x, y;
    fit_series(1000, x, y);
    const vx::ExperimentalEngine engine;
    double r2 = 0;
    std::string winner;
    for (auto _ : state) {
        const vx::FitResult r = engine.apply_fit(x, y, "Automático (Melhor Ajuste)");
        if (!r.has_fit()) state.SkipWithError("search failed");
        r2 = r.r2.value_or(0);
        winner = r.name.value_or("");
        benchmark::DoNotOptimize(r2);
    }
    state.counters["r2"] = r2;
    state.SetLabel(winner);
}
BENCHMARK(BM_AutomaticFit1k)->Unit(benchmark::kMillisecond);

// Every model of the search on the same 1,000 points, fitted as the library fits are
// (Levenberg–Marquardt, exact Jacobian by rows charged its parameter count, the program's
// tolerances and refinement cap) from the program's start: counters "<model> evaluations" and
// "<model> R²", which bench/peers/fit.py sets beside curve_fit's on the same start.
void BM_AutomaticModelEvaluations(benchmark::State& state) {
    vx::Array x, y;
    fit_series(1000, x, y);
    const std::vector<vx::Model> models = vx::ExperimentalEngine::_all_models();
    for (auto _ : state) {
        for (const vx::Model& model : models) {
            const int k = model.n_params();
            namespace nm = vx::numeric;
            nm::Problem pb;
            pb.n_params = k;
            pb.n_residuals = static_cast<int>(x.size());
            pb.residuals = [&](const double* p, double* r) {
                model.evaluate(x.data(), x.size(), p, r, y.data());
            };
            pb.jacobian_rows = [&](const double* p, Eigen::Index start, Eigen::Index count,
                                   double* r, double* J, Eigen::Index ldj) {
                model.jacobian(x.data() + start, count, p, r, J, ldj, y.data() + start);
            };
            pb.jacobian = [&](const double* p, double* r, Eigen::MatrixXd& J) {
                model.jacobian(x.data(), x.size(), p, r, J.data(), J.rows(), y.data());
            };
            nm::Options o;
            o.max_evaluations = 30000;
            o.jacobian_cost = k;
            o.ftol = o.xtol = o.gtol = nm::result_tolerance(pb.n_residuals);
            o.refine_steps = nm::kResultRefineSteps;
            const std::vector<double> p0 = vx::ExperimentalEngine::_p0_for(model.name(), x, y);
            const nm::Summary s =
                nm::least_squares(pb, Eigen::Map<const Eigen::VectorXd>(p0.data(), k), o);
            state.counters[model.name() + " evaluations"] = s.evaluations;
            double r2 = 0;
            if (s.params.allFinite()) {
                vx::Array f(x.size());
                model.evaluate(x.data(), x.size(), s.params.data(), f.data());
                r2 = vx::ExperimentalEngine::_r2(y, f);
            }
            state.counters[model.name() + " R²"] = r2;
        }
    }
}
BENCHMARK(BM_AutomaticModelEvaluations)->Unit(benchmark::kMillisecond)->Iterations(1);

// The searches on a real recording, as the window runs them on its columns: arg 0
// "Automático (Melhor Ajuste)", arg 1 "Ajuste Inteligente (IA)". The label is the winner.
void BM_SearchOnRecording20480(benchmark::State& state) {
    const char* search = state.range(0) ? "Ajuste Inteligente (IA)" : "Automático (Melhor Ajuste)";
    vx::ExperimentalEngine engine;
    const std::vector<std::string> names = engine.load_file(VX_EXAMPLES "/tl_chopper.txt");
    const auto [x, y] = engine.get_data_xy(names.at(0), names.at(1));
    double r2 = 0;
    std::string winner;
    for (auto _ : state) {
        const vx::FitResult r = engine.apply_fit(x, y, search);
        if (!r.has_fit()) state.SkipWithError("search failed");
        r2 = r.r2.value_or(0);
        winner = r.name.value_or("");
        benchmark::DoNotOptimize(r2);
    }
    state.counters["r2"] = r2;
    state.counters["points"] = static_cast<double>(x.size());
    state.SetLabel(winner);
}
BENCHMARK(BM_SearchOnRecording20480)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
