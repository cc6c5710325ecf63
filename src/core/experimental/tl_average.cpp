// Thermal-lens averaging: several recordings point by point, the chopper cycles inside one
// recording (period by autocorrelation), and the mean formation edge of those cycles.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <array>
#include <atomic>
#include <limits>
#include <tuple>
#include <vector>

#include <Eigen/Dense>

#include "base/error.h"
#include "core/experimental_engine.h"
#include "numeric/autocorr.h"
#include "numeric/interp.h"
#include "numeric/least_squares.h"
#include "numeric/order.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"

namespace vx {

namespace {

constexpr const char* kNoPeriod =
    "Não foi possível detectar períodos no sinal.\n"
    "Verifique se o sinal possui ciclos repetitivos.";

}  // namespace

MultiFileAverage ExperimentalEngine::average_tl_files(const std::vector<std::string>& file_list,
                                                      int col_x_idx, int col_y_idx,
                                                      Progress* progress) {
    MultiFileAverage out;
    struct Curve {
        const std::string* path;
        Array x, y;
    };
    std::vector<Curve> curves;
    const auto n_listed = static_cast<long long>(file_list.size());
    long long n_read = 0;
    for (const auto& path : file_list) {
        check_cancel(progress);
        report(progress, n_read++, n_listed, "arquivos");
        DataTable table;
        try {
            table = read_data_file(path);
        } catch (const std::exception&) {
            out.skipped.push_back(path);
            continue;
        }
        const int n = table.n_columns();
        auto resolve = [n](int idx) { return idx < 0 ? idx + n : idx; };
        const int ix = resolve(col_x_idx), iy = resolve(col_y_idx);
        if (ix < 0 || iy < 0 || ix >= n || iy >= n || table.n_rows() == 0) {
            out.skipped.push_back(path);
            continue;
        }
        auto [x, y] = numeric::sorted_by_x(table.column(ix), table.column(iy));
        curves.push_back({&path, std::move(x), std::move(y)});
    }
    if (curves.empty()) throw Error("Nenhum arquivo TL válido foi carregado.");

    // The grid is that of the file spanning the widest time range (the first of equals), so
    // that a short replicate listed first does not cut the others.
    auto span_of = [](const Curve& c) { return c.x[c.x.size() - 1] - c.x[0]; };
    const Curve* ref = &curves.front();
    for (const Curve& c : curves)
        if (span_of(c) > span_of(*ref)) ref = &c;
    out.x_ref = ref->x;
    const Eigen::Index len = out.x_ref.size();
    const double lo = out.x_ref[0], hi = out.x_ref[len - 1];
    // Times written to text by different programs may differ in their last digits.
    const double eps = 1e-9 * std::max(std::fabs(hi - lo), std::max(std::fabs(lo), std::fabs(hi)));

    // Each file enters the grid points inside its own range only; outside it nothing is
    // invented (a straight line through two noisy end samples is no measurement).
    std::vector<Array> values;   // per file, NaN where the file does not reach
    for (const Curve& c : curves) {
        check_cancel(progress);
        const double c0 = c.x[0], c1 = c.x[c.x.size() - 1];
        Array v = Array::Constant(len, std::nan(""));
        bool any = false;
        if (&c == ref) {
            v = c.y;
            any = true;
        } else {
            for (Eigen::Index i = 0; i < len; ++i) {
                const double t = out.x_ref[i];
                if (t < c0 - eps || t > c1 + eps) continue;
                v[i] = numeric::interp(t, c.x, c.y);
                any = true;
            }
        }
        if (!any) {
            out.skipped.push_back(*c.path);
            continue;
        }
        if (c0 > lo + eps || c1 < hi - eps) out.short_files.push_back({*c.path, c0, c1});
        values.push_back(std::move(v));
    }
    out.n_files = static_cast<int>(values.size());

    // Mean and population spread at each point over the files that reach it.
    out.count = Eigen::ArrayXi::Zero(len);
    out.mean = Array::Zero(len);
    out.std = Array::Zero(len);
    for (const Array& v : values)
        for (Eigen::Index i = 0; i < len; ++i)
            if (!std::isnan(v[i])) {
                out.count[i] += 1;
                out.mean[i] += v[i];
            }
    out.mean /= out.count.cast<double>();
    for (const Array& v : values)
        for (Eigen::Index i = 0; i < len; ++i)
            if (!std::isnan(v[i])) out.std[i] += (v[i] - out.mean[i]) * (v[i] - out.mean[i]);
    out.std = (out.std / out.count.cast<double>()).sqrt();
    return out;
}

std::vector<MultiFileAverage::Span> MultiFileAverage::spans() const {
    std::vector<Span> out;
    for (Eigen::Index i = 0; i < count.size() && i < x_ref.size(); ++i) {
        if (out.empty() || out.back().n != count[i])
            out.push_back({x_ref[i], x_ref[i], count[i]});
        else
            out.back().x1 = x_ref[i];
    }
    return out;
}

namespace {

// Vertex of the least-squares parabola through r[k], k in [c − h, c + h] (clipped to
// [lo, hi]); NaN when the parabola does not open downwards.
double parabola_vertex(const Array& r, Eigen::Index c, Eigen::Index h, Eigen::Index lo,
                       Eigen::Index hi) {
    double s[5] = {0, 0, 0, 0, 0}, b[3] = {0, 0, 0};
    for (Eigen::Index k = std::max(lo, c - h); k <= std::min(hi, c + h); ++k) {
        const double u = static_cast<double>(k - c), v = r[k];
        double p = 1;
        for (int e = 0; e < 5; ++e) {
            s[e] += p;
            if (e < 3) b[e] += p * v;
            p *= u;
        }
    }
    Eigen::Matrix3d A;
    A << s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4];
    const Eigen::Vector3d q = A.fullPivLu().solve(Eigen::Vector3d(b[0], b[1], b[2]));
    if (!(q[2] < 0)) return std::nan("");
    return static_cast<double>(c) - q[1] / (2 * q[2]);
}

// Centre of the autocorrelation peak near lag `guess`: the highest lag within ±window, then the
// vertex of a parabola over ±h around it, recentred until it settles (the centre of symmetry of
// a sharp, triangular peak as well as of a round one).
double peak_centre(const Array& r, double guess, Eigen::Index window, Eigen::Index h,
                   Eigen::Index lo, Eigen::Index hi) {
    const Eigen::Index g = static_cast<Eigen::Index>(std::llround(guess));
    const Eigen::Index a = std::max(lo, g - window), b = std::min(hi, g + window);
    if (a > b) return std::nan("");
    Eigen::Index best = a;
    for (Eigen::Index k = a + 1; k <= b; ++k)
        if (r[k] > r[best]) best = k;
    double c = static_cast<double>(best);
    for (int it = 0; it < 4; ++it) {
        const Eigen::Index ci = static_cast<Eigen::Index>(std::llround(c));
        const double v = parabola_vertex(r, ci, h, lo, hi);
        if (!std::isfinite(v) || std::fabs(v - static_cast<double>(best)) > window + h)
            return static_cast<double>(best);
        if (std::fabs(v - c) < 1e-3) return v;
        c = v;
    }
    return c;
}

// Similarity of the series with itself shifted by k samples: 1 − D(k)/(2·σ²), where D(k) is the
// mean squared difference of the N − k overlapping pairs and σ² the mean square of d. It is the
// overlap-normalised autocorrelation with the energy of each overlap counted exactly, so its
// peaks sit at the period even with a few cycles and a partial one at an end.
Array self_similarity(const Array& d) {
    const Eigen::Index N = d.size();
    const Array a = numeric::autocorrelation(d);
    Array P(N + 1);
    P[0] = 0;
    for (Eigen::Index i = 0; i < N; ++i) P[i + 1] = P[i] + d[i] * d[i];
    const double var = P[N] / static_cast<double>(N);
    if (!(var > 0)) throw Error(kNoPeriod);
    Array r(N);
    for (Eigen::Index k = 0; k < N; ++k) {
        const double D = (P[N - k] + (P[N] - P[k]) - 2 * a[k]) / static_cast<double>(N - k);
        r[k] = 1 - D / (2 * var);
    }
    return r;
}

Eigen::Index peak_half_width(double T) {
    return std::max<Eigen::Index>(2, static_cast<Eigen::Index>(std::llround(0.02 * T)));
}

// Refines a period estimate on the peaks of its multiples 2T, 4T, … while their overlap is at
// least half the recording, so that the error per cycle falls with their number.
double refine_on_multiples(const Array& r, double T, Eigen::Index lo) {
    const Eigen::Index N = r.size();
    for (int K = 2; K * T <= 0.5 * static_cast<double>(N); K *= 2) {
        const Eigen::Index h = peak_half_width(T);
        const double c = peak_centre(r, K * T, h + 3, h, lo, N - 1);
        if (!std::isfinite(c)) break;
        T = c / K;
    }
    return T;
}

// The chopper period of y in samples, fractional.
//  1. A quadratic trend is removed (slow drift), and the self-similarity is taken (above), so
//     that the peaks at the period and at its multiples stand equally high instead of leaning
//     towards short lags.
//  2. Lags up to 2N/3 are searched from the first zero crossing on; the highest value there
//     sets the level, and the period is the highest point of the first stretch of lags that
//     reaches 0.8 of it (sub-multiples of the highest peak come first; a noise ripple on the
//     flank of the first peak does not end the stretch).
//  3. The estimate is refined on the peaks of its multiples.
double period_in_samples(const Array& y) {
    const Eigen::Index N = y.size();
    if (N < 8 || !y.isFinite().all()) throw Error(kNoPeriod);
    // Quadratic detrend on u in [−1, 1].
    const Array u = Array::LinSpaced(N, -1.0, 1.0);
    Eigen::MatrixXd V(N, 3);
    V.col(0).setOnes();
    V.col(1) = u.matrix();
    V.col(2) = (u * u).matrix();
    const Eigen::Vector3d coef = (V.transpose() * V).ldlt().solve(V.transpose() * y.matrix());
    const Array detrended = y - (V * coef).array();
    // Nothing but the trend (a ramp, a parabola): no cycles.
    if (!(detrended.square().sum() > 1e-12 * (y - y.mean()).square().sum())) throw Error(kNoPeriod);
    const Array r = self_similarity(detrended);

    const Eigen::Index kmax = (2 * N) / 3;
    Eigen::Index z = 1;
    while (z < kmax && r[z] > 0) ++z;
    if (z >= kmax) throw Error(kNoPeriod);
    double rmax = -1;
    for (Eigen::Index k = z; k <= kmax; ++k) rmax = std::max(rmax, r[k]);
    if (!(rmax > 0.15)) throw Error(kNoPeriod);
    Eigen::Index k1 = z;
    while (k1 < kmax && r[k1] < 0.8 * rmax) ++k1;
    const Eigen::Index stretch = std::min(kmax, k1 + k1 / 2);
    Eigen::Index k0 = k1;
    for (Eigen::Index k = k1; k <= stretch; ++k)
        if (r[k] > r[k0]) k0 = k;
    double T = peak_centre(r, static_cast<double>(k0), 0,
                           peak_half_width(static_cast<double>(k0)), z, kmax);
    T = refine_on_multiples(r, T, z);
    if (!(T >= 2) || !std::isfinite(T)) throw Error(kNoPeriod);
    // The repetition must stand above what chance gives over so few pairs.
    const Eigen::Index kT = std::clamp<Eigen::Index>(std::llround(T), 1, N - 1);
    if (!(r[kT] > std::max(0.3, 4.0 / std::sqrt(static_cast<double>(N - kT)))))
        throw Error(kNoPeriod);
    return T;
}

double mean_step(const Array& x) {
    const Eigen::Index N = x.size();
    return N > 1 ? (x[N - 1] - x[0]) / static_cast<double>(N - 1) : 0.0;
}

// y at time t by linear interpolation of (x, y), the end segments extended; `hint` is the index
// of the last segment used and only moves forwards, so rising times cost O(1) each.
double value_at(const Array& x, const Array& y, double t, Eigen::Index& hint) {
    const Eigen::Index N = x.size();
    while (hint + 2 < N && x[hint + 1] <= t) ++hint;
    const double x0 = x[hint], x1 = x[hint + 1];
    const double w = x1 != x0 ? (t - x0) / (x1 - x0) : 0.0;
    return y[hint] + w * (y[hint + 1] - y[hint]);
}

// With few cycles the multiples of the period are too few to refine it (in samples, P); then
// each cycle is aligned with the mean cycle. Cycle k is taken at whole samples from round(k·P)
// and fitted as gain·mean + level + shift·mean′ (least squares, linear in the shift); its true
// start is its first sample less that shift, and the period is the slope of those starts
// against k. No sample is interpolated: a cut at a fraction of a sample averages two noisy
// samples and lowers the spread there, which pulls a search over cut positions towards
// fractions of a sample on a smooth, noisy edge. A gain or a level that drifts from cycle to
// cycle does not move the shifts.
double refine_by_alignment(const Array& y, double P) {
    const Eigen::Index N = y.size();
    for (int it = 0; it < 5; ++it) {
        const auto L = static_cast<Eigen::Index>(std::floor(P));
        if (L < 8) return P;
        const auto n = static_cast<long long>(std::floor(static_cast<double>(N - L) / P)) + 1;
        if (n < 2) return P;
        std::vector<Eigen::Index> first(static_cast<size_t>(n));
        Array mean = Array::Zero(L);
        for (long long k = 0; k < n; ++k) {
            const Eigen::Index i = std::min<Eigen::Index>(
                N - L, static_cast<Eigen::Index>(std::llround(static_cast<double>(k) * P)));
            first[static_cast<size_t>(k)] = i;
            mean += y.segment(i, L);
        }
        mean /= static_cast<double>(n);
        // The slope of the mean cycle over ±h samples (less noise than neighbours).
        const Eigen::Index h = std::max<Eigen::Index>(1, L / 400);
        Array g(L);
        for (Eigen::Index j = 0; j < L; ++j) {
            const Eigen::Index a = std::max<Eigen::Index>(0, j - h), b = std::min(L - 1, j + h);
            g[j] = (mean[b] - mean[a]) / static_cast<double>(b - a);
        }
        // Normal equations of [mean, 1, g] are shared by all cycles.
        Eigen::Matrix3d A;
        const double sm = mean.sum(), sg = g.sum(), smm = mean.square().sum(),
                     smg = (mean * g).sum(), sgg = g.square().sum();
        A << smm, sm, smg, sm, static_cast<double>(L), sg, smg, sg, sgg;
        const Eigen::LDLT<Eigen::Matrix3d> solve(A);
        if (solve.info() != Eigen::Success || !(sgg > 0)) return P;
        double sk = 0, sv = 0, skk = 0, skv = 0;
        for (long long k = 0; k < n; ++k) {
            const Eigen::Index i = first[static_cast<size_t>(k)];
            const auto seg = y.segment(i, L);
            const Eigen::Vector3d rhs((seg * mean).sum(), seg.sum(), (seg * g).sum());
            const double shift = solve.solve(rhs)[2];
            const double kd = static_cast<double>(k), v = static_cast<double>(i) - shift;
            sk += kd;
            sv += v;
            skk += kd * kd;
            skv += kd * v;
        }
        const double nd = static_cast<double>(n);
        const double den = skk - sk * sk / nd;
        if (!(den > 0)) return P;
        const double next = (skv - sk * sv / nd) / den;
        if (!std::isfinite(next) || std::fabs(next - P) > 0.05 * P) return P;
        const bool settled = std::fabs(next - P) < 1e-4;
        P = next;
        if (settled) break;
    }
    return P;
}

}  // namespace

// The period in samples of a long recording from the means of blocks of D samples (about 65,536
// of them), which cost a fraction of the full autocorrelation; the full series when the period
// would span fewer than 20 blocks (or the blocks show none).
double period_of_long(const Array& y) {
    const Eigen::Index N = y.size();
    const Eigen::Index D = N / 65536;
    if (D >= 2) {
        const Eigen::Index M = N / D;
        Array b(M);
        for (Eigen::Index i = 0; i < M; ++i) b[i] = y.segment(i * D, D).mean();
        try {
            const double Tb = period_in_samples(b);
            if (Tb >= 20) return Tb * static_cast<double>(D);
        } catch (const Error&) {
        }
    }
    return period_in_samples(y);
}

double ExperimentalEngine::detect_period(const Array& x, const Array& y) {
    if (x.size() != y.size() || x.size() < 8) throw Error(kNoPeriod);
    const double dt = mean_step(x);
    double T = period_of_long(y) * dt;
    if (std::isfinite(T) && T > 0 && (x[x.size() - 1] - x[0]) / T < 8)
        T = refine_by_alignment(y, T / dt) * dt;
    if (!(T > 0) || !std::isfinite(T)) throw Error(kNoPeriod);
    return T;
}

namespace {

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

}  // namespace

CycleAverage ExperimentalEngine::average_tl_intra(const Array& x, const Array& y,
                                                  std::optional<int> n_cycles, bool normalize,
                                                  double start, Progress* progress) {
    if (x.size() == 0 || y.size() != x.size()) throw Error(kNoPeriod);
    check_cancel(progress);
    const double T = detect_period(x, y);
    return cycles_at(x, y, T, n_cycles, normalize, start, progress);
}

namespace {

// One mean cycle laid out three times end to end (phase − T, phase, phase + T), so that any
// stretch of a period can be read without caring where the cycle axis begins; `start` is the
// phase of the cycle's first sample.
struct Unrolled {
    Array phase, mean, std;
    Eigen::Index M = 0;
    double T = 0, dt = 0;
    Unrolled(const CycleAverage& c, double start) : M(c.t.size()), T(c.period) {
        dt = M > 1 ? c.t[1] - c.t[0] : T;
        phase.resize(3 * M);
        mean.resize(3 * M);
        std.resize(3 * M);
        for (int w = 0; w < 3; ++w) {
            phase.segment(w * M, M) = c.t + (start + (w - 1) * T);
            mean.segment(w * M, M) = c.mean;
            std.segment(w * M, M) = c.std;
        }
    }
    // First index whose phase exceeds t.
    Eigen::Index after(double t) const {
        return std::upper_bound(phase.data(), phase.data() + phase.size(), t) - phase.data();
    }
};

// The onset of the transient: I(τ) = I_p + β·τ for τ ≤ 0 (the end of the previous relaxation,
// which a mode-mismatched lens has not finished when the excitation returns) and I_p·u(τ)²
// after, τ = phase − s, with u = 1 − θ·τ/(τ + 2·tc) (simple form) or
// u = 1 − (θ/2)·arctan(c·2τ/(a·tc + 2b·τ)) (complete form, a = (1 + 2M)² + V², b = 1 + 2m + V²,
// c = 2mV): parameters I_p, θ, tc, β, s and the exact Jacobian. A level that is taken flat
// there would sit below the value at the switching instant and move the instant along the edge.
struct OnsetFit {
    bool ok = false;
    double Ip = 0, theta = 0, tc = 0, s = 0, cost = 0;
};

struct OnsetWindow {
    double s_lo = 0, s_hi = 0, tc_hi = 0, dt = 0;
    bool fix_s = false;
    const ShenShape* complete = nullptr;
};

OnsetFit fit_onset(const Array& ph, const Array& y, double Ip0, double th0, double s0,
                   const OnsetWindow& win) {
    const Eigen::Index n = ph.size();
    const bool fix_s = win.fix_s;
    const bool full = win.complete != nullptr;
    double a = 0, b = 0, c = 0;
    if (full) {
        const ShenShape& g = *win.complete;
        a = (1 + 2 * g.M) * (1 + 2 * g.M) + g.V * g.V;
        b = 1 + 2 * g.m + g.V * g.V;
        c = 2 * g.m * g.V;
    }
    numeric::Problem pb;
    pb.n_params = fix_s ? 4 : 5;
    pb.n_residuals = static_cast<int>(n);
    // Rows [from, from + count) into r and, when J is given, into its columns of leading
    // dimension ld.
    auto eval = [&, fix_s, s0](const double* p, Eigen::Index from, Eigen::Index count, double* r,
                               double* Jp, Eigen::Index ld) {
        const double s = fix_s ? s0 : p[4];
        struct Cols {
            double* base;
            Eigen::Index ld;
            double& operator()(Eigen::Index i, int k) const { return base[i + k * ld]; }
        } Jc{Jp, ld};
        const Cols* J = Jp ? &Jc : nullptr;
        for (Eigen::Index ii = 0; ii < count; ++ii) {
            const Eigen::Index i = from + ii;
            const double tau = ph[i] - s;
            if (tau <= 0) {
                r[ii] = p[0] + p[3] * tau - y[i];
                if (J) {
                    (*J)(ii, 0) = 1;
                    (*J)(ii, 1) = (*J)(ii, 2) = 0;
                    (*J)(ii, 3) = tau;
                    if (!fix_s) (*J)(ii, 4) = -p[3];
                }
                continue;
            }
            double u, du_dth, du_dtc, du_dtau;
            if (full) {
                const double q = a * p[2] + 2 * b * tau;
                const double z = 2 * c * tau / q;
                const double g = std::atan(z), h = 0.5 * p[1] / (1 + z * z);
                u = 1 - 0.5 * p[1] * g;
                du_dth = -0.5 * g;
                du_dtc = h * z * a / q;                     // −(θ/2)·g'·∂z/∂tc
                du_dtau = -h * 2 * c * a * p[2] / (q * q);  // −(θ/2)·g'·∂z/∂τ
            } else {
                const double q = tau + 2 * p[2];
                u = 1 - p[1] * tau / q;
                du_dth = -tau / q;
                du_dtc = 2 * p[1] * tau / (q * q);
                du_dtau = -2 * p[1] * p[2] / (q * q);
            }
            r[ii] = p[0] * u * u - y[i];
            if (J) {
                (*J)(ii, 0) = u * u;
                (*J)(ii, 1) = 2 * p[0] * u * du_dth;
                (*J)(ii, 2) = 2 * p[0] * u * du_dtc;
                (*J)(ii, 3) = 0;
                if (!fix_s) (*J)(ii, 4) = -2 * p[0] * u * du_dtau;
            }
        }
    };
    pb.residuals = [&](const double* p, double* r) { eval(p, 0, n, r, nullptr, 0); };
    pb.jacobian = [&](const double* p, double* r, Eigen::MatrixXd& J) {
        eval(p, 0, n, r, J.data(), J.rows());
    };
    pb.jacobian_rows = [&](const double* p, Eigen::Index from, Eigen::Index count, double* r,
                           double* J, Eigen::Index ld) { eval(p, from, count, r, J, ld); };
    numeric::Options opt;
    opt.method = numeric::Method::TrustRegionReflective;
    const double inf = std::numeric_limits<double>::infinity();
    const double th_max = full ? 50.0 : 20.0;
    opt.lower = {0.0, -th_max, 1e-3 * win.dt, -inf};
    opt.upper = {inf, th_max, win.tc_hi, inf};
    if (!fix_s) {
        opt.lower.push_back(win.s_lo);
        opt.upper.push_back(win.s_hi);
    }
    opt.max_evaluations = 4000;
    OnsetFit best;
    for (double f : {0.003, 0.02, 0.1}) {
        Eigen::VectorXd p0(pb.n_params);
        p0[0] = std::max(Ip0, 1e-300);
        p0[1] = std::clamp(th0, -0.95 * th_max, 0.95 * th_max);
        p0[2] = std::clamp(f * win.tc_hi, 2e-3 * win.dt, 0.5 * win.tc_hi);
        p0[3] = 0;
        if (!fix_s) p0[4] = std::clamp(s0, win.s_lo, win.s_hi);
        try {
            const numeric::Summary sm = numeric::least_squares(pb, p0, opt);
            if (!sm.success() || !std::isfinite(sm.cost)) continue;
            if (!best.ok || sm.cost < best.cost) {
                best.ok = true;
                best.cost = sm.cost;
                best.Ip = sm.params[0];
                best.theta = sm.params[1];
                best.tc = sm.params[2];
                best.s = fix_s ? s0 : sm.params[4];
            }
        } catch (const std::exception&) {
        }
    }
    return best;
}

// Phase (X from x[0], modulo T) of the rising crossings of a chopper reference, by their
// circular mean, and the fraction of the time it is high.
std::pair<double, double> reference_phase(const Array& x, const Array& ref, double T) {
    const double lo = ref.minCoeff(), hi = ref.maxCoeff(), mid = 0.5 * (lo + hi);
    double sc = 0, ss = 0;
    Eigen::Index high = 0;
    for (Eigen::Index i = 0; i < ref.size(); ++i) {
        high += ref[i] >= mid;
        if (i == 0 || !(ref[i - 1] < mid && ref[i] >= mid)) continue;
        const double w = (mid - ref[i - 1]) / (ref[i] - ref[i - 1]);
        const double t = x[i - 1] + w * (x[i] - x[i - 1]) - x[0];
        const double ang = 2 * M_PI * t / T;
        sc += std::cos(ang);
        ss += std::sin(ang);
    }
    double ph = std::atan2(ss, sc) / (2 * M_PI) * T;
    if (ph < 0) ph += T;
    return {ph, static_cast<double>(high) / static_cast<double>(ref.size())};
}

// Index of the extreme slope of the circularly smoothed cycle: the steepest fall (sign −1) or
// rise (sign +1), searched over `count` indices from `from` on (circularly).
Eigen::Index steepest(const Array& m, Eigen::Index w, int sign, Eigen::Index from,
                      Eigen::Index count) {
    const Eigen::Index M = m.size();
    Array pre(2 * M + 1);
    pre[0] = 0;
    for (Eigen::Index i = 0; i < 2 * M; ++i) pre[i + 1] = pre[i] + m[i % M];
    // Boxcar of w samples ending at i (in the doubled series), then its central difference.
    auto box = [&](Eigen::Index i) {
        i = ((i % M) + M) % M + M;
        return (pre[i + 1] - pre[i + 1 - w]) / static_cast<double>(w);
    };
    Eigen::Index best = from % M;
    double best_v = -std::numeric_limits<double>::infinity();
    for (Eigen::Index k = 0; k < count; ++k) {
        const Eigen::Index i = (from + k) % M;
        const double g = sign * (box(i + 1) - box(i - 1));
        if (g > best_v) {
            best_v = g;
            best = i;
        }
    }
    return best;
}

// The break of the best fit of two straight lines to the L values m[from], m[from + 1], …
// (indices taken circularly), as an index of m counted from `from` on (not reduced modulo the
// cycle length).
Eigen::Index knee(const Array& m, Eigen::Index from, Eigen::Index L) {
    const Eigen::Index M = m.size();
    // Prefix sums of 1, t, y, t², t·y, y² for closed-form pieces.
    std::vector<std::array<double, 6>> P(static_cast<size_t>(L) + 1, {0, 0, 0, 0, 0, 0});
    for (Eigen::Index j = 0; j < L; ++j) {
        const double t = static_cast<double>(j), yv = m[((from + j) % M + M) % M];
        const auto& q = P[size_t(j)];
        P[size_t(j) + 1] = {q[0] + 1, q[1] + t, q[2] + yv, q[3] + t * t, q[4] + t * yv,
                            q[5] + yv * yv};
    }
    auto line_sse = [&](Eigen::Index a, Eigen::Index b) {
        std::array<double, 6> d;
        for (size_t c = 0; c < 6; ++c) d[c] = P[size_t(b)][c] - P[size_t(a)][c];
        const double n = d[0];
        double sse = d[5] - d[2] * d[2] / n;
        const double stt = d[3] - d[1] * d[1] / n, sty = d[4] - d[1] * d[2] / n;
        if (stt > 0) sse -= sty * sty / stt;
        return sse;
    };
    Eigen::Index best = L / 2;
    double best_sse = std::numeric_limits<double>::infinity();
    for (Eigen::Index k = 2; k + 2 < L; ++k) {
        const double sse = line_sse(0, k) + line_sse(k, L);
        if (sse < best_sse) {
            best_sse = sse;
            best = k;
        }
    }
    return from + best;
}

}  // namespace

bool ExperimentalEngine::is_reference_column(const Array& r) {
    if (r.size() < 8 || !r.isFinite().all()) return false;
    const double lo = r.minCoeff(), hi = r.maxCoeff(), range = hi - lo;
    if (!(range > 0)) return false;
    Eigen::Index at_levels = 0, rises = 0;
    const double mid = 0.5 * (lo + hi);
    for (Eigen::Index i = 0; i < r.size(); ++i) {
        at_levels += (r[i] - lo < 0.15 * range) || (hi - r[i] < 0.15 * range);
        if (i > 0 && r[i - 1] < mid && r[i] >= mid) ++rises;
    }
    return rises >= 2 && static_cast<double>(at_levels) >= 0.9 * static_cast<double>(r.size());
}

CycleAverage ExperimentalEngine::average_tl_decay(const Array& x, const Array& y,
                                                  std::optional<int> n_cycles, TlEdge edge,
                                                  const Array* reference,
                                                  std::optional<ShenShape> complete,
                                                  Progress* progress) {
    if (x.size() == 0 || y.size() != x.size()) throw Error(kNoPeriod);
    check_cancel(progress);
    const double T = detect_period(x, y);
    const CycleAverage cyc = cycles_at(x, y, T, n_cycles, false, 0.0, progress);
    const Eigen::Index M = cyc.t.size();
    const double dt = M > 1 ? cyc.t[1] - cyc.t[0] : T;
    const int sign = edge == TlEdge::Falling ? -1 : 1;

    // Coarse edges: the steepest slope of each sign on a cycle smoothed over 1 % of its length.
    // The onset lies about half a smoothing window before the steepest point of its edge.
    const Eigen::Index w = std::max<Eigen::Index>(1, M / 100);
    const bool use_ref = reference && reference->size() == x.size() && is_reference_column(*reference);
    double ts0, formation;  // switching phase estimate and formation length, in X units
    if (use_ref) {
        const auto [ph, duty] = reference_phase(x, *reference, T);
        ts0 = ph;
        formation = std::clamp(duty, 0.05, 0.95) * T;
    } else {
        // The opposite edge is looked for away from the formation edge itself (a recording
        // whose lens has not relaxed when the excitation returns jumps there).
        const Eigen::Index on = steepest(cyc.mean, w, sign, 0, M);
        const Eigen::Index gap = w + M / 20;
        // The cycle smoothed over w samples around each point (circularly).
        Array smooth(M);
        {
            double acc = 0;
            for (Eigen::Index j = -(w / 2); j < w - w / 2; ++j) acc += cyc.mean[((j % M) + M) % M];
            for (Eigen::Index i = 0; i < M; ++i) {
                smooth[i] = acc / static_cast<double>(w);
                acc += cyc.mean[(i + w - w / 2) % M] - cyc.mean[((i - w / 2) % M + M) % M];
            }
        }
        const Eigen::Index off =
            steepest(cyc.mean, w, -sign, on + gap, std::max<Eigen::Index>(1, M - 2 * gap));
        Eigen::Index len = ((off - on) % M + M) % M;
        if (len < 4) len = M / 2;
        formation = static_cast<double>(len) * dt;
        // The knees: the steepest point of an edge whose slope hardly changes at first (a
        // mode-mismatched set-up) lies anywhere along that start, so the switching instant is
        // the break of the best fit of two straight lines (the end of the relaxation, then the
        // start of the edge), over a stretch that reaches well back before the edge.
        const Eigen::Index back =
            std::min<Eigen::Index>(len / 2, (M - len) / 4 + 6 * w);
        const Eigen::Index on_knee = knee(cyc.mean, on - back, back + w + 1);
        // The end of the formation likewise: such a lens also relaxes along a near-straight
        // ramp, whose steepest point is anywhere on it; the turn of the smoothed cycle before
        // that point (its extreme) and the break of two lines around it are not.
        Eigen::Index e = on + gap, reach_back = len - gap;
        if (reach_back > 1) {
            double best_v = -std::numeric_limits<double>::infinity();
            for (Eigen::Index k = 0; k <= reach_back; ++k) {
                const Eigen::Index i = on + gap + k;
                const double v = sign * smooth[((i % M) + M) % M];
                if (v > best_v) {
                    best_v = v;
                    e = i;
                }
            }
        }
        const Eigen::Index off_at = on + len;  // the steepest point, unwrapped
        const Eigen::Index bk = std::min(std::max<Eigen::Index>(6 * w, off_at - e), e - on - 1);
        const Eigen::Index off_knee =
            bk > 2 ? knee(cyc.mean, e - bk, off_at + w + 1 - (e - bk)) : off_at;
        const Eigen::Index len_knee = off_knee - on_knee;
        if (len_knee >= 4 && len_knee < M) {
            len = len_knee;
            formation = static_cast<double>(len) * dt;
        }
        ts0 = static_cast<double>(on_knee) * dt;
    }
    // The cycles the decay averages are cut a tenth of a period before the switching instant,
    // so that each holds the plateau and one whole formation edge: an edge read across the
    // end of the cycle axis would join two stretches of different cycles (a slow drift puts a
    // step there), and the count would include a cycle whose edge is not in the recording.
    double start = std::fmod(ts0 - 0.1 * T, T);
    if (start < 0) start += T;
    const CycleAverage cut = cycles_at(x, y, T, n_cycles, false, start, progress);
    const Unrolled u(cut, start);
    ts0 = start + 0.1 * T;  // the same phase, on the axis of these cycles
    // The onset is sought within a few smoothing windows of the coarse instant, and the whole
    // window stays inside the cut cycle.
    const double reach = (2.0 * static_cast<double>(w) + 2.0) * dt;
    const double end = std::max(std::min(formation - 2.0 * static_cast<double>(w) * dt,
                                         0.9 * T - reach - 2 * dt),
                                3 * dt);
    const double pre =
        std::max(4 * dt, std::min({0.125 * (T - formation), 2000 * dt, 0.1 * T - reach - dt}));

    // The onset window: the plateau before the switching and the formation after it, every
    // sample of its first 1500 after the switching and ever sparser later (the fit needs the
    // onset's own resolution, not every late sample).
    const Eigen::Index i_pre = u.after(ts0 - pre), i_on = u.after(ts0),
                       i_end = u.after(ts0 + 0.9 * end);
    std::vector<Eigen::Index> idx;
    for (Eigen::Index i = i_pre; i < i_on; i += std::max<Eigen::Index>(1, (i_on - i_pre) / 500))
        idx.push_back(i);
    for (Eigen::Index i = i_on; i < i_end;) {
        idx.push_back(i);
        i += std::max<Eigen::Index>(1, (i - i_on) / 1500);
    }
    Array ph(static_cast<Eigen::Index>(idx.size())), ym(ph.size());
    for (Eigen::Index k = 0; k < ph.size(); ++k) {
        ph[k] = u.phase[idx[size_t(k)]] - ts0;
        ym[k] = u.mean[idx[size_t(k)]];
    }
    const double Ip0 = i_on > i_pre ? u.mean.segment(i_pre, i_on - i_pre).mean() : u.mean[i_on];
    const Eigen::Index tail = std::max<Eigen::Index>(1, (i_end - i_on) / 10);
    const double y_late = u.mean.segment(i_end - tail, tail).mean();
    double th0 = 1 - std::sqrt(std::max(Ip0 > 0 ? y_late / Ip0 : 0.5, 1e-6));
    // The onset is fitted with the form the decay will be fitted with: the simple form cannot
    // follow the edge of a mode-mismatched set-up and would place the instant off it.
    std::optional<ShenShape> shape = complete;
    if (shape) {
        const double b = 1 + 2 * shape->m + shape->V * shape->V, c = 2 * shape->m * shape->V;
        const double g = std::atan(c / b);
        if (g > 1e-6) th0 *= 2 / g;
    }
    OnsetWindow win;
    win.s_lo = -std::min(0.9 * pre, reach);
    win.s_hi = std::min(0.3 * end, reach);
    win.tc_hi = 5 * end;
    win.dt = dt;
    win.fix_s = use_ref;
    win.complete = shape ? &*shape : nullptr;
    check_cancel(progress);
    const OnsetFit on = fit_onset(ph, ym, Ip0, th0, 0.0, win);
    const double ts = ts0 + (on.ok ? on.s : 0.0);
    double level = on.ok ? on.Ip : Ip0;
    if (!(std::fabs(level) > 1e-30) || !std::isfinite(level)) level = 1.0;

    // The decay: every sample after the switching instant until the opposite edge nears, on the
    // recording's own step for the first 400 samples, then in bins of ⌊τ/(400·dt)⌋ samples
    // (each bin holds its samples' mean time and value), so that the onset keeps its resolution
    // and a long cycle still gives a few thousand points.
    const Eigen::Index a = u.after(ts), b = std::min<Eigen::Index>(u.after(ts + end), 3 * M);
    std::vector<double> tt, mm, sd;
    for (Eigen::Index i = a; i < b;) {
        const double tau = u.phase[i] - ts;
        const Eigen::Index bin = std::max<Eigen::Index>(
            1, std::min<Eigen::Index>(b - i, static_cast<Eigen::Index>(tau / (400 * dt))));
        tt.push_back(u.phase.segment(i, bin).mean() - ts);
        mm.push_back(u.mean.segment(i, bin).mean() / level);
        sd.push_back(u.std.segment(i, bin).mean() / std::fabs(level));
        i += bin;
    }
    if (tt.size() < 4) throw Error("Nenhum ciclo completo encontrado no sinal.");
    CycleAverage out;
    out.t = Eigen::Map<const Array>(tt.data(), Eigen::Index(tt.size()));
    out.mean = Eigen::Map<const Array>(mm.data(), Eigen::Index(mm.size()));
    out.std = Eigen::Map<const Array>(sd.data(), Eigen::Index(sd.size()));
    out.n_cycles = cut.n_cycles;
    out.period = T;
    out.span = cut.span;
    out.switch_phase = std::fmod(std::fmod(ts, T) + T, T);
    out.cycle_start = start;
    out.from_reference = use_ref;
    out.edge = use_ref ? (out.mean[out.mean.size() - 1] < 1.0 ? TlEdge::Falling : TlEdge::Rising)
                       : edge;
    out.level = level;
    return out;
}

}  // namespace vx
