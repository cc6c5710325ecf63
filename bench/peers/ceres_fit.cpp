// A second peer for the curve fits: Ceres' Levenberg–Marquardt with automatic derivatives, one
// residual block per sample as Ceres' own curve-fitting examples write it. Built only when Ceres
// is installed; bench/peers/fit.py and bench/peers/thermal.py drive it.
//
//     peer_ceres MODEL THREADS RUNS < problem
//
// MODEL is "gaussian" (a·exp(−(x−μ)²/(2σ²)), the library's "Gaussiano") or
// "pvoigt" (a sum of pseudo-Voigt peaks, five parameters each). The problem on standard input:
// n, the n pairs x y, k, the k starting values, then k lower and k upper bounds (inf allowed).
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

// Widths as |w| floored at 1e-15 and the mixing clamped to [0, 1], as the library's guards do.
template <int N>
struct PseudoVoigt {
    double x, y;
    template <class T>
    bool operator()(const T* p, T* r) const {
        T v(0.0);
        for (int j = 0; j < N; ++j) {
            const T* q = p + 5 * j;
            T s = abs(q[2]), g = abs(q[3]);
            if (s < 1e-15) s = T(1e-15);
            if (g < 1e-15) g = T(1e-15);
            T eta = q[4];
            if (eta < 0.0) eta = T(0.0);
            if (eta > 1.0) eta = T(1.0);
            const T d = x - q[1];
            const T d2 = d * d;
            v += q[0] * (eta * g * g / (d2 + g * g) + (1.0 - eta) * exp(-d2 / (2.0 * s * s)));
        }
        r[0] = v - y;
        return true;
    }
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
    if (!std::cin || (model == "gaussian" && k != 3) || (model == "pvoigt" && k != 40)) {
        std::fprintf(stderr, "peer_ceres: bad problem\n");
        return 2;
    }

    std::vector<double> times, p;
    for (int run = 0; run < runs; ++run) {
        p = p0;
        const auto t0 = std::chrono::steady_clock::now();
        ceres::Problem problem;
        for (std::size_t i = 0; i < n; ++i) {
            if (model == "gaussian")
                problem.AddResidualBlock(
                    new ceres::AutoDiffCostFunction<Gaussian, 1, 3>(new Gaussian{x[i], y[i]}),
                    nullptr, p.data());
            else
                problem.AddResidualBlock(new ceres::AutoDiffCostFunction<PseudoVoigt<8>, 1, 40>(
                                             new PseudoVoigt<8>{x[i], y[i]}),
                                         nullptr, p.data());
        }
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
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    // R² at the solution.
    double mean = 0;
    for (double v : y) mean += v;
    mean /= double(n);
    double ss_res = 0, ss_tot = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double r = 0;
        if (model == "gaussian")
            Gaussian{x[i], y[i]}(p.data(), &r);
        else
            PseudoVoigt<8>{x[i], y[i]}(p.data(), &r);
        ss_res += r * r;
        ss_tot += (y[i] - mean) * (y[i] - mean);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.9g %.9g %.12g", times.front(), times[times.size() / 2],
                ss_tot > 0 ? 1 - ss_res / ss_tot : 0.0);
    for (double v : p) std::printf(" %.12g", v);
    std::printf("\n");
    return 0;
}
