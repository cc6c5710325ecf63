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
#include "numeric/vecmath.h"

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

// Samples of the cycle axis cut at a time: a block small enough that a cycle's values, the
// running sums and the shift of the first cycle stay in the fastest cache.
constexpr Eigen::Index kSpan = 2048;

// The values of y at t0 + grid[j] for j in [j0, j1) (linear interpolation of (x, y), the end
// segments extended) into out[j − j0]. `i0` is the segment holding t0. On an evenly sampled
// recording the segment of t0 + grid[j] is i0 + j for every j (grid has the mean step), so no
// search is needed; when some time falls outside that segment (uneven steps) each one is looked
// up instead.
VX_CLONES void cut_span(const Array& x, const Array& y, double t0, const Array& grid,
                        Eigen::Index i0, Eigen::Index j0, Eigen::Index j1, double* out) {
    const Eigen::Index N = x.size();
    if (i0 + j1 <= N - 1) {
        const double* __restrict xp = x.data() + i0;
        const double* __restrict yp = y.data() + i0;
        const double* __restrict g = grid.data();
        double* __restrict o = out - j0;
        long bad = 0;  // weights off their segment, or not numbers (no branch: the loop runs in
                       // vector registers)
        for (Eigen::Index j = j0; j < j1; ++j) {
            const double w = (t0 + g[j] - xp[j]) / (xp[j + 1] - xp[j]);
            bad += !((w >= -1e-9) & (w <= 1 + 1e-9));
            o[j] = yp[j] + w * (yp[j + 1] - yp[j]);
        }
        if (bad == 0) return;
    }
    // The walk of value_at from the segment holding the first time (the segments before it
    // would be stepped over).
    const double t = t0 + grid[j0];
    Eigen::Index hint = (std::upper_bound(x.data(), x.data() + N, t) - x.data()) - 1;
    hint = std::clamp<Eigen::Index>(std::max(hint, i0), 0, std::max<Eigen::Index>(0, N - 2));
    for (Eigen::Index j = j0; j < j1; ++j) out[j - j0] = value_at(x, y, t0 + grid[j], hint);
}

// Adds one cycle's values v (mapped by (v − lo)·inv) to the sums of a group over a block: the
// group's first cycle is kept in f, the others enter as their deviations d from it (Σd, Σd²).
VX_CLONES void accumulate(const double* __restrict v, double lo, double inv, bool first,
                          Eigen::Index len, double* __restrict f, double* __restrict sum,
                          double* __restrict sq) {
    if (first) {
        for (Eigen::Index j = 0; j < len; ++j) {
            f[j] = (v[j] - lo) * inv;
            sum[j] = 0;
            sq[j] = 0;
        }
        return;
    }
    for (Eigen::Index j = 0; j < len; ++j) {
        const double d = (v[j] - lo) * inv - f[j];
        sum[j] += d;
        sq[j] += d * d;
    }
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

    // The cycles that enter: each starts at t0 and holds at least four samples.
    struct Cut {
        double t0;
        Eigen::Index i0;
        double lo = 0, inv = 1;  // (v − lo)·inv: the cycle's values, normalised when asked
    };
    std::vector<Cut> cuts;
    const double* xb = x.data();
    const double* xe = x.data() + N;
    for (long long k = 0; k < n; ++k) {
        const double t0 = x[0] + start + static_cast<double>(k) * T;
        const Eigen::Index a0 = std::lower_bound(xb, xe, t0) - xb;
        const Eigen::Index a1 = std::lower_bound(xb, xe, t0 + T) - xb;
        if (a1 - a0 < 4) continue;
        cuts.push_back({t0, std::max<Eigen::Index>(0, a0 - 1)});
    }
    const auto used = static_cast<long long>(cuts.size());
    if (used == 0) throw Error("Nenhum ciclo completo encontrado no sinal.");
    std::atomic<long long> done{0};
    if (normalize) {
        // Each cycle is scaled to [0, 1] by its own extremes.
        numeric::parallel_for(cuts.size(), [&](size_t k) {
            check_cancel(progress);
            Cut& c = cuts[k];
            std::vector<double> v(static_cast<size_t>(std::min(M, kSpan)));
            double lo = std::numeric_limits<double>::infinity(), hi = -lo;
            for (Eigen::Index j0 = 0; j0 < M; j0 += kSpan) {
                const Eigen::Index j1 = std::min(M, j0 + kSpan);
                cut_span(x, y, c.t0, out.t, c.i0, j0, j1, v.data());
                for (Eigen::Index j = 0; j < j1 - j0; ++j) {
                    lo = std::min(lo, v[size_t(j)]);
                    hi = std::max(hi, v[size_t(j)]);
                }
            }
            if (hi > lo) {
                c.lo = lo;
                c.inv = 1 / (hi - lo);
            }
        });
    }

    // The work goes in blocks of the cycle axis, and, with many cycles, in groups of
    // consecutive cycles; each group's moments are taken about its first cycle, and the groups
    // are merged in order. The blocks and groups depend on the data only, so the result does
    // not depend on the threads.
    const long long groups = std::clamp<long long>(used / 256, 1, 16);
    const Eigen::Index spans = (M + kSpan - 1) / kSpan;
    std::vector<Moments> parts(static_cast<size_t>(groups));
    for (Moments& m : parts) {
        m.mean.resize(M);
        m.m2.resize(M);
    }
    numeric::parallel_for(static_cast<size_t>(groups * spans), [&](size_t item) {
        check_cancel(progress);
        const auto g = static_cast<long long>(item) / spans;
        const Eigen::Index j0 = (static_cast<Eigen::Index>(item) % spans) * kSpan;
        const Eigen::Index len = std::min(M, j0 + kSpan) - j0;
        const long long k0 = used * g / groups, k1 = used * (g + 1) / groups;
        std::vector<double> buf(static_cast<size_t>(4 * len));
        double* v = buf.data();
        double* f = v + len;
        double* sum = f + len;
        double* sq = sum + len;
        for (long long k = k0; k < k1; ++k) {
            const Cut& c = cuts[static_cast<size_t>(k)];
            cut_span(x, y, c.t0, out.t, c.i0, j0, j0 + len, v);
            accumulate(v, c.lo, c.inv, k == k0, len, f, sum, sq);
        }
        Moments& m = parts[static_cast<size_t>(g)];
        m.n = k1 - k0;
        const double u = static_cast<double>(k1 - k0);
        for (Eigen::Index j = 0; j < len; ++j) {
            m.mean[j0 + j] = f[j] + sum[j] / u;
            m.m2[j0 + j] = std::max(sq[j] - sum[j] * sum[j] / u, 0.0);
        }
        report(progress, done += k1 - k0, used * spans, "ciclos");
    });
    check_cancel(progress);
    Moments all;
    for (const Moments& m : parts) all.merge(m);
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
