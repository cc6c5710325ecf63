// A second peer for the curve fits: Ceres' Levenberg–Marquardt. Built only when Ceres is
// installed; bench/peers/fit.py, thermal.py and raman.py drive it.
//
//     peer_ceres MODEL THREADS RUNS < problem
//
// MODEL is "gaussian" (a·exp(−(x−μ)²/(2σ²)), the library's "Gaussiano", with automatic
// derivatives and one residual block per sample, as Ceres' own curve-fitting examples write it)
// or "pvoigt" / "pvoigt+bgK": the final fit of a Raman deconvolution, a sum of pseudo-Voigt peaks
// of four parameters each (A, x₀, w, η; both parts of FWHM 2w) and K Legendre coefficients of a
// background in x scaled onto [−1, 1], as one residual block with its exact Jacobian (the same
// problem and derivatives bench/peers/raman.py gives scipy). The problem on standard input: n,
// the n pairs x y, k, the k starting values, then k lower and k upper bounds (inf allowed).
// Prints the minimum and median wall time of RUNS solves in seconds, the final R² and the
// parameters.
#include <ceres/ceres.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Gaussian {
    double x, y;
    template <class T>
    bool operator()(const T* p, T* r) const {
        T s = abs(p[2]);
        if (s < 1e-15) s = T(1e-15);
        const T z = (x - p[1]) / s;
        r[0] = p[0] * exp(-0.5 * z * z) - y;
        return true;
    }
};

// n pseudo-Voigt peaks and nb background coefficients over all the samples, with the exact
// Jacobian (row-major, as Ceres takes it).
class PseudoVoigtSum : public ceres::CostFunction {
  public:
    PseudoVoigtSum(const std::vector<double>& x, const std::vector<double>& y, int peaks, int nb)
        : x_(x), y_(y), n_(peaks), nb_(nb), basis_(x.size() * std::size_t(nb)) {
        set_num_residuals(int(x.size()));
        mutable_parameter_block_sizes()->push_back(4 * peaks + nb);
        const double mid = 0.5 * (x.front() + x.back()), half = 0.5 * (x.back() - x.front());
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double t = half > 0 ? (x[i] - mid) / half : 0.0;
            double* row = basis_.data() + i * std::size_t(nb);
            for (int c = 0; c < nb; ++c)  // Bonnet's recursion
                row[c] = c == 0   ? 1.0
                         : c == 1 ? t
                                  : ((2.0 * c - 1.0) * t * row[c - 1] - (c - 1.0) * row[c - 2]) / c;
        }
    }

    bool Evaluate(double const* const* params, double* r, double** jac) const override {
        const double* p = params[0];
        const int k = 4 * n_ + nb_;
        const double ln2 = std::log(2.0);
        for (std::size_t i = 0; i < x_.size(); ++i) {
            double v = 0.0;
            double* row = jac && jac[0] ? jac[0] + i * std::size_t(k) : nullptr;
            for (int j = 0; j < n_; ++j) {
                const double a = p[4 * j], d = x_[i] - p[4 * j + 1], w = p[4 * j + 2],
                             eta = p[4 * j + 3];
                const double d2 = d * d, w2 = w * w, den = d2 + w2;
                const double lor = w2 / den, gau = std::exp(-ln2 * d2 / w2);
                v += a * (eta * lor + (1.0 - eta) * gau);
                if (row) {
                    row[4 * j] = eta * lor + (1.0 - eta) * gau;
                    row[4 * j + 1] = a * (eta * 2.0 * d * w2 / (den * den) +
                                          (1.0 - eta) * gau * 2.0 * ln2 * d / w2);
                    row[4 * j + 2] = a * (eta * 2.0 * w * d2 / (den * den) +
                                          (1.0 - eta) * gau * 2.0 * ln2 * d2 / (w2 * w));
                    row[4 * j + 3] = a * (lor - gau);
                }
            }
            for (int c = 0; c < nb_; ++c) {
                const double b = basis_[i * std::size_t(nb_) + std::size_t(c)];
                v += p[4 * n_ + c] * b;
                if (row) row[4 * n_ + c] = b;
            }
            r[i] = v - y_[i];
        }
        return true;
    }

  private:
    const std::vector<double>& x_;
    const std::vector<double>& y_;
    int n_, nb_;
    std::vector<double> basis_;  // row i: the nb Legendre polynomials at x_i
};

double read_number(std::istream& in) {
    std::string t;
    in >> t;
    if (t == "inf") return INFINITY;
    if (t == "-inf") return -INFINITY;
    return std::strtod(t.c_str(), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: peer_ceres gaussian|pvoigt THREADS RUNS < problem\n");
        return 2;
    }
    const std::string model = argv[1];
    const bool pvoigt = model.rfind("pvoigt", 0) == 0;
    const int nb = model.rfind("pvoigt+bg", 0) == 0 ? std::atoi(model.c_str() + 9) : 0;
    const int threads = std::max(1, std::atoi(argv[2]));
    const int runs = std::max(1, std::atoi(argv[3]));
    std::size_t n = 0, k = 0;
    std::cin >> n;
    std::vector<double> x(n), y(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = read_number(std::cin), y[i] = read_number(std::cin);
    std::cin >> k;
    std::vector<double> p0(k), lo(k), hi(k);
    for (auto& v : p0) v = read_number(std::cin);
    for (auto& v : lo) v = read_number(std::cin);
    for (auto& v : hi) v = read_number(std::cin);
    if (!std::cin || (model == "gaussian" && k != 3) || (model != "gaussian" && !pvoigt) ||
        (pvoigt && (nb < 0 || k < std::size_t(nb) + 4 || (k - std::size_t(nb)) % 4 != 0))) {
        std::fprintf(stderr, "peer_ceres: bad problem\n");
        return 2;
    }

    const int peaks = pvoigt ? int(k - std::size_t(nb)) / 4 : 0;
    std::vector<double> times, p;
    for (int run = 0; run < runs; ++run) {
        p = p0;
        const auto t0 = std::chrono::steady_clock::now();
        ceres::Problem problem;
        if (pvoigt)
            problem.AddResidualBlock(new PseudoVoigtSum(x, y, peaks, nb), nullptr, p.data());
        else
            for (std::size_t i = 0; i < n; ++i)
                problem.AddResidualBlock(
                    new ceres::AutoDiffCostFunction<Gaussian, 1, 3>(new Gaussian{x[i], y[i]}),
                    nullptr, p.data());
        for (std::size_t j = 0; j < k; ++j) {
            if (std::isfinite(lo[j])) problem.SetParameterLowerBound(p.data(), int(j), lo[j]);
            if (std::isfinite(hi[j])) problem.SetParameterUpperBound(p.data(), int(j), hi[j]);
        }
        ceres::Solver::Options options;
        options.linear_solver_type = ceres::DENSE_QR;
        options.num_threads = threads;
        options.max_num_iterations = 1000;
        options.function_tolerance = 1e-8;
        options.parameter_tolerance = 1e-8;
        options.gradient_tolerance = 1e-8;
        ceres::Solver::Summary summary;
        ceres::Solve(options, &problem, &summary);
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    // R² at the solution.
    double mean = 0;
    for (double v : y) mean += v;
    mean /= double(n);
    std::vector<double> r(n);
    if (pvoigt) {
        const PseudoVoigtSum f(x, y, peaks, nb);
        const double* blocks[] = {p.data()};
        f.Evaluate(blocks, r.data(), nullptr);
    } else {
        for (std::size_t i = 0; i < n; ++i) Gaussian{x[i], y[i]}(p.data(), &r[i]);
    }
    double ss_res = 0, ss_tot = 0;
    for (std::size_t i = 0; i < n; ++i) {
        ss_res += r[i] * r[i];
        ss_tot += (y[i] - mean) * (y[i] - mean);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.9g %.9g %.12g", times.front(), times[times.size() / 2],
                ss_tot > 0 ? 1 - ss_res / ss_tot : 0.0);
    for (double v : p) std::printf(" %.12g", v);
    std::printf("\n");
    return 0;
}
