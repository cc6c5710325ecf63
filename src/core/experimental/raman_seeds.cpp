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

// The X of a fractional sample position, by linear interpolation.
double x_at(const Array& x, double pos) {
    const Eigen::Index last = x.size() - 1;
    pos = std::clamp(pos, 0.0, static_cast<double>(last));
    const auto i = std::min(static_cast<Eigen::Index>(pos), std::max<Eigen::Index>(last - 1, 0));
    if (last == 0) return x[0];
    const double f = pos - static_cast<double>(i);
    return x[i] + f * (x[i + 1] - x[i]);
}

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

// The lower envelope of y in the basis B: least squares, then every sample above the curve is
// lowered onto it and the fit repeated, until the curve stops moving (the bands are cut off and
// the background stays). Each fit is c = R⁻¹Qᵀw from one thin QR of B, in place.
VectorXd lower_envelope(const Eigen::MatrixXd& B, const Array& y) {
    const Eigen::Index N = B.rows(), k = B.cols();
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(B);
    const Eigen::MatrixXd Q = qr.householderQ() * Eigen::MatrixXd::Identity(N, k);
    const auto R = qr.matrixQR().topRows(k).triangularView<Eigen::Upper>();
    VectorXd w = y.matrix();
    auto solve = [&](const VectorXd& v) { return VectorXd(R.solve(Q.transpose() * v)); };
    VectorXd c = solve(w), c_new(k), fit(N);
    const double scale = std::max(1e-300, (y.maxCoeff() - y.minCoeff()));
    for (int it = 0; it < 100; ++it) {
        fit.noalias() = B * c;
        bool lowered = false;
        for (Eigen::Index i = 0; i < N; ++i)
            if (fit[i] < w[i]) {
                w[i] = fit[i];
                lowered = true;
            }
        if (!lowered) break;  // a fixed point: every later fit would be this one
        c_new = solve(w);
        const double moved = (B * (c_new - c)).cwiseAbs().maxCoeff();
        c = c_new;
        if (moved < 1e-6 * scale) break;
    }
    return c;
}

// Maxima of s by prominence, with their half-prominence widths: (centre, height, FWHM) in X,
// the most prominent first, those below `min_prominence` left out.
std::vector<ExperimentalEngine::RamanSeed> prominent_bands(const Array& x, const Array& s,
                                                           double min_prominence) {
    const std::vector<Eigen::Index> peaks = numeric::find_peaks(s).indices;
    const numeric::PeakWidths w = numeric::peak_widths(s, peaks, 0.5);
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
    const VectorXd env = lower_envelope(legendre_basis(x, 1), y);
    const Array free = light_smooth(y) - (legendre_basis(x, 1) * env).array();
    std::vector<RamanSeed> bands = prominent_bands(x, free, 3.0 * noise_sigma(y));
    if (static_cast<int>(bands.size()) > n) bands.resize(static_cast<std::size_t>(n));
    std::sort(bands.begin(), bands.end(),
              [](const RamanSeed& a, const RamanSeed& b) { return a.centre < b.centre; });
    return bands;
}

}  // namespace vx
