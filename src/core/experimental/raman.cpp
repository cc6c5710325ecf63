// Raman peak deconvolution: a sum of 1…8 peaks of one shape fitted to a spectrum.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/error.h"
#include "core/experimental_engine.h"
#include "numeric/least_squares.h"
#include "numeric/peaks.h"

namespace vx {

namespace {

enum class Shape { Lorentzian, Gaussian, PseudoVoigt };

constexpr int kMaxEvaluations = 60000;

// The library model of one peak of the shape: its packed kernels evaluate the peaks.
Model peak_model(Shape shape) {
    const char* name = shape == Shape::Gaussian      ? "Gaussiano"
                       : shape == Shape::PseudoVoigt ? "Pseudo-Voigt"
                                                     : "Lorentziano";
    std::optional<Model> m = ExperimentalEngine::_model_for(name);
    if (!m) throw Error("Deconvolução falhou: modelo de pico indefinido.");
    return std::move(*m);
}

std::string status_text(const numeric::Summary& s) {
    switch (s.status) {
        case numeric::Status::MaxEvaluations:
            return fmt::format("número máximo de avaliações da função ({}) atingido.",
                               kMaxEvaluations);
        case numeric::Status::NonFinite:
            return "valores não finitos nos resíduos do ajuste.";
        case numeric::Status::TooFewResiduals:
            return "há mais parâmetros do que pontos no espectro.";
        default:
            return s.message;
    }
}

}  // namespace

std::vector<Eigen::Index> ExperimentalEngine::_raman_seeds(const Array& y, int n) {
    const Eigen::Index N = y.size();
    if (N == 0 || n < 1) return {};
    const double base = y.minCoeff();
    const double span = y.maxCoeff() - base;
    // Seeds: the highest peaks above 15 % of the range, thinned to a minimum distance, or, when
    // too few, completed by evenly spaced interior indices (lowest indices first).
    numeric::PeakOptions opt;
    opt.height = base + 0.15 * span;
    opt.distance = std::max<int>(3, static_cast<int>(N / (3 * n)));
    const auto found = numeric::find_peaks(y, opt).indices;
    std::vector<Eigen::Index> seeds;
    if (static_cast<int>(found.size()) < n) {
        seeds = found;
        for (int j = 1; j <= n; ++j) seeds.push_back(j * (N - 1) / (n + 1));
        std::sort(seeds.begin(), seeds.end());
        seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
        if (static_cast<int>(seeds.size()) > n) seeds.resize(static_cast<size_t>(n));
    } else {
        seeds = found;
        std::stable_sort(seeds.begin(), seeds.end(),
                         [&](Eigen::Index a, Eigen::Index b) { return y[a] > y[b]; });
        seeds.resize(static_cast<size_t>(n));
        std::sort(seeds.begin(), seeds.end());
    }

    return seeds;
}

DeconvolutionResult ExperimentalEngine::raman_deconvolution(const Array& x, const Array& y,
                                                            double n_peaks,
                                                            const std::string& peak_type,
                                                            Progress* progress) {
    int n = 1;
    if (n_peaks >= 8)
        n = 8;
    else if (n_peaks >= 1)
        n = static_cast<int>(n_peaks);
    const Shape shape = peak_type == "Gaussiano"      ? Shape::Gaussian
                        : peak_type == "Pseudo-Voigt" ? Shape::PseudoVoigt
                                                      : Shape::Lorentzian;
    const int k = shape == Shape::PseudoVoigt ? 5 : 3;
    const Eigen::Index N = x.size();
    if (N == 0 || y.size() != N) throw Error("Deconvolução falhou: espectro vazio.");

    const double base = y.minCoeff();
    const double span = y.maxCoeff() - base;
    const double x_first = x[0], x_last = x[N - 1];

    const std::vector<Eigen::Index> seeds = _raman_seeds(y, n);

    const double w = std::max((x_last - x_first) / (4.0 * n), 1e-6);
    const double inf = std::numeric_limits<double>::infinity();
    const int np = n * k;
    Eigen::VectorXd p0(np);
    std::vector<double> lower, upper;
    for (int j = 0; j < n; ++j) {
        const bool seeded = j < static_cast<int>(seeds.size());
        const Eigen::Index i = seeded ? seeds[static_cast<size_t>(j)] : N / 2;
        double* q = p0.data() + j * k;
        q[0] = seeded ? std::max(y[i] - base, 0.05 * span) : 0.1 * span;
        q[1] = x[i];
        q[2] = w;
        lower.insert(lower.end(), {0.0, x_first, 1e-6});
        upper.insert(upper.end(), {inf, x_last, x_last - x_first});
        if (k == 5) {
            q[3] = w;
            q[4] = 0.5;
            lower.insert(lower.end(), {1e-6, 0.0});
            upper.insert(upper.end(), {x_last - x_first, 1.0});
        }
    }

    // The sum of the peaks, and its Jacobian: each peak's k columns are its own model's
    // Jacobian (the other columns of its rows are zero, the model does not involve them).
    const Model peak = peak_model(shape);
    numeric::Problem problem;
    problem.n_params = np;
    problem.n_residuals = static_cast<int>(N);
    Array one(N);
    problem.residuals = [&](const double* p, double* r) {
        check_cancel(progress);  // a cancelled deconvolution stops at its next evaluation
        peak.evaluate(x.data(), N, p, r, y.data());
        for (int j = 1; j < n; ++j) {
            peak.evaluate(x.data(), N, p + j * k, one.data());
            for (Eigen::Index i = 0; i < N; ++i) r[i] += one[i];
        }
    };
    problem.jacobian = [&](const double* p, double* r, Eigen::MatrixXd& J) {
        check_cancel(progress);
        if (J.rows() != N || J.cols() != np) J.resize(N, np);
        peak.jacobian(x.data(), N, p, r, J.data(), N, y.data());
        for (int j = 1; j < n; ++j) {
            peak.jacobian(x.data(), N, p + j * k, one.data(), J.col(j * k).data(), N);
            for (Eigen::Index i = 0; i < N; ++i) r[i] += one[i];
        }
    };

    numeric::Options bounded;
    bounded.method = numeric::Method::TrustRegionReflective;
    bounded.lower = lower;
    bounded.upper = upper;
    bounded.max_evaluations = kMaxEvaluations;
    // Unit parameter scales, as a bounded curve fit uses by default. Jacobian column-norm
    // scaling lets the amplitudes (columns of order 1) dominate the step while centres and
    // widths (columns of order A/γ) barely move, so overlapping peaks crawl to the cap.
    bounded.x_scale.assign(static_cast<size_t>(np), 1.0);
    numeric::Summary s;
    try {
        s = numeric::least_squares(problem, p0, bounded);
    } catch (const std::exception&) {
        s.status = numeric::Status::InvalidOptions;
    }
    if (!s.success()) {
        check_cancel(progress);  // the bounded fit stopped on a cancel: no unbounded retry
        numeric::Options free;
        free.method = numeric::Method::LevenbergMarquardt;
        free.max_evaluations = kMaxEvaluations;
        try {
            s = numeric::least_squares(problem, p0, free);
        } catch (const std::exception& e) {
            throw Error(std::string("Deconvolução falhou: ") + e.what());
        }
        if (!s.success()) throw Error("Deconvolução falhou: " + status_text(s));
    }

    DeconvolutionResult res;
    res.params = s.params.array();
    res.total = Array::Zero(N);
    static const std::vector<std::string> kLabels3L{"A", "x₀", "γ"}, kLabels3G{"A", "μ", "σ"},
        kLabels5{"A", "x₀", "σ", "γ", "η"};
    const auto& labels = k == 5 ? kLabels5 : (shape == Shape::Gaussian ? kLabels3G : kLabels3L);
    for (int j = 0; j < n; ++j) {
        Array c(N);
        const double* q = res.params.data() + j * k;
        peak.evaluate(x.data(), N, q, c.data());
        res.total += c;
        res.components.push_back(std::move(c));
        std::string text = fmt::format("Pico {} [{}]\n", j + 1, peak_type);
        for (int c2 = 0; c2 < k; ++c2) text += fmt::format("  {}={:.4g}", labels[c2], q[c2]);
        res.labels.push_back(std::move(text));
    }
    res.r2 = _r2(y, res.total);
    return res;
}

}  // namespace vx
