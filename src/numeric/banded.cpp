#include "numeric/banded.h"

#include <algorithm>
#include <cmath>

namespace vx::numeric {

// Pentadiagonal systems from this size on are eliminated from both ends.
constexpr Eigen::Index kTwoEnded = 8;

SymmetricBanded::SymmetricBanded(Eigen::Index n, int half_bandwidth)
    : n_(n), p_(std::max(half_bandwidth, 0)) {
    a_.reserve(static_cast<std::size_t>(p_) + 1);
    for (int d = 0; d <= p_; ++d) a_.push_back(Array::Zero(n));
}

bool SymmetricBanded::factorize() {
    if (p_ == 2 && n_ >= kTwoEnded) return factorize_penta();
    if (l_.size() != static_cast<std::size_t>(p_) + 1 || l_[0].size() != n_)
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

// The pentadiagonal case (the ALS system). Each row of an LDL^T factorisation waits for the
// reciprocal of the previous pivot, so a single sweep is bound by division latency. Instead
// the matrix is eliminated from both ends at once (two independent recurrences that the CPU
// overlaps) and the two sweeps meet in a 2 x 2 system at rows k, k + 1. Since
// L(i, i-2) D(i-2) = A(i, i-2), each row needs one reciprocal.
namespace {

// Strided view of a band, so that the bottom sweep reads the matrix in reverse order.
struct View {
    const double* p;
    Eigen::Index stride;
    double operator[](Eigen::Index i) const { return p[i * stride]; }
};

}  // namespace

bool SymmetricBanded::factorize_penta() {
    const Eigen::Index n = n_;
    k_ = n / 2;
    const View a0{a_[0].data(), 1}, a1{a_[1].data(), 1}, a2{a_[2].data(), 1};
    // Reversed matrix B(r, c) = A(n-1-r, n-1-c): B(r+1, r) = a1[n-2-r], B(r+2, r) = a2[n-3-r].
    const View b0{a_[0].data() + (n - 1), -1}, b1{a_[1].data() + (n - 2), -1},
        b2{a_[2].data() + (n - 3), -1};
    top_.rows = k_;
    bottom_.rows = n - k_ - 2;
    for (Chain* c : {&top_, &bottom_}) {
        c->l1.resize(static_cast<std::size_t>(c->rows) + 1);
        c->l2.resize(static_cast<std::size_t>(c->rows) + 1);
        c->dinv.resize(static_cast<std::size_t>(c->rows));
    }
    // One row of a sweep; returns false for a pivot that is not positive.
    auto step = [](Chain& c, const View& d0, const View& d1, const View& d2, Eigen::Index i) {
        double* l1 = c.l1.data();
        double* l2 = c.l2.data();
        double* dinv = c.dinv.data();
        double d = d0[i];
        double num = 0.0;
        if (i >= 2) {
            l2[i - 2] = d2[i - 2] * dinv[i - 2];
            d -= d2[i - 2] * l2[i - 2];
            num = d1[i - 1] - d2[i - 2] * l1[i - 2];
        } else if (i == 1) {
            num = d1[0];
        }
        if (i >= 1) {
            l1[i - 1] = num * dinv[i - 1];
            d -= l1[i - 1] * num;
        }
        dinv[i] = 1.0 / d;
        return d > 0.0 && std::isfinite(d);
    };
    bool ok = true;
    const Eigen::Index common = std::min(top_.rows, bottom_.rows);
    for (Eigen::Index i = 0; i < common; ++i) {
        ok &= step(top_, a0, a1, a2, i);
        ok &= step(bottom_, b0, b1, b2, i);
    }
    for (Eigen::Index i = common; i < top_.rows; ++i) ok &= step(top_, a0, a1, a2, i);
    for (Eigen::Index i = common; i < bottom_.rows; ++i) ok &= step(bottom_, b0, b1, b2, i);
    if (!ok) return false;

    // What eliminating a sweep's rows takes from its two meeting rows K (first) and K + 1.
    struct Share {
        double first, second, cross;
    };
    auto share = [](Chain& c, const View& d1, const View& d2) {
        const Eigen::Index K = c.rows;
        double* l1 = c.l1.data();
        double* l2 = c.l2.data();
        const double* dinv = c.dinv.data();
        l2[K - 2] = d2[K - 2] * dinv[K - 2];
        const double num = d1[K - 1] - d2[K - 2] * l1[K - 2];
        l1[K - 1] = num * dinv[K - 1];
        l2[K - 1] = d2[K - 1] * dinv[K - 1];
        return Share{d2[K - 2] * l2[K - 2] + l1[K - 1] * num, d2[K - 1] * l2[K - 1],
                     l2[K - 1] * num};
    };
    const Share t = share(top_, a1, a2);     // rows k, k + 1
    const Share b = share(bottom_, b1, b2);  // rows k + 1, k
    s11_ = a0[k_] - t.first - b.second;
    s22_ = a0[k_ + 1] - t.second - b.first;
    s21_ = a1[k_] - t.cross - b.cross;
    const double det = s11_ * s22_ - s21_ * s21_;
    return s11_ > 0.0 && det > 0.0 && std::isfinite(det);
}

void SymmetricBanded::solve_penta(Array& z) const {
    const Eigen::Index n = n_;
    const Eigen::Index k = k_;
    double* zt = z.data();
    // The bottom sweep works on the reversed vector: local r is global n - 1 - r.
    auto rev = [&](Eigen::Index r) -> double& { return zt[n - 1 - r]; };
    const double* tl1 = top_.l1.data();
    const double* tl2 = top_.l2.data();
    const double* bl1 = bottom_.l1.data();
    const double* bl2 = bottom_.l2.data();
    const Eigen::Index kt = top_.rows, kb = bottom_.rows;
    // Forward substitution from both ends.
    if (kt > 1) zt[1] -= tl1[0] * zt[0];
    if (kb > 1) rev(1) -= bl1[0] * rev(0);
    const Eigen::Index common = std::min(kt, kb);
    for (Eigen::Index i = 2; i < common; ++i) {
        zt[i] -= tl1[i - 1] * zt[i - 1] + tl2[i - 2] * zt[i - 2];
        rev(i) -= bl1[i - 1] * rev(i - 1) + bl2[i - 2] * rev(i - 2);
    }
    for (Eigen::Index i = std::max<Eigen::Index>(common, 2); i < kt; ++i)
        zt[i] -= tl1[i - 1] * zt[i - 1] + tl2[i - 2] * zt[i - 2];
    for (Eigen::Index i = std::max<Eigen::Index>(common, 2); i < kb; ++i)
        rev(i) -= bl1[i - 1] * rev(i - 1) + bl2[i - 2] * rev(i - 2);
    // The meeting rows take the shares of both sweeps, then the 2 x 2 system is solved.
    double r1 =
        zt[k] - tl1[kt - 1] * zt[kt - 1] - tl2[kt - 2] * zt[kt - 2] - bl2[kb - 1] * rev(kb - 1);
    double r2 = zt[k + 1] - tl2[kt - 1] * zt[kt - 1] - bl1[kb - 1] * rev(kb - 1) -
                bl2[kb - 2] * rev(kb - 2);
    const double det = s11_ * s22_ - s21_ * s21_;
    zt[k] = (s22_ * r1 - s21_ * r2) / det;
    zt[k + 1] = (s11_ * r2 - s21_ * r1) / det;
    // Back substitution outwards from the meeting rows.
    const double* tdinv = top_.dinv.data();
    const double* bdinv = bottom_.dinv.data();
    Eigen::Index i = kt - 1, r = kb - 1;
    for (; i >= 0 && r >= 0; --i, --r) {
        zt[i] = zt[i] * tdinv[i] - tl1[i] * zt[i + 1] - tl2[i] * zt[i + 2];
        rev(r) = rev(r) * bdinv[r] - bl1[r] * rev(r + 1) - bl2[r] * rev(r + 2);
    }
    for (; i >= 0; --i) zt[i] = zt[i] * tdinv[i] - tl1[i] * zt[i + 1] - tl2[i] * zt[i + 2];
    for (; r >= 0; --r) rev(r) = rev(r) * bdinv[r] - bl1[r] * rev(r + 1) - bl2[r] * rev(r + 2);
}

void SymmetricBanded::solve_in_place(Array& z) const {
    if (p_ == 2 && n_ >= kTwoEnded) {
        solve_penta(z);
        return;
    }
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
}

Array SymmetricBanded::solve(const Array& b) const {
    Array z = b;
    solve_in_place(z);
    return z;
}

}  // namespace vx::numeric
