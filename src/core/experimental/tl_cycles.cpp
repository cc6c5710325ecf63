// The chopper cycles inside one recording: cutting them at the period and their mean.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>
#include <vector>

#include <Eigen/Dense>

#include "base/error.h"
#include "core/experimental/tl_average_internal.h"
#include "core/experimental_engine.h"
#include "numeric/autocorr.h"
#include "numeric/interp.h"
#include "numeric/least_squares.h"
#include "numeric/order.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"

namespace vx {

using namespace tl_avg;

namespace {

// y at time t by linear interpolation of (x, y), the end segments extended; `hint` is the index
// of the last segment used and only moves forwards, so rising times cost O(1) each.
double value_at(const Array& x, const Array& y, double t, Eigen::Index& hint) {
    const Eigen::Index N = x.size();
    while (hint + 2 < N && x[hint + 1] <= t) ++hint;
    const double x0 = x[hint], x1 = x[hint + 1];
    const double w = x1 != x0 ? (t - x0) / (x1 - x0) : 0.0;
    return y[hint] + w * (y[hint + 1] - y[hint]);
}

// The values of y at t0 + grid[j] (linear interpolation of (x, y), the end segments extended)
// into out[j]. `i0` is the segment holding t0. On an evenly sampled recording the segment of
// t0 + grid[j] is i0 + j for every j (grid has the mean step), so no search is needed; when
// some time falls outside that segment (uneven steps) each one is looked up instead.
void cut_cycle(const Array& x, const Array& y, double t0, const Array& grid, Eigen::Index i0,
               double* out) {
    const Eigen::Index N = x.size(), M = grid.size();
    if (i0 + M <= N - 1) {
        const double* xp = x.data() + i0;
        const double* yp = y.data() + i0;
        const double* g = grid.data();
        bool ok = true;
        for (Eigen::Index j = 0; j < M; ++j) {
            const double w = (t0 + g[j] - xp[j]) / (xp[j + 1] - xp[j]);
            ok &= w >= -1e-9 && w <= 1 + 1e-9;
            out[j] = yp[j] + w * (yp[j + 1] - yp[j]);
        }
        if (ok) return;
    }
    Eigen::Index hint = std::max<Eigen::Index>(0, std::min(i0, N - 2));
    for (Eigen::Index j = 0; j < M; ++j) out[j] = value_at(x, y, t0 + grid[j], hint);
}

// Mean and squared deviations of a group of cycles (Chan's pairwise update merges groups).
struct Moments {
    Array mean, m2;
    long long n = 0;
    void merge(const Moments& o) {
        if (o.n == 0) return;
        if (n == 0) {
            *this = o;
            return;
        }
        const double na = static_cast<double>(n), nb = static_cast<double>(o.n);
        const Array delta = o.mean - mean;
        mean += delta * (nb / (na + nb));
        m2 += o.m2 + delta.square() * (na * nb / (na + nb));
        n += o.n;
    }
};

}  // namespace

namespace tl_avg {

// average_tl_intra with the period T known.
CycleAverage cycles_at(const Array& x, const Array& y, double T, std::optional<int> n_cycles,
                       bool normalize, double start, Progress* progress) {
    const Eigen::Index N = x.size();
    const double span = x[N - 1] - x[0];
    start = std::isfinite(start) ? std::fmod(start, T) : 0.0;
    if (start < 0) start += T;

    const double n_max_d = std::floor((span - start) / T);
    const long long n_max = static_cast<long long>(std::max(n_max_d, 0.0));
    long long n = n_max;
    if (n_cycles && *n_cycles != 0) n = std::min<long long>(*n_cycles, n_max);
    if (n < 1) throw Error(fmt::format("Período detectado ({:.4g}) maior que o sinal total.", T));

    // One cycle on the recording's own step: t_j = j·dt for every t_j < T.
    const double dt = mean_step(x);
    const Eigen::Index M =
        std::max<Eigen::Index>(1, static_cast<Eigen::Index>(std::ceil(T / dt - 1e-9)));
    CycleAverage out;
    out.period = T;
    out.span = span;
    out.t = Array::LinSpaced(M, 0.0, static_cast<double>(M - 1) * dt);
    if (M < 4) throw Error("Nenhum ciclo completo encontrado no sinal.");

    // The cycles go in groups of consecutive ones, side by side on the pool; each group's
    // moments are taken about its first cycle and the groups are merged in order, so the result
    // does not depend on the threads.
    const double* xb = x.data();
    const double* xe = x.data() + N;
    const long long groups = std::min<long long>(n, 16);
    std::vector<Moments> parts(static_cast<size_t>(groups));
    std::atomic<long long> done{0};
    numeric::parallel_for(static_cast<size_t>(groups), [&](size_t g) {
        check_cancel(progress);
        const long long k0 = n * static_cast<long long>(g) / groups;
        const long long k1 = n * static_cast<long long>(g + 1) / groups;
        Array yc(M), first(M), sum = Array::Zero(M), sq = Array::Zero(M);
        long long used = 0;
        for (long long k = k0; k < k1; ++k) {
            const double t0 = x[0] + start + static_cast<double>(k) * T;
            const Eigen::Index a0 = std::lower_bound(xb, xe, t0) - xb;
            const Eigen::Index a1 = std::lower_bound(xb, xe, t0 + T) - xb;
            if (a1 - a0 < 4) continue;
            cut_cycle(x, y, t0, out.t, std::max<Eigen::Index>(0, a0 - 1), yc.data());
            if (normalize) {
                const double lo = yc.minCoeff(), hi = yc.maxCoeff();
                if (hi > lo) yc = (yc - lo) / (hi - lo);
            }
            if (used == 0) first = yc;
            const Array d = yc - first;
            sum += d;
            sq += d * d;
            ++used;
        }
        Moments& m = parts[g];
        m.n = used;
        if (used > 0) {
            const double u = static_cast<double>(used);
            m.mean = first + sum / u;
            m.m2 = (sq - sum.square() / u).max(0.0);
        }
        report(progress, done += k1 - k0, n, "ciclos");
    });
    check_cancel(progress);
    Moments all;
    for (const Moments& m : parts) all.merge(m);
    if (all.n == 0) throw Error("Nenhum ciclo completo encontrado no sinal.");
    out.n_cycles = static_cast<int>(all.n);
    out.mean = std::move(all.mean);
    out.std = (all.m2 / (all.n >= 2 ? static_cast<double>(all.n - 1) : 1.0)).sqrt();
    return out;
}

}  // namespace tl_avg

CycleAverage ExperimentalEngine::average_tl_intra(const Array& x, const Array& y,
                                                  std::optional<int> n_cycles, bool normalize,
                                                  double start, Progress* progress) {
    if (x.size() == 0 || y.size() != x.size()) throw Error(kNoPeriod);
    check_cancel(progress);
    const double T = detect_period(x, y);
    return cycles_at(x, y, T, n_cycles, normalize, start, progress);
}

}  // namespace vx
