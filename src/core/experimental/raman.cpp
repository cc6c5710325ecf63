// Raman peak deconvolution: a sum of 1…8 peaks of one shape, optionally on a polynomial
// background, fitted to a spectrum within bounds that keep every parameter physical.
//
// The starting bands are those a spectroscopist would mark: the most prominent maxima of a lightly
// smoothed copy from which a lower-envelope polynomial was taken away, each with its own width at
// half prominence. Where the spectrum shows fewer bands than asked for, the fit so far is made
// and a band is added where its residual is largest, then all are fitted again. The fit is the
// bounded trust-region reflective solver with the exact Jacobian; a run that reaches its cap keeps
// its best bounded point and is reported as not converged, never replaced by an unbounded one.
#include "core/experimental/raman_internal.h"

namespace vx {

using namespace raman_detail;

namespace {

// The fitted peaks of one shape, summed over a run of samples in one pass per peak, four
// samples at a time: the value and, for the Jacobian, the partial derivatives of each peak,
// which share one division (a Lorentzian), one exponential (a Gaussian) or both (a pseudo-Voigt:
// A, x₀, w, η, both parts of FWHM 2w). The same arithmetic in the same order serves packs and
// single samples (the vecmath exp agrees lane by lane), so a sample's value does not depend on
// where it falls; a Lorentzian or Gaussian takes its value in the library model's order.
namespace kernel {

using numeric::Pack;

// Per peak: A, x₀, and w² (Lorentzian and pseudo-Voigt), c = −1/(2σ²) (Gaussian and pseudo-Voigt,
// whose σ = w/√(2 ln 2)), 1/w (1/σ for a Gaussian) and η.
struct Peak {
    double A, x0, w2, eta, c, two_c, inv_w;
};

// Fit parameters per peak: 4 for a pseudo-Voigt, 3 otherwise.
template <Shape S>
constexpr int kParams = S == Shape::PseudoVoigt ? 4 : 3;

template <Shape S>
inline Peak peak_of(const double* q) {
    // The library models' width guard: a width's magnitude, at least 1e-15.
    const double w = std::max(std::abs(q[2]), 1e-15);
    Peak k{q[0], q[1], w * w, 1.0, 0.0, 0.0, 1.0 / w};
    if constexpr (S == Shape::PseudoVoigt) {
        k.eta = std::clamp(q[3], 0.0, 1.0);
        const double s = w / kPvSigma;
        k.c = -0.5 / (s * s);
    } else if constexpr (S == Shape::Gaussian) {
        k.c = -0.5 / (w * w);
    }
    k.two_c = 2.0 * k.c;
    return k;
}

// Below this exp gives exactly 0: far from a peak its Gaussian part costs no exponential (the
// Lorentzian's tails reach everywhere).
constexpr double kExpZero = -745.2;

// exp(a), with the exponential left out where every lane of it is 0.
VX_ALWAYS_INLINE double gauss(double a) {
    return a < kExpZero ? 0.0 : numeric::vecmath::exp(a);
}
VX_ALWAYS_INLINE Pack gauss(const Pack& a) {
    return (a < Pack(kExpZero)).all() ? Pack(0.0) : numeric::vecmath::exp(a);
}

template <Shape S, class T>
VX_ALWAYS_INLINE T value(const Peak& k, T x) {
    const T d = x - k.x0;
    const T d2 = d * d;
    if constexpr (S == Shape::Lorentzian)
        return k.A * k.w2 / (d2 + k.w2);
    else if constexpr (S == Shape::Gaussian)
        return k.A * gauss(d2 * k.c);
    else
        return k.A * (k.eta * k.w2 / (d2 + k.w2) + (1.0 - k.eta) * gauss(d2 * k.c));
}

// The value, and the partial derivatives by A, x₀, the width (and η) into j0…j2 (j3).
template <Shape S, class T>
VX_ALWAYS_INLINE T with_partials(const Peak& k, T x, T& j0, T& j1, T& j2, T& j3) {
    const T d = x - k.x0;
    const T d2 = d * d;
    if constexpr (S == Shape::Lorentzian) {
        // L = w²/D with D = d² + w²: dL/dx₀ = 2d·L/D, dL/dw = 2d²·L/(w·D).
        const T inv = 1.0 / (d2 + k.w2);
        const T L = k.w2 * inv;
        const T t = (2.0 * k.A) * (L * inv);
        j0 = L;
        j1 = t * d;
        j2 = t * d2 * k.inv_w;
        j3 = j2;
        return k.A * k.w2 * inv;
    } else if constexpr (S == Shape::Gaussian) {
        // dG/dμ = −2c·d·G, dG/dσ = −2c·d²·G/σ.
        const T G = gauss(d2 * k.c);
        const T t = -(k.two_c * k.A) * G;
        j0 = G;
        j1 = t * d;
        j2 = t * d2 * k.inv_w;
        j3 = j2;
        return k.A * G;
    } else {
        const T inv = 1.0 / (d2 + k.w2);
        const T L = k.w2 * inv;
        const T G = gauss(d2 * k.c);
        const T le = k.eta * L, ge = (1.0 - k.eta) * G;
        const T shape = le + ge;
        // With D = d² + w²: dL/dx₀ = 2d·L/D and dG/dx₀ = −2c·d·G; dL/dw = 2d²·L/(w·D) and
        // dG/dw = −2c·d²·G/w.
        const T lterm = 2.0 * le * inv;
        const T gterm = ge * k.two_c;
        j0 = shape;
        j1 = k.A * (d * (lterm - gterm));
        j2 = k.A * (d2 * (lterm - gterm) * k.inv_w);
        j3 = k.A * (L - G);
        return k.A * shape;
    }
}

// r[i] = Σ peaks(xs[i]) − ys[i] over count samples.
template <Shape S>
[[gnu::flatten]] VX_CLONES void values(const Peak* peaks, int n, const double* xs, const double* ys,
                                       Eigen::Index count, double* r) {
    const Eigen::Index whole = count / Pack::size * Pack::size;
    for (Eigen::Index i = 0; i < whole; i += Pack::size) {
        const Pack x = Pack::load(xs + i);
        Pack acc = -Pack::load(ys + i);
        for (int j = 0; j < n; ++j) acc += value<S>(peaks[j], x);
        acc.store(r + i);
    }
    for (Eigen::Index i = whole; i < count; ++i) {
        double acc = -ys[i];
        for (int j = 0; j < n; ++j) acc += value<S>(peaks[j], xs[i]);
        r[i] = acc;
    }
}

// The same, and each peak's Jacobian columns (leading dimension ldj) from J on. Peak by peak,
// each adding into r in turn (the sums of `values`, in the same order): a peak's columns are
// written as runs, not a few samples into each of up to 32 columns at a time, whose strides
// alias in the cache.
template <Shape S>
[[gnu::flatten]] VX_CLONES void jacobian(const Peak* peaks, int n, const double* xs,
                                         const double* ys, Eigen::Index count, double* r, double* J,
                                         Eigen::Index ldj) {
    constexpr int K = kParams<S>;
    const Eigen::Index whole = count / Pack::size * Pack::size;
    for (Eigen::Index i = 0; i < count; ++i) r[i] = -ys[i];
    for (int j = 0; j < n; ++j) {
        const Peak& k = peaks[j];
        double* col = J + K * j * ldj;
        for (Eigen::Index i = 0; i < whole; i += Pack::size) {
            Pack j0, j1, j2, j3;
            const Pack v = with_partials<S>(k, Pack::load(xs + i), j0, j1, j2, j3);
            (Pack::load(r + i) + v).store(r + i);
            j0.store(col + i);
            j1.store(col + ldj + i);
            j2.store(col + 2 * ldj + i);
            if constexpr (K == 4) j3.store(col + 3 * ldj + i);
        }
        for (Eigen::Index i = whole; i < count; ++i) {
            double j3 = 0.0;
            r[i] += with_partials<S>(k, xs[i], col[i], col[ldj + i], col[2 * ldj + i],
                                     K == 4 ? col[3 * ldj + i] : j3);
        }
    }
}

// The peaks of one shape from the fit parameters q (kParams<S> per peak).
template <Shape S>
void peaks_of(const double* q, int n, Peak* out) {
    for (int j = 0; j < n; ++j) out[j] = peak_of<S>(q + j * kParams<S>);
}

}  // namespace kernel

// The fitting problem: n peaks of one shape and, optionally, nb background coefficients after
// them, over the samples (x, y).
//
// A pseudo-Voigt component is fitted as the usual pseudo-Voigt, whose Gaussian and Lorentzian
// parts share one FWHM: its fit parameters are A, x₀, γ and η, with σ = γ/√(2 ln 2). With the two
// widths free, a Lorentzian part of small η and a huge γ turns into background on real spectra,
// a tall band that a fitted background cancels. Its result still reads A, x₀, σ, γ, η.
class PeakFit {
  public:
    PeakFit(const Array& x, const Array& y, Shape shape, int baseline_order, int max_evaluations,
            Progress* progress)
        : x_(x),
          y_(y),
          shape_(shape),
          k_(shape == Shape::PseudoVoigt ? 5 : 3),
          kf_(shape == Shape::PseudoVoigt ? 4 : 3),
          nb_(baseline_order + 1),
          peak_(peak_model(shape)),
          progress_(progress),
          max_evaluations_(std::max(max_evaluations, 0)) {
        const Eigen::Index N = x.size();
        y_range_ = numeric::extremes(y.data(), N);
        if (nb_ > 0) basis_ = legendre_basis(x, baseline_order);
        span_x_ = x[N - 1] - x[0];
        double dx = span_x_ / std::max<Eigen::Index>(N - 1, 1);
        if (N > 2) dx = numeric::median(x.tail(N - 1) - x.head(N - 1));
        dx_ = dx > 0 ? dx : 1.0;
    }

    int k() const { return k_; }    // parameters of a reported peak
    int kf() const { return kf_; }  // parameters of a fitted peak
    int nb() const { return nb_; }
    double dx() const { return dx_; }
    const Eigen::MatrixXd& basis() const { return basis_; }
    int evaluations() const { return evaluations_; }

    // A fitted peak's parameters as reported (k values).
    void expand(const double* qf, double* q) const {
        std::copy(qf, qf + kf_, q);
        if (kf_ == k_) return;
        q[2] = qf[2] / kPvSigma;
        q[3] = qf[2];
        q[4] = qf[3];
    }
    // d(reported)/d(fitted) of one peak (k x kf).
    Eigen::MatrixXd expand_jacobian() const {
        Eigen::MatrixXd T = Eigen::MatrixXd::Identity(k_, kf_);
        if (kf_ != k_) {
            T.setZero();
            T(0, 0) = T(1, 1) = T(3, 2) = T(4, 3) = 1.0;
            T(2, 2) = 1.0 / kPvSigma;
        }
        return T;
    }

    // The fit parameters of one peak from a band: amplitude, centre, width of its FWHM.
    void seed_peak(const ExperimentalEngine::RamanSeed& b, double* q) const {
        const double fwhm = std::clamp(b.fwhm, 2.0 * dx_, span_x_);
        q[0] = std::clamp(b.height, 0.0, height_max());
        q[1] = std::clamp(b.centre, x_[0], x_[x_.size() - 1]);
        q[2] = shape_ == Shape::Gaussian ? fwhm / kGaussFwhm : 0.5 * fwhm;
        q[2] = std::clamp(q[2], width_min(), width_max());
        if (kf_ == 4) q[3] = 0.5;
    }

    // One peak at every x into f (from its fit parameters); with y, f receives f − y.
    void peak_at(const double* qf, double* f, const double* y = nullptr) const {
        double q[5];
        expand(qf, q);
        peak_.evaluate(x_.data(), x_.size(), q, f, y);
    }

    Array model(const VectorXd& p, int n) const {
        Array f = Array::Zero(x_.size());
        Array one(x_.size());
        for (int j = 0; j < n; ++j) {
            peak_at(p.data() + j * kf_, one.data());
            f += one;
        }
        if (nb_ > 0) f += (basis_ * p.tail(nb_)).array();
        return f;
    }
    // A reported peak (k parameters) at every x.
    Array component(const double* q) const {
        Array f(x_.size());
        peak_.evaluate(x_.data(), x_.size(), q, f.data());
        return f;
    }

    // The bounded fit of n peaks (and the background) from p, which it replaces by the best
    // point found. The covariance comes from the triangular factor of J the solver returns;
    // the fits before the final one only start the next one, and stop after a short budget on
    // spectra where they wander.
    numeric::Summary run(int n, VectorXd& p, bool final) {
        const Eigen::Index N = x_.size();
        const int np = n * kf_ + nb_;
        numeric::Problem problem;
        problem.n_params = np;
        problem.n_residuals = static_cast<int>(N);
        problem.residuals = [&](const double* q, double* r) {
            check_cancel(progress_);
            kernel::Peak peaks[kMaxPeaks];
            switch (shape_) {
                case Shape::Lorentzian:
                    kernel::peaks_of<Shape::Lorentzian>(q, n, peaks);
                    kernel::values<Shape::Lorentzian>(peaks, n, x_.data(), y_.data(), N, r);
                    break;
                case Shape::Gaussian:
                    kernel::peaks_of<Shape::Gaussian>(q, n, peaks);
                    kernel::values<Shape::Gaussian>(peaks, n, x_.data(), y_.data(), N, r);
                    break;
                case Shape::PseudoVoigt:
                    kernel::peaks_of<Shape::PseudoVoigt>(q, n, peaks);
                    kernel::values<Shape::PseudoVoigt>(peaks, n, x_.data(), y_.data(), N, r);
                    break;
            }
            if (nb_ > 0) add_background(q + n * kf_, r);
        };
        // Each peak's columns are its own model's Jacobian; the background's are its basis.
        problem.jacobian = [&](const double* q, double* r, Eigen::MatrixXd& J) {
            check_cancel(progress_);
            if (J.rows() != N || J.cols() != np) J.resize(N, np);
            rows(n, q, 0, N, r, J.data(), N);
        };
        // The same by blocks of rows, which the solver reduces as they come (blocks may run side
        // by side: nothing shared is written).
        problem.jacobian_rows = [&](const double* q, Eigen::Index start, Eigen::Index count,
                                    double* r, double* J,
                                    Eigen::Index ldj) { rows(n, q, start, count, r, J, ldj); };

        numeric::Options opt;
        opt.method = numeric::Method::TrustRegionReflective;
        const int automatic = (final ? 100 : 50) * (np + 1);
        opt.max_evaluations = max_evaluations_ > 0 ? max_evaluations_ : automatic;
        if (!final) opt.max_evaluations = std::min(opt.max_evaluations, automatic);
        bounds(n, p, opt.lower, opt.upper, opt.x_scale);
        for (int j = 0; j < np; ++j) p[j] = std::clamp(p[j], opt.lower[j], opt.upper[j]);
        if (final) {
            auto array = [](const std::vector<double>& v) {
                return Array(
                    Eigen::Map<const Array>(v.data(), static_cast<Eigen::Index>(v.size())));
            };
            final_problem.start = p.array();
            final_problem.lower = array(opt.lower);
            final_problem.upper = array(opt.upper);
            final_problem.scale = array(opt.x_scale);
        }
        numeric::Summary s = numeric::least_squares(problem, p, opt);
        evaluations_ += s.evaluations;
        if (s.params.size() == np && s.params.allFinite()) p = s.params;
        // A short spectrum is solved on the whole J, which the solver does not return: J at
        // the solution for the covariance.
        if (final && s.jacobian_factor.size() == 0 && s.params.size() == np &&
            s.params.allFinite()) {
            VectorXd r(N);
            problem.jacobian(p.data(), r.data(), s.jacobian);
        }
        return s;
    }

    // Bounds and scales of the fit parameters of n peaks and the background. The scales are the
    // problem's own units: amplitudes and background by the data's span, centres and widths by
    // each band's width, η by one.
    void bounds(int n, const VectorXd& p, std::vector<double>& lower, std::vector<double>& upper,
                std::vector<double>& scale) const {
        const auto np = static_cast<std::size_t>(n * kf_ + nb_);
        const double yspan = std::max(y_range_.max - y_range_.min, 1e-300);
        lower.assign(np, -kInf);
        upper.assign(np, kInf);
        scale.assign(np, yspan);
        for (int j = 0; j < n; ++j) {
            const auto o = static_cast<std::size_t>(j * kf_);
            const double w = std::max(p[static_cast<Eigen::Index>(o + 2)], width_min());
            lower[o] = 0.0;
            upper[o] = height_max();
            lower[o + 1] = x_[0];
            upper[o + 1] = x_[x_.size() - 1];
            scale[o + 1] = w;
            lower[o + 2] = width_min();
            upper[o + 2] = width_max();
            scale[o + 2] = w;
            if (kf_ == 4) {
                lower[o + 3] = 0.0;
                upper[o + 3] = 1.0;
                scale[o + 3] = 1.0;
            }
        }
    }

    DeconvolutionResult::Problem final_problem;  // of the last final fit run

    // Widths narrower than a quarter of a sample would describe single samples, not bands.
    double width_min() const { return 0.25 * dx_; }
    // On a fitted background, a band wider than half the range cannot be told from the
    // background; without one, the widths may reach the range.
    double width_max() const { return nb_ > 0 ? 0.25 * span_x_ : span_x_; }
    // A band rises at most the data's span above the background (twice, for noise and
    // overlap); without a background, the data's largest magnitude.
    double height_max() const {
        const double top = nb_ > 0 ? y_range_.max - y_range_.min : y_range_.absmax;
        return 2.0 * std::max(top, 1e-300);
    }

  private:
    // The background added to r, in the order rows() adds it.
    void add_background(const double* b, double* r) const {
        for (int c = 0; c < nb_; ++c)
            for (Eigen::Index i = 0; i < x_.size(); ++i) r[i] += b[c] * basis_(i, c);
    }

    // Rows [start, start + count) of the residuals (into r) and of the Jacobian (into J, leading
    // dimension ldj) of n peaks and the background at q.
    void rows(int n, const double* q, Eigen::Index start, Eigen::Index count, double* r, double* J,
              Eigen::Index ldj) const {
        const double* xs = x_.data() + start;
        const double* ys = y_.data() + start;
        kernel::Peak peaks[kMaxPeaks];
        switch (shape_) {
            case Shape::Lorentzian:
                kernel::peaks_of<Shape::Lorentzian>(q, n, peaks);
                kernel::jacobian<Shape::Lorentzian>(peaks, n, xs, ys, count, r, J, ldj);
                break;
            case Shape::Gaussian:
                kernel::peaks_of<Shape::Gaussian>(q, n, peaks);
                kernel::jacobian<Shape::Gaussian>(peaks, n, xs, ys, count, r, J, ldj);
                break;
            case Shape::PseudoVoigt:
                kernel::peaks_of<Shape::PseudoVoigt>(q, n, peaks);
                kernel::jacobian<Shape::PseudoVoigt>(peaks, n, xs, ys, count, r, J, ldj);
                break;
        }
        const double* b = q + n * kf_;
        for (int c = 0; c < nb_; ++c) {
            double* col = J + (n * kf_ + c) * ldj;
            for (Eigen::Index i = 0; i < count; ++i) {
                col[i] = basis_(start + i, c);
                r[i] += b[c] * col[i];
            }
        }
    }

    const Array& x_;
    const Array& y_;
    Shape shape_;
    int k_, kf_, nb_;
    Model peak_;
    Progress* progress_;
    Eigen::MatrixXd basis_;
    double span_x_ = 1, dx_ = 1;
    numeric::Extremes y_range_;  // of the samples (finite, at least one)
    int max_evaluations_;
    int evaluations_ = 0;
};

}  // namespace

DeconvolutionResult ExperimentalEngine::raman_deconvolution(const Array& x_in, const Array& y_in,
                                                            double n_peaks,
                                                            const std::string& peak_type,
                                                            const RamanOptions& options,
                                                            Progress* progress) {
    int n = 1;
    if (n_peaks >= kMaxPeaks)
        n = kMaxPeaks;
    else if (n_peaks >= 1)
        n = static_cast<int>(n_peaks);
    const Shape shape = peak_type == "Gaussiano"      ? Shape::Gaussian
                        : peak_type == "Pseudo-Voigt" ? Shape::PseudoVoigt
                                                      : Shape::Lorentzian;
    if (x_in.size() != y_in.size())
        throw Error("Deconvolução falhou: colunas de tamanhos diferentes.");
    const int order = std::clamp(options.baseline_order, -1, 3);

    // The finite samples within the range, in X order.
    double lo = options.x_min.value_or(-kInf), hi = options.x_max.value_or(kInf);
    if (lo > hi) std::swap(lo, hi);
    DeconvolutionResult res;
    const Eigen::Index n_in = x_in.size();
    // Spectra mostly come whole, finite and in X order: then they are taken as they are.
    const bool whole = n_in > 0 && numeric::all_finite(x_in.data(), n_in) &&
                       numeric::all_finite(y_in.data(), n_in) && x_in[0] >= lo &&
                       x_in[n_in - 1] <= hi && std::is_sorted(x_in.data(), x_in.data() + n_in);
    if (whole) {
        res.x = x_in;
        res.y = y_in;
    } else {
        std::vector<Eigen::Index> keep;
        keep.reserve(static_cast<std::size_t>(n_in));
        for (Eigen::Index i = 0; i < n_in; ++i)
            if (std::isfinite(x_in[i]) && std::isfinite(y_in[i]) && x_in[i] >= lo && x_in[i] <= hi)
                keep.push_back(i);
        auto in_x_order = [&](Eigen::Index a, Eigen::Index b) { return x_in[a] < x_in[b]; };
        if (!std::is_sorted(keep.begin(), keep.end(), in_x_order))
            std::stable_sort(keep.begin(), keep.end(), in_x_order);
        const auto kept = static_cast<Eigen::Index>(keep.size());
        res.x.resize(kept);
        res.y.resize(kept);
        for (Eigen::Index i = 0; i < kept; ++i) {
            res.x[i] = x_in[keep[static_cast<std::size_t>(i)]];
            res.y[i] = y_in[keep[static_cast<std::size_t>(i)]];
        }
    }
    const Eigen::Index N = res.x.size();
    const Array& x = res.x;
    const Array& y = res.y;
    if (N == 0)
        throw Error(x_in.size() == 0 ? "Deconvolução falhou: espectro vazio."
                                     : "Deconvolução falhou: nenhum ponto no intervalo X.");
    PeakFit fit(x, y, shape, order, options.max_evaluations, progress);
    const int k = fit.k(), kf = fit.kf(), nb = fit.nb();
    if (N < n * kf + nb || x[N - 1] <= x[0])
        throw Error(fmt::format("Deconvolução falhou: {} pontos não bastam para {} parâmetros.", N,
                                n * kf + nb));

    // Background: the lower envelope of the chosen order (a straight line without a fitted
    // background) is taken off before the bands are searched, and starts the fitted one.
    const int env_order = std::max(order, 1);
    const Eigen::MatrixXd env_basis =
        env_order == order ? fit.basis() : legendre_basis(x, env_order);
    const double sigma = noise_sigma(y);
    const VectorXd env = lower_envelope(env_basis, y, envelope_resolution(sigma));
    const Array smooth = light_smooth(y);
    const Array free = smooth - (env_basis * env).array();
    std::vector<RamanSeed> seeds = prominent_bands(x, free, 3.0 * sigma);
    if (static_cast<int>(seeds.size()) > n) seeds.resize(static_cast<std::size_t>(n));
    std::sort(seeds.begin(), seeds.end(),
              [](const RamanSeed& a, const RamanSeed& b) { return a.centre < b.centre; });

    // Parameters in the fit's order: the peaks, then the background.
    auto layout = [&](const std::vector<double>& peaks, const VectorXd& background) {
        const int m = static_cast<int>(peaks.size()) / kf;
        VectorXd p(m * kf + nb);
        for (std::size_t i = 0; i < peaks.size(); ++i) p[static_cast<Eigen::Index>(i)] = peaks[i];
        if (nb > 0) p.tail(nb) = background;
        return p;
    };
    std::vector<double> peaks;
    for (const RamanSeed& b : seeds) {
        std::vector<double> q(static_cast<std::size_t>(kf));
        fit.seed_peak(b, q.data());
        peaks.insert(peaks.end(), q.begin(), q.end());
    }
    VectorXd background = nb > 0 ? VectorXd(env.head(nb)) : VectorXd();

    numeric::Summary s;
    int m = static_cast<int>(seeds.size());
    VectorXd p = layout(peaks, background);
    for (;;) {
        check_cancel(progress);
        if (m > 0) {
            s = fit.run(m, p, m == n);
            report(progress, m, n, "picos");
            if (s.status == numeric::Status::InvalidOptions ||
                s.status == numeric::Status::TooFewResiduals ||
                (s.status == numeric::Status::NonFinite && s.iterations == 0))
                throw Error("Deconvolução falhou: " + status_text(s));
        }
        if (m == n) break;
        // One more band where the fit so far leaves most of the spectrum unexplained.
        const Array rest = light_smooth(y - fit.model(p, m));
        std::vector<RamanSeed> bumps = prominent_bands(x, rest, 0.0);
        RamanSeed b;
        if (!bumps.empty()) {
            b = *std::max_element(
                bumps.begin(), bumps.end(),
                [](const RamanSeed& u, const RamanSeed& v) { return u.height < v.height; });
        } else {
            Eigen::Index i = 0;
            rest.maxCoeff(&i);
            b = {x[i], rest[i], 4.0 * fit.dx()};
        }
        std::vector<double> q(static_cast<std::size_t>(kf));
        fit.seed_peak(b, q.data());
        peaks.assign(p.data(), p.data() + m * kf);
        peaks.insert(peaks.end(), q.begin(), q.end());
        background = nb > 0 ? VectorXd(p.tail(nb)) : VectorXd();
        p = layout(peaks, background);
        ++m;
    }

    // Parameters left on a bound report the bound; peaks in order of X, as reported; the
    // covariance follows, through the reported parameters' derivatives by the fitted ones.
    const std::vector<SnappedBound> snapped = snap_to_bounds(p, n, kf, fit.final_problem);
    std::vector<int> by_x(static_cast<std::size_t>(n));
    std::iota(by_x.begin(), by_x.end(), 0);
    std::stable_sort(by_x.begin(), by_x.end(),
                     [&](int a, int b) { return p[a * kf + 1] < p[b * kf + 1]; });
    const int nf = n * kf + nb, np = n * k + nb;
    Eigen::MatrixXd T = Eigen::MatrixXd::Zero(np, nf);
    VectorXd q_all(np);
    const Eigen::MatrixXd Tpeak = fit.expand_jacobian();
    for (int j = 0; j < n; ++j) {
        const int from = by_x[static_cast<std::size_t>(j)] * kf;
        T.block(j * k, from, k, kf) = Tpeak;
        fit.expand(p.data() + from, q_all.data() + j * k);
    }
    for (int c = 0; c < nb; ++c) {
        T(n * k + c, n * kf + c) = 1.0;
        q_all[n * k + c] = p[n * kf + c];
    }
    const Eigen::MatrixXd cov_fit = numeric::covariance(s, static_cast<int>(N));
    const Eigen::MatrixXd cov = cov_fit.allFinite() ? Eigen::MatrixXd(T * cov_fit * T.transpose())
                                                    : Eigen::MatrixXd::Constant(np, np, kInf);

    res.params = q_all.head(n * k).array();
    res.baseline_params = q_all.tail(nb).array();
    res.errors.resize(n * k);
    for (int a = 0; a < n * k; ++a) res.errors[a] = std::sqrt(std::max(cov(a, a), 0.0));
    res.baseline = nb > 0 ? Array((fit.basis() * q_all.tail(nb)).array()) : Array::Zero(N);
    res.total = res.baseline;
    res.converged = s.success();
    res.evaluations = fit.evaluations();
    res.final_fit = fit.final_problem;
    if (!res.converged)
        res.warnings.push_back("Não convergiu: melhor ponto no limite de avaliações");
    std::vector<std::string> row_marks;
    mark_bounds(shape, snapped, p, by_x, kf, res, row_marks);

    static const std::vector<std::string> kLabels3L{"A", "x₀", "γ"}, kLabels3G{"A", "μ", "σ"},
        kLabels5{"A", "x₀", "σ", "γ", "η"};
    const auto& labels = k == 5 ? kLabels5 : (shape == Shape::Gaussian ? kLabels3G : kLabels3L);
    std::vector<std::vector<std::string>> table{{"Pico", "Centro", "FWHM", "Altura", "Área"}};
    for (int j = 0; j < n; ++j) {
        const double* q = res.params.data() + j * k;
        Array c = fit.component(q);
        res.total += c;
        res.components.push_back(std::move(c));
        std::string text = fmt::format("Pico {} [{}]\n", j + 1, peak_type);
        for (int c2 = 0; c2 < k; ++c2) text += fmt::format("  {}={:.4g}", labels[c2], q[c2]);
        res.labels.push_back(std::move(text));

        // Width and area by the delta method: their gradients by central differences.
        const auto [fwhm, area] = fwhm_area(shape, q);
        VectorXd g_fwhm(k), g_area(k);
        std::vector<double> qq(q, q + k);
        for (int c2 = 0; c2 < k; ++c2) {
            const double h = 1e-6 * std::max(std::abs(q[c2]), 1e-6);
            qq[c2] = q[c2] + h;
            const auto up = fwhm_area(shape, qq.data());
            qq[c2] = q[c2] - h;
            const auto down = fwhm_area(shape, qq.data());
            qq[c2] = q[c2];
            g_fwhm[c2] = (up.first - down.first) / (2 * h);
            g_area[c2] = (up.second - down.second) / (2 * h);
        }
        const Eigen::MatrixXd C = cov.block(j * k, j * k, k, k);
        auto se = [&](const VectorXd& g) {
            const double v = g.dot(C * g);
            return std::isfinite(v) ? std::sqrt(std::max(v, 0.0)) : kInf;
        };
        RamanBand band;
        band.centre = q[1];
        band.centre_se = res.errors[j * k + 1];
        band.height = q[0];
        band.height_se = res.errors[j * k];
        band.fwhm = fwhm;
        band.fwhm_se = se(g_fwhm);
        band.area = area;
        band.area_se = se(g_area);
        res.bands.push_back(band);
        table.push_back({std::to_string(j + 1), with_error(band.centre, band.centre_se),
                         with_error(band.fwhm, band.fwhm_se),
                         with_error(band.height, band.height_se),
                         with_error(band.area, band.area_se)});
        if (!row_marks[static_cast<std::size_t>(j)].empty())
            table.back().push_back(row_marks[static_cast<std::size_t>(j)]);
    }
    res.band_table = aligned(table);
    res.r2 = _r2(y, res.total);
    return res;
}

}  // namespace vx
