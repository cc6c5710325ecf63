// The library fits converge wherever MINPACK's Levenberg–Marquardt (scipy's curve_fit) converges
// from the same start, to a sum of squares at least as low: every model on the benchmark's
// 1,000-point series and on its own synthetic case, and series that leave a fitter in a long
// valley (tools/refgen/minpack_cases.py).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "../../bench/fit_series.h"  // the benchmark's series
#include "arrays.h"
#include "core/experimental/search_budget.h"
#include "core/experimental_engine.h"

namespace vx {
namespace {

using E = ExperimentalEngine;
using V = std::vector<double>;

nlohmann::json load(const std::string& file) {
    std::ifstream in(std::string(VX_TEST_DATA) + "/fits/" + file);
    EXPECT_TRUE(in) << "missing tests/data/fits/" << file;
    return in ? nlohmann::json::parse(in) : nlohmann::json::object();
}

double sum_squares(const Model& model, const Array& x, const Array& y, const Array& p) {
    return (model(x, p) - y).square().sum();
}

TEST(FitConvergence, ReachesMinpacksMinimumFromTheSameStart) {
    const nlohmann::json doc = load("minpack_cases.json");
    const nlohmann::json library = load("model_fits.json");
    ASSERT_TRUE(doc.contains("cases") && library.contains("cases"));
    std::map<std::string, std::pair<Array, Array>> library_data;
    std::map<std::string, V> library_start;
    for (const auto& c : library["cases"]) {
        const std::string name = c["name"].get<std::string>();
        library_data[name] = {to_array(c["x"].get<V>()), to_array(c["y"].get<V>())};
        library_start[name] = c["p0"].get<V>();
    }
    Array xb, yb;
    bench::fit_series(1000, xb, yb);

    std::string table =
        "group    case                           MINPACK: ss          evals  jac |  ours: ss    "
        "         evals  steps\n";
    int compared = 0;
    for (const auto& c : doc["cases"]) {
        const std::string group = c["group"].get<std::string>();
        if (group == "nist") continue;  // numeric/nist_test.cpp
        const std::string label = c["case"].get<std::string>();
        const std::string name = c["model"].get<std::string>();
        SCOPED_TRACE(group + " / " + label);
        const std::optional<Model> model = E::_model_for(name);
        ASSERT_TRUE(model) << name;
        Array x, y;
        V p0;
        if (group == "bench1k") {
            x = xb, y = yb;
            p0 = E::_p0_for(name, x, y);
        } else if (group == "library") {
            std::tie(x, y) = library_data.at(name);
            p0 = library_start.at(name);
        } else {
            x = to_array(c["x"].get<V>()), y = to_array(c["y"].get<V>());
            p0 = E::_p0_for(name, x, y);
        }
        const int ier = c["ier"].get<int>();
        const bool minpack_converged = ier >= 1 && ier <= 4 && !c["ss"].is_null();
        search::Trial t;
        std::string failure;
        try {
            t = search::fit_capped(*model, x, y, p0, search::kMaxEvaluations, false);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        const double ours = failure.empty() ? sum_squares(*model, x, y, t.params) : NAN;
        if (minpack_converged) {
            ++compared;
            const double theirs = c["ss"].get<double>();
            EXPECT_TRUE(failure.empty()) << failure;
            // As low as MINPACK's, up to the rounding of a sum of squares.
            EXPECT_LE(ours, theirs * (1 + 1e-9) + 1e-12 * y.square().sum());
        }
        table += fmt::format("{:<8} {:<30} {:<20.12g} {:>5} {:>4} | {:<20.12g} {:>5} {:>5}\n",
                             group, label.substr(0, 30),
                             minpack_converged ? c["ss"].get<double>() : NAN, c.value("nfev", 0),
                             c.value("jacobians", 0), ours, t.evaluations, t.iterations);
    }
    EXPECT_GT(compared, 0);
    std::printf("%s", table.c_str());
}

// On the benchmark's series (a Gaussian on an offset of 0.1) the best model is "Duplo Gaussiano",
// its second peak as wide as the offset: R² 0.99906 against 0.99459 for "Duplo Lorentziano",
// as scipy's curve_fit finds from the same starts. Both searches pick it, with the R² of its
// own fit; it used to run to its evaluation cap and be dropped.
TEST(FitConvergence, SearchesPickTheBestModelOnTheBenchmarkSeries) {
    Array x, y;
    bench::fit_series(1000, x, y);
    const E engine;
    const FitResult named = engine.apply_fit(x, y, "Duplo Gaussiano");
    ASSERT_TRUE(named.has_fit());
    EXPECT_GE(*named.r2, 0.9990647933 - 1e-10);  // scipy's R²
    for (const char* search : {"Automático (Melhor Ajuste)", "Ajuste Inteligente (IA)"}) {
        const FitResult r = engine.apply_fit(x, y, search);
        ASSERT_TRUE(r.has_fit()) << search;
        EXPECT_EQ(*r.name, "Duplo Gaussiano") << search;
        EXPECT_DOUBLE_EQ(*r.r2, *named.r2) << search;
    }
}

}  // namespace
}  // namespace vx
