// The NIST StRD nonlinear regression problems: certified parameters reached from both NIST
// starts, and bounded variants compared with scipy's trust-region reflective solver.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/curve_fit.h"
#include "numeric/least_squares.h"

namespace vx::numeric {
namespace {

namespace fs = std::filesystem;

// The settings of tools/refgen/nist_scipy.py.
constexpr double kTol = 1e-15;
constexpr int kMaxEvaluations = 100000;

double _number(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '+')) s.remove_prefix(1);
    double v = std::nan("");
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::vector<std::string> _split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(cur);
            cur.clear();
        } else if (c != '\r') {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

std::vector<std::string> _words(const std::string& s) {
    std::istringstream in(s);  // only splits on blanks; numbers go through from_chars
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

struct NistData {
    std::vector<double> start1, start2, certified, certified_sd;
    std::vector<std::vector<double>> rows;  // y, x (, x2)
};

// NIST's .dat layout: "bK = start1 start2 certified sd" lines and the data block whose line
// range the header states as "Data (lines A to B)".
NistData _load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string ln; std::getline(in, ln);) {
        if (!ln.empty() && ln.back() == '\r') ln.pop_back();
        lines.push_back(ln);
    }
    NistData d;
    int first = 0, last = -1;
    for (const std::string& ln : lines) {
        const auto w = _words(ln);
        if (w.size() >= 5 && w[0].size() >= 2 && w[0][0] == 'b' && w[1] == "=") {
            d.start1.push_back(_number(w[2]));
            d.start2.push_back(_number(w[3]));
            d.certified.push_back(_number(w[4]));
            d.certified_sd.push_back(w.size() >= 6 ? _number(w[5]) : std::nan(""));
        }
        const auto at = ln.find("(lines");
        if (ln.find("Data") != std::string::npos && at != std::string::npos) {
            const auto r = _words(ln.substr(at + 6));
            first = static_cast<int>(_number(r[0]));
            last = static_cast<int>(_number(r[2]));
        }
    }
    for (int i = first; i <= last && i - 1 < static_cast<int>(lines.size()); ++i) {
        std::vector<double> row;
        for (const auto& w : _words(lines[i - 1])) row.push_back(_number(w));
        d.rows.push_back(row);
    }
    return d;
}

vx::Array _column(const NistData& d, int c) {
    vx::Array a(d.rows.size());
    for (size_t i = 0; i < d.rows.size(); ++i) a[i] = d.rows[i][c];
    return a;
}

// Each problem's model, written once for values and dual numbers.
using namespace math;
const auto kMisra1a = [](double x, const auto* b) { return b[0] * (1.0 - exp(-b[1] * x)); };
const auto kChwirut = [](double x, const auto* b) { return exp(-b[0] * x) / (b[1] + b[2] * x); };
const auto kLanczos = [](double x, const auto* b) {
    return b[0] * exp(-b[1] * x) + b[2] * exp(-b[3] * x) + b[4] * exp(-b[5] * x);
};
const auto kGauss = [](double x, const auto* b) {
    const auto u = (x - b[3]) / b[4];
    const auto v = (x - b[6]) / b[7];
    return b[0] * exp(-b[1] * x) + b[2] * exp(-(u * u)) + b[5] * exp(-(v * v));
};
const auto kDanWood = [](double x, const auto* b) { return b[0] * pow(x, b[1]); };
const auto kMisra1b = [](double x, const auto* b) {
    return b[0] * (1.0 - pow(1.0 + b[1] * x / 2.0, -2.0));
};
const auto kKirby2 = [](double x, const auto* b) {
    return (b[0] + b[1] * x + b[2] * x * x) / (1.0 + b[3] * x + b[4] * x * x);
};
const auto kHahn1 = [](double x, const auto* b) {
    return (b[0] + b[1] * x + b[2] * x * x + b[3] * x * x * x) /
           (1.0 + b[4] * x + b[5] * x * x + b[6] * x * x * x);
};
const auto kMGH17 = [](double x, const auto* b) {
    return b[0] + b[1] * exp(-x * b[3]) + b[2] * exp(-x * b[4]);
};
const auto kMisra1c = [](double x, const auto* b) {
    return b[0] * (1.0 - pow(1.0 + 2.0 * b[1] * x, -0.5));
};
const auto kMisra1d = [](double x, const auto* b) {
    return b[0] * b[1] * x * pow(1.0 + b[1] * x, -1.0);
};

Problem _problem(const std::string& name, const NistData& d) {
    const int n = static_cast<int>(d.certified.size());
    const vx::Array y = _column(d, 0), x = _column(d, 1);
    if (name == "Misra1a") return make_curve_problem(x, y, n, kMisra1a);
    if (name == "Chwirut1" || name == "Chwirut2") return make_curve_problem(x, y, n, kChwirut);
    if (name == "Lanczos1" || name == "Lanczos3") return make_curve_problem(x, y, n, kLanczos);
    if (name == "Gauss1" || name == "Gauss2") return make_curve_problem(x, y, n, kGauss);
    if (name == "DanWood") return make_curve_problem(x, y, n, kDanWood);
    if (name == "Misra1b") return make_curve_problem(x, y, n, kMisra1b);
    if (name == "Kirby2") return make_curve_problem(x, y, n, kKirby2);
    if (name == "Hahn1") return make_curve_problem(x, y, n, kHahn1);
    if (name == "MGH17") return make_curve_problem(x, y, n, kMGH17);
    if (name == "Misra1c") return make_curve_problem(x, y, n, kMisra1c);
    if (name == "Misra1d") return make_curve_problem(x, y, n, kMisra1d);
    if (name == "Nelson") {
        // log y = b1 − b2·x1·exp(−b3·x2): two predictors, so the "x" passed is the row index.
        const vx::Array x2 = _column(d, 2);
        const vx::Array index = vx::Array::LinSpaced(y.size(), 0, y.size() - 1);
        return make_curve_problem(index, y.log(), n, [x, x2](double i, const auto* b) {
            const auto k = static_cast<Eigen::Index>(i);
            return b[0] - b[1] * x[k] * exp(-b[2] * x2[k]);
        });
    }
    ADD_FAILURE() << "no model for " << name;
    return {};
}

// Log relative error of the worst parameter, capped at the 11 digits NIST certifies.
double _digits(const Eigen::VectorXd& p, const std::vector<double>& certified) {
    double worst = 11.0;
    for (size_t j = 0; j < certified.size(); ++j) {
        if (!std::isfinite(p[j])) return 0.0;
        const double err = std::abs(p[j] - certified[j]);
        const double d = err == 0.0 ? 11.0 : -std::log10(err / std::abs(certified[j]));
        worst = std::min(worst, std::max(0.0, d));
    }
    return worst;
}

fs::path _nist_dir() {
    return fs::path(VX_SHARED_DATA) / "nist";
}

Eigen::VectorXd _vec(const std::vector<double>& v) {
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Digits that our Levenberg–Marquardt reaches from (start 1, start 2) with the settings above,
// rounded down with a margin of 0.3 and capped at 8: beyond that the solution moves with
// rounding-level changes of the arithmetic (the certified values are quoted to 11 digits, but
// the data fix the optimum only to about cond(J)·eps), so higher floors would fail on another
// compiler, not on a worse solver. The digits measured are printed with scipy's.
struct LmCase {
    const char* name;
    double digits1, digits2;
};
const LmCase kLmCases[] = {
    {"Misra1a", 8, 8},  {"Chwirut2", 8, 8}, {"Chwirut1", 8, 8}, {"Lanczos3", 6, 6},
    {"Gauss1", 8, 8},   {"Gauss2", 8, 8},   {"DanWood", 8, 8},  {"Misra1b", 8, 8},
    {"Kirby2", 8, 7},   {"Hahn1", 7, 7},    {"Nelson", 7, 8},   {"MGH17", 8, 7},
    {"Lanczos1", 8, 8}, {"Misra1c", 7, 8},  {"Misra1d", 8, 8},
};

struct ScipyDigits {
    double lm = 0, trf = 0;
};

std::map<std::string, ScipyDigits> _scipy_digits() {
    std::map<std::string, ScipyDigits> out;
    std::ifstream in(fs::path(VX_TEST_DATA) / "nist_scipy_digits.csv");
    std::string ln;
    std::getline(in, ln);
    while (std::getline(in, ln)) {
        const auto f = _split(ln, ',');
        if (f.size() >= 6) out[f[0] + "/" + f[1]] = {_number(f[2]), _number(f[5])};
    }
    return out;
}

// Both solvers, unbounded, from both NIST starts: at least 6 digits wherever scipy's solver of
// the same kind gets them, and for Levenberg–Marquardt at least the digits stated above.
TEST(Nist, CertifiedValuesFromBothStarts) {
    if (!fs::exists(_nist_dir())) GTEST_SKIP() << "no NIST data at " << _nist_dir();
    const auto scipy = _scipy_digits();
    ASSERT_FALSE(scipy.empty()) << "missing fixture nist_scipy_digits.csv";
    std::string table =
        "problem   start   LM ours  LM scipy  (evals)   TRF ours  TRF scipy  (evals)\n";
    for (const LmCase& c : kLmCases) {
        const NistData d = _load(_nist_dir() / (std::string(c.name) + ".dat"));
        ASSERT_FALSE(d.rows.empty()) << c.name;
        const Problem problem = _problem(c.name, d);
        for (int start : {1, 2}) {
            SCOPED_TRACE(fmt::format("{} start {}", c.name, start));
            const ScipyDigits theirs = scipy.at(fmt::format("{}/{}", c.name, start));
            double ours[2];
            int evaluations[2];
            for (int k = 0; k < 2; ++k) {
                Options o;
                o.method = k == 0 ? Method::LevenbergMarquardt : Method::TrustRegionReflective;
                o.ftol = o.xtol = o.gtol = kTol;
                o.max_evaluations = kMaxEvaluations;
                const Summary s = least_squares(problem, _vec(start == 1 ? d.start1 : d.start2), o);
                EXPECT_EQ(s.status, Status::Converged) << k << ": " << s.message;
                ours[k] = _digits(s.params, d.certified);
                evaluations[k] = s.evaluations;
                if ((k == 0 ? theirs.lm : theirs.trf) >= 6.0) {
                    EXPECT_GE(ours[k], 6.0) << k;
                }
            }
            EXPECT_GE(ours[0], start == 1 ? c.digits1 : c.digits2);
            table += fmt::format("{:<9} {:>5}  {:8.2f}  {:8.2f}  {:7}   {:8.2f}  {:9.2f}  {:7}\n",
                                 c.name, start, ours[0], theirs.lm, evaluations[0], ours[1],
                                 theirs.trf, evaluations[1]);
        }
    }
    std::printf("%s", table.c_str());
}

TEST(Nist, TrustRegionReflectiveMatchesScipyWithBounds) {
    if (!fs::exists(_nist_dir())) GTEST_SKIP() << "no NIST data at " << _nist_dir();
    std::ifstream in(fs::path(VX_TEST_DATA) / "nist_scipy_trf.csv");
    ASSERT_TRUE(in) << "missing fixture nist_scipy_trf.csv";
    std::string ln;
    std::getline(in, ln);
    int cases = 0;
    while (std::getline(in, ln)) {
        const auto f = _split(ln, ',');
        if (f.size() < 6) continue;
        ++cases;
        SCOPED_TRACE(f[0]);
        const NistData d = _load(_nist_dir() / (f[1] + ".dat"));
        auto numbers = [](const std::string& s) {
            std::vector<double> v;
            for (const auto& t : _split(s, ';')) v.push_back(_number(t));
            return v;
        };
        Options o;
        o.method = Method::TrustRegionReflective;
        o.lower = numbers(f[3]);
        o.upper = numbers(f[4]);
        o.ftol = o.xtol = o.gtol = kTol;
        o.max_evaluations = kMaxEvaluations;
        const std::vector<double> expected = numbers(f[5]);
        const Summary s =
            least_squares(_problem(f[1], d), _vec(f[2] == "1" ? d.start1 : d.start2), o);
        EXPECT_EQ(s.status, Status::Converged) << s.message;
        ASSERT_EQ(s.params.size(), static_cast<Eigen::Index>(expected.size()));
        for (size_t j = 0; j < expected.size(); ++j) {
            EXPECT_GE(s.params[j], o.lower[j]);
            EXPECT_LE(s.params[j], o.upper[j]);
            EXPECT_NEAR(s.params[j], expected[j], 1e-6 * std::abs(expected[j])) << "b" << j + 1;
        }
        std::printf("%-24s digits vs scipy trf %.2f, %d evaluations\n", f[0].c_str(),
                    _digits(s.params, expected), s.evaluations);
    }
    EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace vx::numeric

namespace vx::numeric {
namespace {

// Digits of the worst of `values` against `truth` (log relative error, capped at 11).
double _digits_of(const Eigen::VectorXd& values, const std::vector<double>& truth) {
    return _digits(values, truth);
}

// A six-digit print is right when it is the certified value correctly rounded; where the
// certified value lies within 3e-8 (relative) of a rounding tie, as Hahn1's b7 = -1.2314450199e-07
// does, the digits beyond the sixth decide the rounding and either neighbour is right.
bool _printed_right(const std::string& printed, double certified) {
    if (printed == fmt::format("{:.5e}", certified)) return true;
    const double tie_distance = 3e-8 * std::abs(certified);
    return printed == fmt::format("{:.5e}", certified + tie_distance) ||
           printed == fmt::format("{:.5e}", certified - tie_distance);
}

// The program's own settings (the library fits of the experimental engine): result_tolerance, a cap
// of 30000 evaluations, an exact Jacobian charged n evaluations, kResultRefineSteps. Every digit
// the result box prints (six significant ones, "{:.5e}") must be the certified value's, and the
// standard errors from the covariance must be NIST's certified standard deviations.
TEST(Nist, ProgramSettingsPrintOnlyRightDigitsAndCertifiedErrors) {
    if (!fs::exists(_nist_dir())) GTEST_SKIP() << "no NIST data at " << _nist_dir();
    std::string table =
        "problem   start  digits  printed ok  sd digits  evals (1e-8 tolerances: digits, evals)\n";
    for (const LmCase& c : kLmCases) {
        const NistData d = _load(_nist_dir() / (std::string(c.name) + ".dat"));
        ASSERT_FALSE(d.rows.empty()) << c.name;
        const Problem problem = _problem(c.name, d);
        const int n = problem.n_params;
        for (int start : {1, 2}) {
            SCOPED_TRACE(fmt::format("{} start {}", c.name, start));
            auto run = [&](double tol) {
                Options o;
                o.ftol = o.xtol = o.gtol = tol;
                o.max_evaluations = 30000;
                o.jacobian_cost = n;
                o.refine_steps = kResultRefineSteps;
                o.keep_jacobian = true;
                return least_squares(problem, _vec(start == 1 ? d.start1 : d.start2), o);
            };
            const Summary s = run(result_tolerance(problem.n_residuals));
            const Summary old = run(1e-8);
            EXPECT_EQ(s.status, Status::Converged) << s.message;
            bool printed_ok = true;
            for (int j = 0; j < n; ++j) {
                const std::string ours = fmt::format("{:.5e}", s.params[j]);
                printed_ok = printed_ok && _printed_right(ours, d.certified[j]);
                EXPECT_TRUE(_printed_right(ours, d.certified[j]))
                    << "b" << j + 1 << " printed " << ours << ", certified " << d.certified[j];
            }
            const Eigen::MatrixXd cov = covariance(s, problem.n_residuals);
            const Eigen::VectorXd sd = cov.diagonal().cwiseSqrt();
            const double sd_digits = _digits_of(sd, d.certified_sd);
            // Lanczos1's residuals (RSS 1.4e-25) are rounding noise of its data, and so is the
            // reduced chi-squared that scales its covariance: NIST's deviations there are
            // reproducible to about 3 digits only.
            EXPECT_GE(sd_digits, std::string(c.name) == "Lanczos1" ? 2.5 : 6.0);
            table += fmt::format("{:<9} {:>5}  {:6.2f}  {:>10}  {:9.2f}  {:5}   ({:.2f}, {})\n",
                                 c.name, start, _digits(s.params, d.certified),
                                 printed_ok ? "yes" : "NO", sd_digits, s.evaluations,
                                 _digits(old.params, d.certified), old.evaluations);
        }
    }
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace vx::numeric

namespace vx::numeric {
namespace {

// Without a Jacobian the solver differentiates by forward differences: a step relative to each
// parameter keeps Hahn1's b7 (about -1.2e-7) as accurate as the others.
TEST(Nist, ForwardDifferencesStepRelativeToSmallParameters) {
    if (!fs::exists(_nist_dir())) GTEST_SKIP() << "no NIST data at " << _nist_dir();
    for (const char* name : {"Hahn1", "Misra1a", "Kirby2"}) {
        SCOPED_TRACE(name);
        const NistData d = _load(_nist_dir() / (std::string(name) + ".dat"));
        Problem problem = _problem(name, d);
        problem.jacobian = nullptr;
        Options o;
        o.ftol = o.xtol = o.gtol = result_tolerance(problem.n_residuals);
        o.max_evaluations = 30000;
        const Summary s = least_squares(problem, _vec(d.start2), o);
        EXPECT_EQ(s.status, Status::Converged) << s.message;
        EXPECT_GE(_digits(s.params, d.certified), 5.5);
    }
}

}  // namespace
}  // namespace vx::numeric

namespace vx::numeric {
namespace {

// From the first NIST start, with the program's settings: converged, and to a sum of squares
// as low as that where MINPACK's lmdif stops with curve_fit's defaults (tools/refgen/
// minpack_cases.py), which on MGH17 is the start itself (every early trial overflows).
TEST(Nist, ProgramSettingsReachMinpacksSumOfSquares) {
    if (!fs::exists(_nist_dir())) GTEST_SKIP() << "no NIST data at " << _nist_dir();
    std::ifstream in(fs::path(VX_TEST_DATA) / "fits" / "minpack_cases.json");
    ASSERT_TRUE(in) << "missing fixture fits/minpack_cases.json";
    const nlohmann::json doc = nlohmann::json::parse(in);
    std::string table =
        "problem   MINPACK: ier  ss              evals |  ours: ss        evals steps\n";
    for (const auto& c : doc["cases"]) {
        if (c["group"] != "nist") continue;
        const std::string name = c["case"].get<std::string>();
        SCOPED_TRACE(name);
        const NistData d = _load(_nist_dir() / (name + ".dat"));
        ASSERT_FALSE(d.rows.empty());
        const Problem problem = _problem(name, d);
        Options o;
        o.ftol = o.xtol = o.gtol = result_tolerance(problem.n_residuals);
        o.max_evaluations = 30000;
        o.jacobian_cost = problem.n_params;
        o.refine_steps = kResultRefineSteps;
        const Summary s = least_squares(problem, _vec(d.start1), o);
        EXPECT_EQ(s.status, Status::Converged) << s.message;
        const double theirs = c["ss"].get<double>(), ours = 2.0 * s.cost;
        EXPECT_LE(ours, theirs * (1 + 1e-9) + 1e-30);
        table += fmt::format("{:<9} {:>12}  {:<15.10g} {:>5} |  {:<15.10g} {:>5} {:>5}\n", name,
                             c["ier"].get<int>(), theirs, c["nfev"].get<int>(), ours, s.evaluations,
                             s.iterations);
    }
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace vx::numeric

namespace vx::numeric {
namespace {

// The tall problems once more with their Jacobian given by blocks of rows, as the program's fits
// give it: the solvers then reduce the rows as they come (through the Gram matrix while the
// columns are well apart, by reflections otherwise) and never see J. Both solvers, both starts,
// the program's tolerances: the certified values to the digits the whole J reaches, less a
// margin for rounding-level changes of the path (at least six where the whole J gets them).
TEST(Nist, JacobianByRowsReachesTheCertifiedValues) {
    if (!fs::exists(_nist_dir())) GTEST_SKIP() << "no NIST data at " << _nist_dir();
    std::string table = "problem   start  LM whole  by rows  TRF whole  by rows\n";
    for (const LmCase& c : kLmCases) {
        const NistData d = _load(_nist_dir() / (std::string(c.name) + ".dat"));
        ASSERT_FALSE(d.rows.empty()) << c.name;
        const Problem whole = _problem(c.name, d);
        if (whole.n_residuals < 64) continue;  // short problems are never reduced by rows
        Problem by_rows = whole;
        by_rows.jacobian_rows = [&whole](const double* p, Eigen::Index start, Eigen::Index count,
                                         double* r, double* J, Eigen::Index ldj) {
            Eigen::VectorXd rr(whole.n_residuals);
            Eigen::MatrixXd JJ(whole.n_residuals, whole.n_params);
            whole.jacobian(p, rr.data(), JJ);
            for (Eigen::Index i = 0; i < count; ++i) {
                r[i] = rr[start + i];
                for (int j = 0; j < whole.n_params; ++j) J[i + j * ldj] = JJ(start + i, j);
            }
        };
        for (int start : {1, 2}) {
            SCOPED_TRACE(fmt::format("{} start {}", c.name, start));
            double digits[2][2];
            for (int k = 0; k < 2; ++k) {
                Options o;
                o.method = k == 0 ? Method::LevenbergMarquardt : Method::TrustRegionReflective;
                o.ftol = o.xtol = o.gtol = result_tolerance(whole.n_residuals);
                o.max_evaluations = 30000;
                const Eigen::VectorXd p0 = _vec(start == 1 ? d.start1 : d.start2);
                const Summary a = least_squares(whole, p0, o), b = least_squares(by_rows, p0, o);
                EXPECT_TRUE(a.success() && b.success()) << a.message << " / " << b.message;
                digits[k][0] = _digits(a.params, d.certified);
                digits[k][1] = _digits(b.params, d.certified);
                EXPECT_GE(digits[k][1], std::min(6.0, digits[k][0] - 1.0)) << k;
            }
            table += fmt::format("{:<9} {:>5}  {:8.2f} {:8.2f}  {:9.2f} {:8.2f}\n", c.name, start,
                                 digits[0][0], digits[0][1], digits[1][0], digits[1][1]);
        }
    }
    std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace vx::numeric
