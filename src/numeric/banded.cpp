#include "numeric/banded.h"

#include <algorithm>
#include <cmath>

namespace vx::numeric {

SymmetricBanded::SymmetricBanded(Eigen::Index n, int half_bandwidth)
    : n_(n), p_(std::max(half_bandwidth, 0)) {
    a_.reserve(static_cast<std::size_t>(p_) + 1);
    for (int d = 0; d <= p_; ++d) a_.push_back(Array::Zero(n));
}

bool SymmetricBanded::factorize() {
    l_.assign(static_cast<std::size_t>(p_) + 1, Array::Zero(n_));
    dinv_.resize(n_);
    Array dd(n_);
    // Column-by-column LDL^T: D(j) = A(j,j) - sum_k L(j,k)^2 D(k);
    // L(i,j) = (A(i,j) - sum_k L(i,k) L(j,k) D(k)) / D(j) for j < i <= j + p.
    for (Eigen::Index j = 0; j < n_; ++j) {
        double djj = a_[0][j];
        const Eigen::Index k0 = std::max<Eigen::Index>(0, j - p_);
        for (Eigen::Index k = k0; k < j; ++k) {
            const double ljk = l_[static_cast<std::size_t>(j - k)][k];
            djj -= ljk * ljk * dd[k];
        }
        if (!(djj > 0.0) || !std::isfinite(djj)) return false;
        dd[j] = djj;
        dinv_[j] = 1.0 / djj;
        const Eigen::Index imax = std::min<Eigen::Index>(n_ - 1, j + p_);
        for (Eigen::Index i = j + 1; i <= imax; ++i) {
            double s = a_[static_cast<std::size_t>(i - j)][j];
            for (Eigen::Index k = std::max<Eigen::Index>(0, i - p_); k < j; ++k)
                s -= l_[static_cast<std::size_t>(i - k)][k] *
                     l_[static_cast<std::size_t>(j - k)][k] * dd[k];
            l_[static_cast<std::size_t>(i - j)][j] = s / djj;
        }
    }
    return true;
}

Array SymmetricBanded::solve(const Array& b) const {
    Array z = b;
    // Forward: L u = b.
    for (Eigen::Index i = 0; i < n_; ++i) {
        double s = z[i];
        for (Eigen::Index k = std::max<Eigen::Index>(0, i - p_); k < i; ++k)
            s -= l_[static_cast<std::size_t>(i - k)][k] * z[k];
        z[i] = s;
    }
    // Diagonal, then backward: L^T z = D^-1 u.
    for (Eigen::Index i = n_; i-- > 0;) {
        double s = z[i] * dinv_[i];
        const Eigen::Index kmax = std::min<Eigen::Index>(n_ - 1, i + p_);
        for (Eigen::Index k = i + 1; k <= kmax; ++k)
            s -= l_[static_cast<std::size_t>(k - i)][i] * z[k];
        z[i] = s;
    }
    return z;
}

}  // namespace vx::numeric
