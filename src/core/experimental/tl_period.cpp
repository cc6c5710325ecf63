// The chopper period of a thermal-lens recording, by self-similarity (autocorrelation).
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>
#include <vector>

#include <Eigen/Dense>

#include "base/error.h"
#include "core/experimental/tl_average_internal.h"
#include "core/experimental_engine.h"
#include "numeric/autocorr.h"
#include "numeric/fft.h"
#include "numeric/interp.h"
#include "numeric/least_squares.h"
#include "numeric/order.h"
#include "numeric/parallel.h"
#include "numeric/statistics.h"
#include "numeric/vecmath.h"

namespace vx {

using namespace tl_avg;

namespace {

// Vertex of the least-squares parabola through r[k], k in [c − h, c + h] (clipped to
// [lo, hi]); NaN when the parabola does not open downwards. R is an Array of the similarity or
// a LagSimilarity (below).
template <class R>
double parabola_vertex(const R& r, Eigen::Index c, Eigen::Index h, Eigen::Index lo,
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
template <class R>
double peak_centre(const R& r, double guess, Eigen::Index window, Eigen::Index h, Eigen::Index lo,
                   Eigen::Index hi) {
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

// Prefix sums of d²: P[i] = Σ_{j<i} d[j]², and the mean square σ² = P[N]/N. The running sum
// advances four samples at a time (their partial sums added to it), a quarter of the chain of
// dependent additions.
Array prefix_squares(const Array& d) {
    const Eigen::Index N = d.size();
    Array P(N + 1);
    P[0] = 0;
    double acc = 0;
    Eigen::Index i = 0;
    for (; i + 4 <= N; i += 4) {
        const double q0 = d[i] * d[i], q1 = q0 + d[i + 1] * d[i + 1];
        const double q2 = q1 + d[i + 2] * d[i + 2], q3 = q2 + d[i + 3] * d[i + 3];
        P[i + 1] = acc + q0;
        P[i + 2] = acc + q1;
        P[i + 3] = acc + q2;
        P[i + 4] = acc + q3;
        acc += q3;
    }
    for (; i < N; ++i) P[i + 1] = P[i] + d[i] * d[i];
    if (!(P[N] / static_cast<double>(N) > 0)) throw Error(kNoPeriod);
    return P;
}

// 1 − D(k)/(2·σ²) from the lag product a(k) = Σ d[i]·d[i + k] and the prefix squares P.
double similarity(const Array& P, Eigen::Index k, double a) {
    const Eigen::Index N = P.size() - 1;
    const double var = P[N] / static_cast<double>(N);
    const double D = (P[N - k] + (P[N] - P[k]) - 2 * a) / static_cast<double>(N - k);
    return 1 - D / (2 * var);
}

// Similarity of the series with itself shifted by k samples, for k = 0 .. max_lag: 1 −
// D(k)/(2·σ²), where D(k) is the mean squared difference of the N − k overlapping pairs and σ²
// the mean square of d. It is the overlap-normalised autocorrelation with the energy of each
// overlap counted exactly, so its peaks sit at the period even with a few cycles and a partial
// one at an end.
Array self_similarity(const Array& d, Eigen::Index max_lag) {
    const Array a = numeric::autocorrelation(d, max_lag);
    const Array P = prefix_squares(d);
    Array r(a.size());
    for (Eigen::Index k = 0; k < a.size(); ++k) r[k] = similarity(P, k, a[k]);
    return r;
}

// The same similarity at single lags, each by its direct sum when first read and kept: the
// refinement of a period already located reads a few dozen lags around its peaks, far fewer
// than the transform of a short series computes.
class LagSimilarity {
  public:
    LagSimilarity(const Array& d, Eigen::Index lags)
        : d_(d), P_(prefix_squares(d)), r_(static_cast<size_t>(lags), std::nan("")) {}
    Eigen::Index size() const { return static_cast<Eigen::Index>(r_.size()); }
    double operator[](Eigen::Index k) const {
        if (std::isnan(r_[static_cast<size_t>(k)])) {
            // Lags are summed four at a time, in groups starting at multiples of four.
            const Eigen::Index k4 = k - k % 4;
            double a[4];
            numeric::autocorrelation_at(d_, k4, a);
            for (Eigen::Index j = 0; j < 4 && k4 + j < size(); ++j)
                r_[static_cast<size_t>(k4 + j)] = similarity(P_, k4 + j, a[j]);
        }
        return r_[static_cast<size_t>(k)];
    }

  private:
    const Array& d_;
    Array P_;
    mutable std::vector<double> r_;
};

Eigen::Index peak_half_width(double T) {
    return std::max<Eigen::Index>(2, static_cast<Eigen::Index>(std::llround(0.02 * T)));
}

// Refines a period estimate on the peaks of its multiples 2T, 4T, … while their overlap is at
// least half the recording (N samples), so that the error per cycle falls with their number.
template <class R>
double refine_on_multiples(const R& r, Eigen::Index N, double T, Eigen::Index lo) {
    for (int K = 2; K * T <= 0.5 * static_cast<double>(N); K *= 2) {
        const Eigen::Index h = peak_half_width(T);
        const double c = peak_centre(r, K * T, h + 3, h, lo, r.size() - 1);
        if (!std::isfinite(c)) break;
        T = c / K;
    }
    return T;
}

// The lags the similarity is read at: the search reaches 2N/3, and the peaks of the multiples
// refined lie below N/2 + N/25.
Eigen::Index search_lags(Eigen::Index N) {
    return (2 * N) / 3;
}
Eigen::Index similarity_lags(Eigen::Index N) {
    return std::min(N, std::max(search_lags(N), N / 2 + N / 20 + 16) + 1);
}

using numeric::lane_sum;
using numeric::Pack;

// The sums of u, u², u³, u⁴, y, u·y and u²·y over u_i = −1 + i·step, four samples at a time.
VX_CLONES void trend_sums(const double* __restrict y, Eigen::Index N, double step,
                          double* __restrict s) {
    Pack a1, a2, a3, a4, b0, b1, b2;
    const Pack lane = Pack::of(Pack::V{0, 1, 2, 3});
    Eigen::Index i = 0;
    for (; i + 4 <= N; i += 4) {
        const Pack u = -1.0 + (static_cast<double>(i) + lane) * step, v = Pack::load(y + i);
        const Pack u2 = u * u;
        a1 += u;
        a2 += u2;
        a3 += u2 * u;
        a4 += u2 * u2;
        b0 += v;
        b1 += u * v;
        b2 += u2 * v;
    }
    double t[7] = {lane_sum(a1), lane_sum(a2), lane_sum(a3), lane_sum(a4),
                   lane_sum(b0), lane_sum(b1), lane_sum(b2)};
    for (; i < N; ++i) {
        const double u = -1.0 + static_cast<double>(i) * step, u2 = u * u, v = y[i];
        t[0] += u;
        t[1] += u2;
        t[2] += u2 * u;
        t[3] += u2 * u2;
        t[4] += v;
        t[5] += u * v;
        t[6] += u2 * v;
    }
    std::copy(t, t + 7, s);
}

// d = y − (c0 + c1·u + c2·u²) over the same u; returns Σd² and Σ(y − mean)².
VX_CLONES std::pair<double, double> remove_trend(const double* __restrict y, Eigen::Index N,
                                                 double step, double c0, double c1, double c2,
                                                 double mean, double* __restrict d) {
    Pack sd, sy;
    const Pack lane = Pack::of(Pack::V{0, 1, 2, 3});
    Eigen::Index i = 0;
    for (; i + 4 <= N; i += 4) {
        const Pack u = -1.0 + (static_cast<double>(i) + lane) * step, v = Pack::load(y + i);
        const Pack r = v - (c0 + c1 * u + c2 * (u * u)), w = v - mean;
        r.store(d + i);
        sd += r * r;
        sy += w * w;
    }
    double a = lane_sum(sd), b = lane_sum(sy);
    for (; i < N; ++i) {
        const double u = -1.0 + static_cast<double>(i) * step;
        d[i] = y[i] - (c0 + c1 * u + c2 * (u * u));
        a += d[i] * d[i];
        b += (y[i] - mean) * (y[i] - mean);
    }
    return {a, b};
}

// y less its quadratic trend (slow drift), on u in [−1, 1], by the normal equations of 1, u,
// u² (their sums in one pass). Nothing but the trend (a ramp, a parabola): no cycles.
Array detrended(const Array& y) {
    const Eigen::Index N = y.size();
    const double step = N > 1 ? 2.0 / static_cast<double>(N - 1) : 0.0;
    double s[7];
    trend_sums(y.data(), N, step, s);
    const double n = static_cast<double>(N);
    Eigen::Matrix3d A;
    A << n, s[0], s[1], s[0], s[1], s[2], s[1], s[2], s[3];
    const Eigen::Vector3d coef = A.ldlt().solve(Eigen::Vector3d(s[4], s[5], s[6]));
    Array d(N);
    const auto [sd, sy] =
        remove_trend(y.data(), N, step, coef[0], coef[1], coef[2], s[4] / n, d.data());
    if (!(sd > 1e-12 * sy)) throw Error(kNoPeriod);
    return d;
}

// The first period peak of the similarity r of a series of N samples, in samples (before the
// refinement on its multiples), and the first zero crossing z, from which peaks are sought.
// Lags up to 2N/3 are searched from the first zero crossing on; the highest value there sets
// the level, and the period is the highest point of the first stretch of lags that reaches 0.8
// of it (sub-multiples of the highest peak come first; a noise ripple on the flank of the
// first peak does not end the stretch).
std::pair<double, Eigen::Index> first_peak(const Array& r, Eigen::Index N) {
    const Eigen::Index kmax = search_lags(N);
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
    return {peak_centre(r, static_cast<double>(k0), 0, peak_half_width(static_cast<double>(k0)), z,
                        kmax),
            z};
}

// The period refined on its multiples from the first peak T (lags below `lo` left out), and
// the test that the repetition stands above what chance gives over so few pairs.
template <class R>
double refined_period(const R& r, Eigen::Index N, double T, Eigen::Index lo) {
    T = refine_on_multiples(r, N, T, lo);
    if (!(T >= 2) || !std::isfinite(T)) throw Error(kNoPeriod);
    const Eigen::Index kT = std::clamp<Eigen::Index>(std::llround(T), 1, r.size() - 1);
    if (!(r[kT] > std::max(0.3, 4.0 / std::sqrt(static_cast<double>(N - kT)))))
        throw Error(kNoPeriod);
    return T;
}

// The period of the detrended series d from the means of blocks of D samples (about a
// thousand of them: a short transform) and then the similarity of d itself at the lags around
// the peaks, by direct sums. Nothing (nullopt) when the period spans fewer than 20 blocks, the
// blocks show none, the series does not confirm it, or the direct sums would cost more than the
// transform of d.
std::optional<double> period_coarse_to_fine(const Array& d) {
    const Eigen::Index N = d.size();
    const Eigen::Index D = N / 1000;
    if (D < 2) return std::nullopt;
    const Eigen::Index M = N / D;
    Array b(M);
    for (Eigen::Index i = 0; i < M; ++i) {
        double acc = 0;
        for (Eigen::Index j = i * D; j < (i + 1) * D; ++j) acc += d[j];
        b[i] = acc / static_cast<double>(D);
    }
    double Tb;
    Eigen::Index zb;
    try {
        const Array rb = self_similarity(b, search_lags(M) + 1);
        std::tie(Tb, zb) = first_peak(rb, M);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!(Tb >= 20) || !std::isfinite(Tb)) return std::nullopt;
    const double T0 = Tb * static_cast<double>(D);
    // The lags read: the first peak (±D + 1 for its highest lag, ±h for its parabola) and each
    // multiple's window; a direct sum costs N − k products, a transform of d some 8·m·log₂m.
    const Eigen::Index h = peak_half_width(T0);
    int multiples = 0;
    for (int K = 2; K * T0 <= 0.5 * static_cast<double>(N); K *= 2) ++multiples;
    const double lags = static_cast<double>((4 * h + 2 * D + 12) * (1 + multiples));
    const double m =
        static_cast<double>(numeric::next_pow2(static_cast<std::size_t>(N + similarity_lags(N))));
    if (lags * static_cast<double>(N) > 8 * m * std::log2(m)) return std::nullopt;

    const Eigen::Index kmax = search_lags(N);
    const Eigen::Index lo = std::max<Eigen::Index>(1, (zb - 1) * D);
    const LagSimilarity r(d, similarity_lags(N));
    const Eigen::Index g = static_cast<Eigen::Index>(std::llround(T0));
    const Eigen::Index a = std::max(lo, g - D - 1), e = std::min(kmax, g + D + 1);
    if (a > e) return std::nullopt;
    Eigen::Index k0 = a;
    for (Eigen::Index k = a + 1; k <= e; ++k)
        if (r[k] > r[k0]) k0 = k;
    const double T = peak_centre(r, static_cast<double>(k0), 0,
                                 peak_half_width(static_cast<double>(k0)), lo, kmax);
    // A peak of the blocks that the series itself does not confirm leaves the verdict to the
    // search over the whole series.
    try {
        return refined_period(r, N, T, lo);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The chopper period of y in samples, fractional.
//  1. A quadratic trend is removed (slow drift), and the self-similarity is taken (above), so
//     that the peaks at the period and at its multiples stand equally high instead of leaning
//     towards short lags.
//  2. The first period peak is located (first_peak): on the means of blocks of samples when
//     the series is long enough, then read again on the series itself around that peak.
//  3. The estimate is refined on the peaks of its multiples.
double period_in_samples(const Array& y) {
    const Eigen::Index N = y.size();
    // Any infinity or NaN makes the sum of y·0 a NaN (one vectorised pass).
    if (N < 8 || !std::isfinite((y * 0.0).sum())) throw Error(kNoPeriod);
    const Array d = detrended(y);
    if (const std::optional<double> T = period_coarse_to_fine(d)) return *T;
    const Array r = self_similarity(d, similarity_lags(N) - 1);
    const auto [T, z] = first_peak(r, N);
    return refined_period(r, N, T, z);
}

// Σ c·m, Σ c and Σ c·g over one cycle c of L samples (the right-hand side of its alignment
// with the mean cycle m and its slope g), four samples at a time.
VX_CLONES void alignment_sums(const double* __restrict c, const double* __restrict m,
                              const double* __restrict g, Eigen::Index L, double* out) {
    Pack a, b, e;
    Eigen::Index j = 0;
    for (; j + 4 <= L; j += 4) {
        const Pack v = Pack::load(c + j);
        a += v * Pack::load(m + j);
        b += v;
        e += v * Pack::load(g + j);
    }
    double sa = lane_sum(a), sb = lane_sum(b), se = lane_sum(e);
    for (; j < L; ++j) {
        sa += c[j] * m[j];
        sb += c[j];
        se += c[j] * g[j];
    }
    out[0] = sa;
    out[1] = sb;
    out[2] = se;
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
        auto slope = [&](Eigen::Index j) {
            const Eigen::Index a = std::max<Eigen::Index>(0, j - h), b = std::min(L - 1, j + h);
            g[j] = (mean[b] - mean[a]) / static_cast<double>(b - a);
        };
        for (Eigen::Index j = 0; j < std::min(h, L); ++j) slope(j);
        const double w = static_cast<double>(2 * h);
        for (Eigen::Index j = h; j < L - h; ++j) g[j] = (mean[j + h] - mean[j - h]) / w;
        for (Eigen::Index j = std::max(h, L - h); j < L; ++j) slope(j);
        // Normal equations of [mean, 1, g] are shared by all cycles.
        Eigen::Matrix3d A;
        double mm[3], gg[3];  // Σm², Σm, Σm·g; Σg², Σg, Σg²
        alignment_sums(mean.data(), mean.data(), g.data(), L, mm);
        alignment_sums(g.data(), g.data(), g.data(), L, gg);
        const double sm = mm[1], sg = gg[1], smm = mm[0], smg = mm[2], sgg = gg[0];
        A << smm, sm, smg, sm, static_cast<double>(L), sg, smg, sg, sgg;
        const Eigen::LDLT<Eigen::Matrix3d> solve(A);
        if (solve.info() != Eigen::Success || !(sgg > 0)) return P;
        double sk = 0, sv = 0, skk = 0, skv = 0;
        for (long long k = 0; k < n; ++k) {
            const Eigen::Index i = first[static_cast<size_t>(k)];
            Eigen::Vector3d rhs;
            alignment_sums(y.data() + i, mean.data(), g.data(), L, rhs.data());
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

namespace tl_avg {

double mean_step(const Array& x) {
    const Eigen::Index N = x.size();
    return N > 1 ? (x[N - 1] - x[0]) / static_cast<double>(N - 1) : 0.0;
}

}  // namespace tl_avg

// The period in samples of a long recording from the means of blocks of D samples (about 65,536
// of them), which cost a fraction of the full autocorrelation; the full series when the period
// would span fewer than 20 blocks (or the blocks show none).
double period_of_long(const Array& y) {
    const Eigen::Index N = y.size();
    const Eigen::Index D = N / 65536;
    if (D >= 2) {
        const Eigen::Index M = N / D;
        Array b(M);
        // The means read the whole recording: stretches of them side by side.
        constexpr Eigen::Index kStretch = 4096;
        numeric::parallel_for(static_cast<size_t>((M + kStretch - 1) / kStretch), [&](size_t s) {
            const Eigen::Index i0 = static_cast<Eigen::Index>(s) * kStretch;
            for (Eigen::Index i = i0; i < std::min(M, i0 + kStretch); ++i) {
                const double* p = y.data() + i * D;
                double acc = 0;
                for (Eigen::Index j = 0; j < D; ++j) acc += p[j];
                b[i] = acc / static_cast<double>(D);
            }
        });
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

}  // namespace vx
