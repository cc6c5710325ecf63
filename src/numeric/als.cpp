#include "numeric/als.h"

#include <cmath>
#include <vector>

#include "numeric/banded.h"

namespace vx::numeric {
namespace {

// Entries of D^T D for n samples, D the (n - 2) x n second-difference matrix, by position; the
// pattern is symmetric under reversal, so both ends of the elimination use it as it stands.
inline double dtd0(Eigen::Index i, Eigen::Index n) {
    return (i <= n - 3 ? 1.0 : 0.0) + (i >= 1 && i <= n - 2 ? 4.0 : 0.0) + (i >= 2 ? 1.0 : 0.0);
}
inline double dtd1(Eigen::Index i, Eigen::Index n) {  // (i + 1, i)
    return -2.0 * ((i >= 1 && i - 1 <= n - 3 ? 1.0 : 0.0) + (i <= n - 3 ? 1.0 : 0.0));
}

// Short series: the general banded solver.
std::optional<Array> als_small(const Array& y, double lam, double p, int niter) {
    const Eigen::Index n = y.size();
    SymmetricBanded a(n, 2);
    for (Eigen::Index i = 0; i < n; ++i) {
        if (i + 1 < n) a.lower(1, i) = lam * dtd1(i, n);
        if (i + 2 < n) a.lower(2, i) = lam;
    }
    Array w = Array::Ones(n);
    Array z = y;
    for (int it = 0; it < niter; ++it) {
        for (Eigen::Index i = 0; i < n; ++i) a.lower(0, i) = w[i] + lam * dtd0(i, n);
        if (!a.factorize()) return std::nullopt;
        z = w * y;
        a.solve_in_place(z);
        // Once no weight changes, every further solve repeats this one exactly.
        bool changed = false;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double wi = y[i] > z[i] ? p : 1.0 - p;
            changed |= wi != w[i];
            w[i] = wi;
        }
        if (!changed) break;
    }
    return z;
}

// One end of the elimination, in its own order (from the top, or from the bottom backwards).
struct Sweep {
    double* z;        // solution, strided
    const double* y;  // data, strided
    double* w;        // weights, strided
    Eigen::Index stride;
    Eigen::Index rows;       // rows eliminated from this end
    std::vector<double> l1;  // L(i + 1, i); L(i + 2, i) is lam / D(i)
    std::vector<double> dinv;
    double& Z(Eigen::Index i) const { return z[i * stride]; }
    double Y(Eigen::Index i) const { return y[i * stride]; }
    double& W(Eigen::Index i) const { return w[i * stride]; }
};

}  // namespace

std::optional<Array> als_baseline(const Array& y, double lam, double p, int niter) {
    const Eigen::Index n = y.size();
    if (n < 8) return als_small(y, lam, p, niter);
    // The system is eliminated from both ends at once: every row of an LDL^T sweep waits for
    // the reciprocal of the previous pivot, and two independent sweeps overlap in the CPU. The
    // sweeps meet in a 2 x 2 system at rows k, k + 1. Building the matrix, the right-hand side
    // and the new weights happen inside the sweeps, so each iteration reads the arrays twice.
    const Eigen::Index k = n / 2;
    Array z(n);
    Array w = Array::Ones(n);
    Sweep top{z.data(), y.data(), w.data(), 1, k, {}, {}};
    Sweep bot{z.data() + (n - 1), y.data() + (n - 1), w.data() + (n - 1), -1, n - k - 2, {}, {}};
    for (Sweep* s : {&top, &bot}) {
        s->l1.resize(static_cast<std::size_t>(s->rows) + 1);
        s->dinv.resize(static_cast<std::size_t>(s->rows));
    }
    const double weight[2] = {1.0 - p, p};

    // Row i of a sweep: pivot, multipliers and forward substitution.
    auto forward = [&](Sweep& s, Eigen::Index i) {
        double* l1 = s.l1.data();
        double* dinv = s.dinv.data();
        const double wi = s.W(i);
        double d = wi + lam * dtd0(i, n);
        double u = wi * s.Y(i);
        if (i >= 2) {
            const double l2 = lam * dinv[i - 2];
            d -= lam * l2;
            u -= l2 * s.Z(i - 2);
            const double num = lam * dtd1(i - 1, n) - lam * l1[i - 2];
            l1[i - 1] = num * dinv[i - 1];
            d -= l1[i - 1] * num;
            u -= l1[i - 1] * s.Z(i - 1);
        } else if (i == 1) {
            const double num = lam * dtd1(0, n);
            l1[0] = num * dinv[0];
            d -= l1[0] * num;
            u -= l1[0] * s.Z(0);
        }
        dinv[i] = 1.0 / d;
        s.Z(i) = u;
        return d > 0.0 && std::isfinite(d);
    };
    // Row i of a sweep on the way back: solution and the new weight.
    // Whether a weight changed in this iteration: once none does, every further solve would
    // repeat the last one exactly, and the iterations stop.
    bool changed = false;
    auto backward = [&](Sweep& s, Eigen::Index i) {
        const double zi = s.Z(i) * s.dinv[i] - s.l1[i] * s.Z(i + 1) - lam * s.dinv[i] * s.Z(i + 2);
        s.Z(i) = zi;
        const double wi = weight[s.Y(i) > zi];
        changed |= wi != s.W(i);
        s.W(i) = wi;
    };
    // What a sweep's rows take from its two meeting rows: (first, second, cross) of the
    // Schur complement and of the right-hand side.
    struct Share {
        double first, second, cross, r_first, r_second;
    };
    auto share = [&](Sweep& s) {
        const Eigen::Index K = s.rows;
        double* l1 = s.l1.data();
        const double* dinv = s.dinv.data();
        const double l2a = lam * dinv[K - 2];  // L(K, K - 2)
        const double num = lam * dtd1(K - 1, n) - lam * l1[K - 2];
        l1[K - 1] = num * dinv[K - 1];         // L(K, K - 1)
        const double l2b = lam * dinv[K - 1];  // L(K + 1, K - 1)
        return Share{lam * l2a + l1[K - 1] * num, lam * l2b, l2b * num,
                     l1[K - 1] * s.Z(K - 1) + l2a * s.Z(K - 2), l2b * s.Z(K - 1)};
    };

    const Eigen::Index common = std::min(top.rows, bot.rows);
    for (int it = 0; it < niter; ++it) {
        bool ok = true;
        for (Eigen::Index i = 0; i < common; ++i) {
            ok &= forward(top, i);
            ok &= forward(bot, i);
        }
        for (Eigen::Index i = common; i < top.rows; ++i) ok &= forward(top, i);
        for (Eigen::Index i = common; i < bot.rows; ++i) ok &= forward(bot, i);
        if (!ok) return std::nullopt;
        const Share t = share(top);  // rows k, k + 1
        const Share b = share(bot);  // rows k + 1, k
        const double s11 = w[k] + lam * dtd0(k, n) - t.first - b.second;
        const double s22 = w[k + 1] + lam * dtd0(k + 1, n) - t.second - b.first;
        const double s21 = lam * dtd1(k, n) - t.cross - b.cross;
        const double det = s11 * s22 - s21 * s21;
        if (!(s11 > 0.0) || !(det > 0.0) || !std::isfinite(det)) return std::nullopt;
        const double r1 = w[k] * y[k] - t.r_first - b.r_second;
        const double r2 = w[k + 1] * y[k + 1] - t.r_second - b.r_first;
        z[k] = (s22 * r1 - s21 * r2) / det;
        z[k + 1] = (s11 * r2 - s21 * r1) / det;
        changed = false;
        for (Eigen::Index j : {k, k + 1}) {
            const double wj = weight[y[j] > z[j]];
            changed |= wj != w[j];
            w[j] = wj;
        }
        Eigen::Index i = top.rows - 1, r = bot.rows - 1;
        for (; i >= 0 && r >= 0; --i, --r) {
            backward(top, i);
            backward(bot, r);
        }
        for (; i >= 0; --i) backward(top, i);
        for (; r >= 0; --r) backward(bot, r);
        if (!changed) break;
    }
    if (niter < 1) return y;
    return z;
}

}  // namespace vx::numeric
