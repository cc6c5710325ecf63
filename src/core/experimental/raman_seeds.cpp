// The starting bands of a Raman deconvolution: noise, smoothing, lower envelope and prominent
// maxima of a spectrum.
#include "core/experimental/raman_internal.h"

namespace vx {

using namespace raman_detail;

namespace raman_detail {

// Noise of a spectrum from its first differences: robust to the bands, which occupy few of them.
double noise_sigma(const Array& y) {
    if (y.size() < 3) return 0.0;
    const Array d = (y.tail(y.size() - 1) - y.head(y.size() - 1)).abs();
    return 1.4826 * numeric::median(d) / std::sqrt(2.0);
}

// Light smoothing: a cubic Savitzky–Golay filter over 7 samples (5 on short series), which takes
// the noise off the maxima without widening bands of a few samples noticeably.
Array light_smooth(const Array& y) {
    const Eigen::Index n = y.size();
    if (n >= 21) return numeric::savgol_filter(y, 7, 3);
    if (n >= 9) return numeric::savgol_filter(y, 5, 3);
    return y;
}

namespace {

// The X of a fractional sample position, by linear interpolation.
double x_at(const Array& x, double pos) {
    const Eigen::Index last = x.size() - 1;
    pos = std::clamp(pos, 0.0, static_cast<double>(last));
    const auto i = std::min(static_cast<Eigen::Index>(pos), std::max<Eigen::Index>(last - 1, 0));
    if (last == 0) return x[0];
    const double f = pos - static_cast<double>(i);
    return x[i] + f * (x[i + 1] - x[i]);
}

}  // namespace

// Legendre polynomials P0…P_order of X mapped onto [-1, 1]: a well-conditioned basis for the
// background, whatever the units and offset of X.
Eigen::MatrixXd legendre_basis(const Array& x, int order) {
    const Eigen::Index n = x.size();
    Eigen::MatrixXd B(n, order + 1);
    const double lo = x[0], hi = x[n - 1];
    const double mid = 0.5 * (lo + hi), half = hi > lo ? 0.5 * (hi - lo) : 1.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double t = (x[i] - mid) / half;
        double p0 = 1.0, p1 = t;
        B(i, 0) = 1.0;
        if (order >= 1) B(i, 1) = t;
        for (int k = 2; k <= order; ++k) {
            const double p2 = ((2.0 * k - 1.0) * t * p1 - (k - 1.0) * p0) / k;
            B(i, k) = p2;
            p0 = p1;
            p1 = p2;
        }
    }
    return B;
}

namespace {

using numeric::Pack;

// Σ_j M[j·ld + i]·v[j] over the K columns of a column-major matrix, for the samples from i.
template <int K, class T>
VX_ALWAYS_INLINE T combine(const double* M, Eigen::Index ld, Eigen::Index i, const T* v) {
    T acc = T(0.0);
    for (int j = 0; j < K; ++j) {
        T m;
        if constexpr (std::is_same_v<T, Pack>)
            m = Pack::load(M + j * ld + i);
        else
            m = M[j * ld + i];
        acc += m * v[j];
    }
    return acc;
}

// One pass of the envelope over its N samples: the curve B·c lowers w wherever it lies below;
// qtw receives Qᵀw of the lowered w and, with Moved, `moved` the largest |B·d| (d: the last
// step of c). Returns whether any sample was lowered.
template <int K, bool Moved>
VX_ALWAYS_INLINE bool envelope_pass(const double* B, const double* Q, Eigen::Index N,
                                    const double* c, const double* d, double* w, double* qtw,
                                    double& moved) {
    // The coefficients in registers (w, written through, might otherwise alias them), and two
    // packs a step, each with sums of its own, so that the sums' additions overlap.
    Pack cp[K], dp[K], acc[2][K], dropped[2], hi[2], lo[2];
    for (int j = 0; j < K; ++j) {
        cp[j] = Pack(c[j]);
        dp[j] = Pack(Moved ? d[j] : 0.0);
    }
    auto one = [&](int h, Eigen::Index i) {
        const Pack fit = combine<K, Pack>(B, N, i, cp);
        if constexpr (Moved) {
            const Pack step = combine<K, Pack>(B, N, i, dp);
            hi[h] = select(step > hi[h], step, hi[h]);
            lo[h] = select(step < lo[h], step, lo[h]);
        }
        const Pack old = Pack::load(w + i);
        const Pack now = select(fit < old, fit, old);
        dropped[h] += old - now;
        now.store(w + i);
        for (int j = 0; j < K; ++j) acc[h][j] += Pack::load(Q + j * N + i) * now;
    };
    constexpr Eigen::Index kStep = 2 * Pack::size;
    const Eigen::Index pairs = N / kStep * kStep;
    for (Eigen::Index i = 0; i < pairs; i += kStep) {
        one(0, i);
        one(1, i + Pack::size);
    }
    Eigen::Index i = pairs;
    if (i + Pack::size <= N) {
        one(0, i);
        i += Pack::size;
    }
    double tail[K] = {}, drop = 0.0, top = 0.0, bottom = 0.0;
    for (; i < N; ++i) {
        const double fit = combine<K, double>(B, N, i, c);
        if constexpr (Moved) {
            const double step = combine<K, double>(B, N, i, d);
            top = std::max(top, step);
            bottom = std::min(bottom, step);
        }
        if (fit < w[i]) {
            drop += w[i] - fit;
            w[i] = fit;
        }
        for (int j = 0; j < K; ++j) tail[j] += Q[j * N + i] * w[i];
    }
    for (int j = 0; j < K; ++j) {
        const Pack a = acc[0][j] + acc[1][j];
        qtw[j] = (a[0] + a[1]) + (a[2] + a[3]) + tail[j];
    }
    for (int h = 0; h < 2; ++h)
        for (int l = 0; l < Pack::size; ++l) {
            drop += dropped[h][l];
            top = std::max(top, hi[h][l]);
            bottom = std::min(bottom, lo[h][l]);
        }
    moved = std::max(top, -bottom);
    // Each lowered sample adds a positive amount: the sum is zero only if none was.
    return drop > 0.0;
}

template <int K>
VX_ALWAYS_INLINE bool envelope_pass(const double* B, const double* Q, Eigen::Index N,
                                    const double* c, const double* d, double* w, double* qtw,
                                    double& moved) {
    return d ? envelope_pass<K, true>(B, Q, N, c, d, w, qtw, moved)
             : envelope_pass<K, false>(B, Q, N, c, d, w, qtw, moved);
}

[[gnu::flatten]] VX_CLONES bool envelope_pass(int k, const double* B, const double* Q,
                                              Eigen::Index N, const double* c, const double* d,
                                              double* w, double* qtw, double& moved) {
    switch (k) {
        case 1:
            return envelope_pass<1>(B, Q, N, c, d, w, qtw, moved);
        case 2:
            return envelope_pass<2>(B, Q, N, c, d, w, qtw, moved);
        case 3:
            return envelope_pass<3>(B, Q, N, c, d, w, qtw, moved);
        default:
            return envelope_pass<4>(B, Q, N, c, d, w, qtw, moved);
    }
}

}  // namespace

// The lower envelope of y in the basis B: least squares, then every sample above the curve is
// lowered onto it and the fit repeated, until the curve stops moving (the bands are cut off and
// the background stays). Each fit is c = R⁻¹Qᵀw from one thin QR of B. A pass over the samples
// lowers w onto the curve, gathers Qᵀw for the next fit and measures how far the last fit moved
// the curve, all at once.
VectorXd lower_envelope(const Eigen::MatrixXd& B, const Array& y, double resolution) {
    const Eigen::Index N = B.rows(), k = B.cols();
    if (k < 1 || k > 4) throw Error("Deconvolução falhou: linha de base de ordem acima de 3.");
    // The thin QR by Gram–Schmidt with one reorthogonalisation ("twice is enough"): exact to
    // rounding for the few well-conditioned columns of a Legendre basis, in 2k passes over B
    // where Householder's reflections and forming Q from them cost several times that.
    Eigen::MatrixXd Q = B;
    Eigen::MatrixXd Rm = Eigen::MatrixXd::Zero(k, k);
    for (Eigen::Index j = 0; j < k; ++j) {
        for (int pass = 0; pass < 2; ++pass)
            for (Eigen::Index i = 0; i < j; ++i) {
                const double r = Q.col(i).dot(Q.col(j));
                Q.col(j) -= r * Q.col(i);
                Rm(i, j) += r;
            }
        const double norm = Q.col(j).norm();
        if (!(norm > 0.0)) throw Error("Deconvolução falhou: linha de base indeterminada.");
        Q.col(j) /= norm;
        Rm(j, j) = norm;
    }
    const auto R = Rm.triangularView<Eigen::Upper>();
    VectorXd w = y.matrix();
    VectorXd c = R.solve(Q.transpose() * w);
    const double tolerance =
        std::max(1e-6 * std::max(1e-300, (y.maxCoeff() - y.minCoeff())), resolution);
    // A straight line (a constant column and a monotonic one) moves most at an end: its move
    // needs no pass over the samples.
    bool line = k == 2 && (B.col(0).array() == B(0, 0)).all();
    if (line) {
        const auto t = B.col(1).array();
        line = (t.tail(N - 1) >= t.head(N - 1)).all() || (t.tail(N - 1) <= t.head(N - 1)).all();
    }
    auto end_move = [&](const VectorXd& d) {
        const double first = std::fma(B(0, 1), d[1], B(0, 0) * d[0]);
        const double last = std::fma(B(N - 1, 1), d[1], B(N - 1, 0) * d[0]);
        return std::max(std::abs(first), std::abs(last));
    };
    VectorXd step(k), qtw(k);
    double moved = 0.0;
    for (int it = 0; it < 100; ++it) {
        // The last fit's move is known in this pass, before the lowering it would start is used.
        const bool lowered =
            envelope_pass(static_cast<int>(k), B.data(), Q.data(), N, c.data(),
                          it > 0 && !line ? step.data() : nullptr, w.data(), qtw.data(), moved);
        if (it > 0 && line) moved = end_move(step);
        if (it > 0 && moved < tolerance) break;
        if (!lowered) break;  // a fixed point: every later fit would be this one
        const VectorXd c_new = R.solve(qtw);
        step = c_new - c;
        c = c_new;
    }
    return c;
}

// Maxima of s by prominence, with their half-prominence widths: (centre, height, FWHM) in X,
// the most prominent first, those below `min_prominence` left out.
std::vector<ExperimentalEngine::RamanSeed> prominent_bands(const Array& x, const Array& s,
                                                           double min_prominence) {
    std::vector<Eigen::Index> peaks;
    const numeric::PeakWidths w =
        numeric::peak_widths(s, numeric::find_peaks(s).indices, 0.5, min_prominence, peaks);
    std::vector<std::size_t> order(peaks.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return w.prominences[a] > w.prominences[b];
    });
    std::vector<ExperimentalEngine::RamanSeed> out;
    for (std::size_t j : order) {
        if (!(w.prominences[j] >= min_prominence) || w.prominences[j] <= 0.0) break;
        const Eigen::Index i = peaks[j];
        // The vertex of the parabola through the top three samples places the centre between
        // samples.
        double pos = static_cast<double>(i);
        const double a = s[i - 1], b = s[i], c = s[i + 1];
        const double curv = a - 2.0 * b + c;
        if (curv < 0.0) pos += std::clamp(0.5 * (a - c) / curv, -0.5, 0.5);
        const double fwhm = x_at(x, w.right[j]) - x_at(x, w.left[j]);
        out.push_back({x_at(x, pos), b, fwhm});
    }
    return out;
}

}  // namespace raman_detail

std::vector<ExperimentalEngine::RamanSeed> ExperimentalEngine::_raman_seeds(const Array& x,
                                                                            const Array& y, int n) {
    const Eigen::Index N = x.size();
    if (N < 3 || y.size() != N || n < 1) return {};
    const double sigma = noise_sigma(y);
    const Eigen::MatrixXd B = legendre_basis(x, 1);
    const VectorXd env = lower_envelope(B, y, envelope_resolution(sigma));
    const Array free = light_smooth(y) - (B * env).array();
    std::vector<RamanSeed> bands = prominent_bands(x, free, 3.0 * sigma);
    if (static_cast<int>(bands.size()) > n) bands.resize(static_cast<std::size_t>(n));
    std::sort(bands.begin(), bands.end(),
              [](const RamanSeed& a, const RamanSeed& b) { return a.centre < b.centre; });
    return bands;
}

}  // namespace vx
