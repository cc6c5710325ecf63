#include "numeric/savgol.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <Eigen/QR>

#include "numeric/vecmath.h"

namespace vx::numeric {
namespace {

void check(int window, int polyorder) {
    if (window < 1 || window % 2 == 0)
        throw std::invalid_argument("savgol: window must be a positive odd number");
    if (polyorder < 0 || polyorder >= window)
        throw std::invalid_argument("savgol: polyorder must be less than the window");
}

// Vandermonde matrix of degree polyorder at the centred positions -h .. h.
Eigen::MatrixXd vandermonde(int window, int polyorder) {
    const int h = window / 2;
    Eigen::MatrixXd a(window, polyorder + 1);
    for (int i = 0; i < window; ++i) {
        double t = 1.0;
        for (int j = 0; j <= polyorder; ++j) {
            a(i, j) = t;
            t *= static_cast<double>(i - h);
        }
    }
    return a;
}

// Pseudo-inverse of the Vandermonde matrix: row j maps a window to the j-th coefficient.
Eigen::MatrixXd fit_operator(int window, int polyorder) {
    const Eigen::MatrixXd a = vandermonde(window, polyorder);
    Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXd> cod(a);
    return cod.pseudoInverse();
}

// The projection of a window onto its fitted polynomial, evaluated at every position (window x
// window): row h gives the interior's weights, the rows before and after it the ends'. Made once
// per window and order: a batch smooths thousands of spectra with the same one, and its
// decomposition costs as much as smoothing a thousand samples.
std::shared_ptr<const Eigen::MatrixXd> projection(int window, int polyorder) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::shared_ptr<const Eigen::MatrixXd>> made;
    const std::lock_guard<std::mutex> lock(mutex);
    auto& entry = made[{window, polyorder}];
    if (!entry)
        entry = std::make_shared<const Eigen::MatrixXd>(vandermonde(window, polyorder) *
                                                        fit_operator(window, polyorder));
    return entry;
}

// The interior, where every window is whole: the weights are symmetric, so the samples at
// equal distance from the centre are paired; four outputs at a time in vector lanes, each
// summed in the same order as the scalar loop of the last few.
VX_CLONES void _smooth_interior(const double* yp, double* op, Eigen::Index n, int h,
                                const double* c) {
    Eigen::Index i = h;
    const Pack ch(c[h]);
    for (; i + Pack::size <= n - h; i += Pack::size) {
        Pack s = ch * Pack::load(yp + i);
        for (int j = 0; j < h; ++j)
            s += Pack(c[j]) * (Pack::load(yp + i - h + j) + Pack::load(yp + i + h - j));
        s.store(op + i);
    }
    for (; i < n - h; ++i) {
        double s = c[h] * yp[i];
        for (int j = 0; j < h; ++j) s += c[j] * (yp[i - h + j] + yp[i + h - j]);
        op[i] = s;
    }
}

}  // namespace

Eigen::VectorXd savgol_coeffs(int window, int polyorder) {
    check(window, polyorder);
    return fit_operator(window, polyorder).row(0).transpose();
}

Array savgol_filter(const Array& y, int window, int polyorder) {
    check(window, polyorder);
    const Eigen::Index n = y.size();
    if (window > n) throw std::invalid_argument("savgol: window longer than the series");
    const int h = window / 2;
    const std::shared_ptr<const Eigen::MatrixXd> made = projection(window, polyorder);
    const Eigen::MatrixXd& proj = *made;
    std::vector<double> c(static_cast<std::size_t>(window));
    for (int j = 0; j < window; ++j) c[static_cast<std::size_t>(j)] = proj(h, j);

    Array out(n);
    const double* yp = y.data();
    double* op = out.data();
    _smooth_interior(yp, op, n, h, c.data());
    // Ends: the polynomial fitted to the first (last) window supplies the outer h values.
    for (int r = 0; r < h; ++r) {
        double s0 = 0.0, s1 = 0.0;
        const int rr = window - h + r;
        for (int j = 0; j < window; ++j) {
            s0 += proj(r, j) * yp[j];
            s1 += proj(rr, j) * yp[n - window + j];
        }
        op[r] = s0;
        op[n - h + r] = s1;
    }
    return out;
}

}  // namespace vx::numeric
