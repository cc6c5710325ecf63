// The switching instant of the mean cycle (onset fit, chopper reference, slope knees) and the
// mean formation edge of the cycles that it aligns.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <numeric>
#include <tuple>
#include <vector>

#include <Eigen/Dense>

#include "base/error.h"
#include "core/experimental/tl_average_internal.h"
#include "core/experimental_engine.h"
#include "numeric/atan.h"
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

// The constants of the complete form in the onset (a, b, c above); `full` false: simple form.
struct OnsetForm {
    bool full = false;
    double a = 0, b = 0, c = 0;
};

// Rows after the switching instant (τ > 0), for one form, with or without the Jacobian and
// its column of s.
template <bool Full, bool WithJ, bool FitS>
VX_ALWAYS_INLINE void onset_after(const double* __restrict ph, const double* __restrict y,
                                  const double* p, double s, const OnsetForm& form,
                                  Eigen::Index count, double* __restrict r, double* __restrict j0,
                                  double* __restrict j1, double* __restrict j2,
                                  double* __restrict j3, double* __restrict j4) {
    const double Ip = p[0], th = p[1], tc = p[2];
    const double a = form.a, b = form.b, c = form.c;
    for (Eigen::Index i = 0; i < count; ++i) {
        const double tau = ph[i] - s;
        double u, du_dth, du_dtc, du_dtau;
        if constexpr (Full) {
            const double q = a * tc + 2 * b * tau;
            const double z = 2 * c * tau / q;
            const double g = numeric::atan_inline(z), h = 0.5 * th / (1 + z * z);
            u = 1 - 0.5 * th * g;
            du_dth = -0.5 * g;
            du_dtc = h * z * a / q;                   // −(θ/2)·g'·∂z/∂tc
            du_dtau = -h * 2 * c * a * tc / (q * q);  // −(θ/2)·g'·∂z/∂τ
        } else {
            const double q = tau + 2 * tc;
            u = 1 - th * tau / q;
            du_dth = -tau / q;
            du_dtc = 2 * th * tau / (q * q);
            du_dtau = -2 * th * tc / (q * q);
        }
        r[i] = Ip * u * u - y[i];
        if constexpr (WithJ) {
            j0[i] = u * u;
            j1[i] = 2 * Ip * u * du_dth;
            j2[i] = 2 * Ip * u * du_dtc;
            j3[i] = 0;
            if constexpr (FitS) j4[i] = -2 * Ip * u * du_dtau;
        }
    }
}

// Rows [from, from + count) of the onset's residuals into r and, when J is given, of its
// Jacobian into the columns of leading dimension ld (the column of s only when it is fitted).
// The phases ascend, so the rows before the switching instant come first and each stretch is
// one branch-free loop.
VX_CLONES VX_NO_TRAPS void onset_rows(const double* __restrict ph, const double* __restrict y,
                                      const double* p, double s, bool fix_s, const OnsetForm& form,
                                      Eigen::Index from, Eigen::Index count, double* __restrict r,
                                      double* J, Eigen::Index ld) {
    const double Ip = p[0], beta = p[3];
    const Eigen::Index split =
        std::upper_bound(ph + from, ph + from + count, s) - (ph + from);  // τ ≤ 0 before it
    double* j0 = J;
    double* j1 = J ? J + ld : nullptr;
    double* j2 = J ? J + 2 * ld : nullptr;
    double* j3 = J ? J + 3 * ld : nullptr;
    double* j4 = J && !fix_s ? J + 4 * ld : nullptr;
    for (Eigen::Index ii = 0; ii < split; ++ii) {
        const double tau = ph[from + ii] - s;
        r[ii] = Ip + beta * tau - y[from + ii];
    }
    if (J)
        for (Eigen::Index ii = 0; ii < split; ++ii) {
            j0[ii] = 1;
            j1[ii] = 0;
            j2[ii] = 0;
            j3[ii] = ph[from + ii] - s;
            if (j4) j4[ii] = -beta;
        }
    const Eigen::Index k = from + split, m = count - split;
    auto at = [split](double* col) { return col ? col + split : nullptr; };
    double *c0 = at(j0), *c1 = at(j1), *c2 = at(j2), *c3 = at(j3), *c4 = at(j4);
    if (form.full) {
        if (!J)
            onset_after<true, false, false>(ph + k, y + k, p, s, form, m, r + split, c0, c1, c2, c3,
                                            c4);
        else if (fix_s)
            onset_after<true, true, false>(ph + k, y + k, p, s, form, m, r + split, c0, c1, c2, c3,
                                           c4);
        else
            onset_after<true, true, true>(ph + k, y + k, p, s, form, m, r + split, c0, c1, c2, c3,
                                          c4);
    } else {
        if (!J)
            onset_after<false, false, false>(ph + k, y + k, p, s, form, m, r + split, c0, c1, c2,
                                             c3, c4);
        else if (fix_s)
            onset_after<false, true, false>(ph + k, y + k, p, s, form, m, r + split, c0, c1, c2, c3,
                                            c4);
        else
            onset_after<false, true, true>(ph + k, y + k, p, s, form, m, r + split, c0, c1, c2, c3,
                                           c4);
    }
}

OnsetFit fit_onset(const Array& ph, const Array& y, double Ip0, double th0, double s0,
                   const OnsetWindow& win) {
    const Eigen::Index n = ph.size();
    const bool fix_s = win.fix_s;
    OnsetForm form;
    if (win.complete) {
        const ShenShape& g = *win.complete;
        form.full = true;
        form.a = (1 + 2 * g.M) * (1 + 2 * g.M) + g.V * g.V;
        form.b = 1 + 2 * g.m + g.V * g.V;
        form.c = 2 * g.m * g.V;
    }
    numeric::Problem pb;
    pb.n_params = fix_s ? 4 : 5;
    pb.n_residuals = static_cast<int>(n);
    auto eval = [&, fix_s, s0](const double* p, Eigen::Index from, Eigen::Index count, double* r,
                               double* J, Eigen::Index ld) {
        onset_rows(ph.data(), y.data(), p, fix_s ? s0 : p[4], fix_s, form, from, count, r, J, ld);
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
    const double th_max = form.full ? 50.0 : 20.0;
    opt.lower = {0.0, -th_max, 1e-3 * win.dt, -inf};
    opt.upper = {inf, th_max, win.tc_hi, inf};
    if (!fix_s) {
        opt.lower.push_back(win.s_lo);
        opt.upper.push_back(win.s_hi);
    }
    opt.max_evaluations = 4000;
    // Two starts of tc, fitted side by side; the best is taken in their order. (A third,
    // shorter one, 0.003·tc_hi, reached the minimum of the 0.02 start or a worse one on every
    // recording of the tests and benchmarks, at a quarter of the onset's cost.)
    constexpr double kStarts[] = {0.02, 0.1};
    std::array<OnsetFit, std::size(kStarts)> fits;
    numeric::parallel_for(fits.size(), [&](size_t k) {
        Eigen::VectorXd p0(pb.n_params);
        p0[0] = std::max(Ip0, 1e-300);
        p0[1] = std::clamp(th0, -0.95 * th_max, 0.95 * th_max);
        p0[2] = std::clamp(kStarts[k] * win.tc_hi, 2e-3 * win.dt, 0.5 * win.tc_hi);
        p0[3] = 0;
        if (!fix_s) p0[4] = std::clamp(s0, win.s_lo, win.s_hi);
        try {
            const numeric::Summary sm = numeric::least_squares(pb, p0, opt);
            if (!sm.success() || !std::isfinite(sm.cost)) return;
            OnsetFit& f = fits[k];
            f.ok = true;
            f.cost = sm.cost;
            f.Ip = sm.params[0];
            f.theta = sm.params[1];
            f.tc = sm.params[2];
            f.s = fix_s ? s0 : sm.params[4];
        } catch (const std::exception&) {
        }
    });
    OnsetFit best;
    for (const OnsetFit& f : fits)
        if (f.ok && (!best.ok || f.cost < best.cost)) best = f;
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
    for (Eigen::Index i = 0; i < 2 * M; ++i) pre[i + 1] = pre[i] + m[i < M ? i : i - M];
    // Boxcar of w samples ending at each index i of the cycle (read in the doubled series, at
    // i + M), then its central difference, circularly.
    Array box(M);
    for (Eigen::Index i = 0; i < M; ++i)
        box[i] = (pre[i + M + 1] - pre[i + M + 1 - w]) / static_cast<double>(w);
    Eigen::Index i = ((from % M) + M) % M;
    Eigen::Index best = i;
    double best_v = -std::numeric_limits<double>::infinity();
    for (Eigen::Index k = 0; k < count; ++k) {
        const double g = sign * (box[i + 1 < M ? i + 1 : 0] - box[i > 0 ? i - 1 : M - 1]);
        if (g > best_v) {
            best_v = g;
            best = i;
        }
        if (++i == M) i = 0;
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
        P[size_t(j) + 1] = {q[0] + 1,     q[1] + t,      q[2] + yv,
                            q[3] + t * t, q[4] + t * yv, q[5] + yv * yv};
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
    const bool use_ref =
        reference && reference->size() == x.size() && is_reference_column(*reference);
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
        const Eigen::Index back = std::min<Eigen::Index>(len / 2, (M - len) / 4 + 6 * w);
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
    const double end = std::max(
        std::min(formation - 2.0 * static_cast<double>(w) * dt, 0.9 * T - reach - 2 * dt), 3 * dt);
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
    out.edge =
        use_ref ? (out.mean[out.mean.size() - 1] < 1.0 ? TlEdge::Falling : TlEdge::Rising) : edge;
    out.level = level;
    return out;
}

}  // namespace vx
