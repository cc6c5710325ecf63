#!/usr/bin/python3
"""Peer of bench/bench_tl_pipeline.cpp: the whole intra-file thermal-lens pipeline with pandas,
numpy and scipy on the same 1,000,000-sample text file.

    /usr/bin/python3 bench/peers/tl_pipeline.py --build BUILD_DIR

Steps, as the program takes them: read the file (pandas.read_csv, C parser); the period from the
means of blocks of 15 samples (quadratic detrend, FFT autocorrelation, self-similarity, the first
stretch near the highest peak, parabola vertices on the peaks of 2T, 4T, 8T); the cycles on the
sampling step (numpy.interp); the edges (steepest slopes of the smoothed cycle, breaks of two
straight lines at the switching instant and at the end of the formation); the cycles cut again a
tenth of a period before the switching instant; the onset fit with the complete form and a sloped
level (scipy.optimize.least_squares, exact Jacobian); the decay on its graded grid; the complete
Shen form by the multi-start grid of bounded curve_fit runs (trf, exact Jacobian) until
R² > 0.9985.

Runs the benchmark first (it writes the file into this run's folder), then the peer on it.
"""
import argparse
import os
import sys
import warnings

# numpy's OpenBLAS with one thread: the peer's fastest setting for these tall, thin products
# (340 ms against 1.5-2.2 s with a thread per core on this machine).
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
import numpy as np  # noqa: E402
import pandas as pd
import scipy.fft as sfft
from scipy.optimize import curve_fit, least_squares

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402


def self_similarity(d, max_lag):
    """1 − D(k)/(2σ²) for the lags 0..max_lag; the transform needs n + max_lag points (the
    wrapped negative lags land past max_lag), as the program's; scipy.fft takes the fastest
    length at least that long, not only powers of two."""
    n = len(d)
    lags = min(max_lag, n - 1) + 1
    m = sfft.next_fast_len(n + lags - 1, real=True)
    f = sfft.rfft(d, m)
    a = sfft.irfft(f.real ** 2 + f.imag ** 2, m)[:lags]
    p = np.concatenate([[0.0], np.cumsum(d * d)])
    k = np.arange(lags)
    D = (p[n - k] + (p[n] - p[k]) - 2 * a) / (n - k)
    return 1 - D / (2 * p[n] / n)


def vertex(r, c, h, lo, hi):
    k = np.arange(max(lo, c - h), min(hi, c + h) + 1)
    q = np.polyfit(k - c, r[k], 2)
    return c - q[1] / (2 * q[0]) if q[0] < 0 else float(c)


def centre(r, guess, window, h, lo, hi):
    g = int(round(guess))
    a, b = max(lo, g - window), min(hi, g + window)
    c = float(a + np.argmax(r[a:b + 1]))
    for _ in range(4):
        v = vertex(r, int(round(c)), h, lo, hi)
        if abs(v - c) < 1e-3:
            return v
        c = v
    return c


def period_samples(y):
    n = len(y)
    u = np.linspace(-1, 1, n)
    d = y - np.polyval(np.polyfit(u, y, 2), u)
    kmax = 2 * n // 3
    r = self_similarity(d, max(kmax, n // 2 + n // 20 + 16))
    z = 1 + int(np.argmax(r[1:kmax] <= 0))
    rmax = r[z:kmax + 1].max()
    k1 = z + int(np.argmax(r[z:kmax] >= 0.8 * rmax))
    stretch = min(kmax, k1 + k1 // 2)
    k0 = k1 + int(np.argmax(r[k1:stretch + 1]))
    hw = lambda t: max(2, int(round(0.02 * t)))  # noqa: E731
    T = centre(r, k0, 0, hw(k0), z, kmax)
    K = 2
    while K * T <= 0.5 * n:
        h = hw(T)
        T = centre(r, K * T, h + 3, h, z, len(r) - 1) / K
        K *= 2
    return T


def refine_by_alignment(y, P):
    """With fewer than 8 cycles (P in samples): each cycle, taken at whole samples from
    round(k·P), fitted as gain·mean + level + shift·mean' against the mean cycle; the period is
    the slope of the cycles' starts less their shifts against k."""
    N = len(y)
    for _ in range(5):
        L = int(np.floor(P))
        if L < 8:
            return P
        n = int(np.floor((N - L) / P)) + 1
        if n < 2:
            return P
        first = np.minimum(N - L, np.rint(np.arange(n) * P).astype(int))
        segs = y[first[:, None] + np.arange(L)[None, :]]
        mean = segs.mean(axis=0)
        h = max(1, L // 400)
        j = np.arange(L)
        a, b = np.maximum(0, j - h), np.minimum(L - 1, j + h)
        g = (mean[b] - mean[a]) / (b - a)
        X = np.column_stack([mean, np.ones(L), g])
        shift = np.linalg.solve(X.T @ X, X.T @ segs.T)[2]
        nxt = np.polyfit(np.arange(n), first - shift, 1)[0]
        if not np.isfinite(nxt) or abs(nxt - P) > 0.05 * P:
            return P
        done = abs(nxt - P) < 1e-4
        P = nxt
        if done:
            break
    return P


def period(x, y):
    """The period in X units: from the means of blocks of samples on a long recording (about
    65,536 blocks; the whole series when they show fewer than 20 per period), refined by aligning
    the cycles when the recording holds fewer than 8."""
    n = len(x)
    dt = (x[-1] - x[0]) / (n - 1)
    D = n // 65536
    Ts = None
    if D >= 2:
        blocks = y[:(n // D) * D].reshape(-1, D).mean(axis=1)
        Tb = period_samples(blocks)
        Ts = Tb * D if Tb >= 20 else None
    T = (Ts if Ts is not None else period_samples(y)) * dt
    if (x[-1] - x[0]) / T < 8:
        T = refine_by_alignment(y, T / dt) * dt
    return T


def pipeline(path, geometry=(32.0, 32.0, 1.73)):
    df = pd.read_csv(path, sep="\t", header=None, dtype=np.float64)
    return pipeline_xy(df[0].to_numpy(), df[1].to_numpy(), geometry)


def knee(mean, frm, L):
    """The break of the best fit of two straight lines to L values of mean from frm on
    (circularly), as an index counted from frm."""
    M = len(mean)
    seg = mean[(frm + np.arange(L)) % M]
    t = np.arange(L, dtype=float)
    S = [np.concatenate([[0], np.cumsum(v)]) for v in (np.ones_like(t), t, seg, t * t, t * seg,
                                                         seg * seg)]

    def sse(a, b):
        s0, st, sy, stt, sty, syy = (s[b] - s[a] for s in S)
        den = stt - st * st / s0
        return syy - sy * sy / s0 - np.where(den > 0, (sty - st * sy / s0) ** 2
                                             / np.where(den > 0, den, 1.0), 0.0)
    ks = np.arange(2, L - 2)
    return frm + int(ks[np.argmin(sse(0, ks) + sse(ks, L))])


def mean_cycle(x, y, T, dt, start):
    n = int(np.floor((x[-1] - x[0] - start) / T))
    grid = np.arange(int(np.ceil(T / dt - 1e-9))) * dt
    rows = np.interp(x[0] + start + np.arange(n)[:, None] * T + grid[None, :], x, y)
    return grid, rows.mean(axis=0)


def pipeline_xy(x, y, geometry=(32.0, 32.0, 1.73)):
    """Every step after the read, on the recording (x, y); geometry is (m, M, V) of the complete
    Shen form, whose falling formation edge is fitted. Returns the period and (I0, θ, tc)."""
    T, td, md = decay_xy(x, y, geometry)
    return T, fit_complete(td, md, geometry)


def decay_xy(x, y, geometry=None):
    """The program's mean falling formation edge of the recording (x, y): (period, t, mean), the
    switching instant located with the complete form of geometry (m, M, V), or with the simple
    form when geometry is None."""
    n = len(x)
    dt = (x[-1] - x[0]) / (n - 1)
    T = period(x, y)
    grid, mean = mean_cycle(x, y, T, dt, 0.0)
    M = len(grid)

    # Edges of the circularly smoothed cycle: the switching instant and the end of the formation
    # at the breaks of two straight lines.
    w = max(1, M // 100)
    box = np.convolve(np.concatenate([mean[-w:], mean, mean[:w]]), np.ones(w) / w, "valid")
    g = box[2:] - box[:-2]
    g = g[w - 1:w - 1 + M] if len(g) >= M + w - 1 else g[:M]
    on = int(np.argmin(g))
    gap = w + M // 20
    idx = (on + gap + np.arange(max(1, M - 2 * gap))) % M
    off = int(idx[np.argmax(g[idx])])
    length = (off - on) % M or M // 2
    ext = np.concatenate([mean[-M:], mean, mean])
    lo = np.arange(M) - w // 2 + M
    cs = np.concatenate([[0.0], np.cumsum(ext)])
    smooth = (cs[lo + w] - cs[lo]) / w
    back = min(length // 2, (M - length) // 4 + 6 * w)
    on_knee = knee(mean, on - back, back + w + 1)
    e = on + gap
    if length - gap > 1:
        ks = on + gap + np.arange(length - gap + 1)
        e = int(ks[np.argmin(smooth[ks % M])])
    off_at = on + length
    bk = min(max(6 * w, off_at - e), e - on - 1)
    off_knee = knee(mean, e - bk, off_at + w + 1 - (e - bk)) if bk > 2 else off_at
    if 4 <= off_knee - on_knee < M:
        length = off_knee - on_knee
    form = length * dt

    # The cycles cut again a tenth of a period before the switching instant.
    start = (on_knee * dt - 0.1 * T) % T
    grid, mean = mean_cycle(x, y, T, dt, start)
    ts0 = start + 0.1 * T
    ph = np.concatenate([grid - T, grid, grid + T]) + start
    ym = np.concatenate([mean, mean, mean])
    reach = (2 * w + 2) * dt
    end = max(min(form - 2 * w * dt, 0.9 * T - reach - 2 * dt), 3 * dt)
    pre = max(4 * dt, min(0.125 * (T - form), 2000 * dt, 0.1 * T - reach - dt))
    i_pre, i_on, i_end = np.searchsorted(ph, [ts0 - pre, ts0, ts0 + 0.9 * end], side="right")
    sel = list(range(i_pre, i_on, max(1, (i_on - i_pre) // 500)))
    i = i_on
    while i < i_end:
        sel.append(i)
        i += max(1, (i - i_on) // 1500)
    sel = np.array(sel)
    tp, yp = ph[sel] - ts0, ym[sel]
    ip0 = ym[i_pre:i_on].mean()
    th0 = 1 - np.sqrt(max(ym[i_end - max(1, (i_end - i_on) // 10):i_end].mean() / ip0, 1e-6))
    full = geometry is not None
    if full:
        m_, M_, V = geometry
        aa, bb, cc = (1 + 2 * M_) ** 2 + V * V, 1 + 2 * m_ + V * V, 2 * m_ * V
        th0 *= 2 / np.arctan(cc / bb)
    th_max = 50.0 if full else 20.0

    # The onset with the form fitted later and a sloped level before it (exact Jacobian):
    # (τ, after, u, ∂u/∂θ, ∂u/∂tc, ∂u/∂τ).
    def parts(p):
        tau = tp - p[4]
        after = tau > 0
        ta = np.where(after, tau, 0.0)
        if full:
            q = aa * p[2] + 2 * bb * ta
            z = 2 * cc * ta / q
            h = 0.5 * p[1] / (1 + z * z)
            gz = np.arctan(z)
            return (tau, after, 1 - 0.5 * p[1] * gz, -0.5 * gz, h * z * aa / q,
                    -h * 2 * cc * aa * p[2] / (q * q))
        q = ta + 2 * p[2]
        return (tau, after, 1 - p[1] * ta / q, -ta / q, 2 * p[1] * ta / (q * q),
                -2 * p[1] * p[2] / (q * q))

    def onset(p):
        tau, after, u, *_ = parts(p)
        return np.where(after, p[0] * u * u, p[0] + p[3] * tau) - yp

    def onset_jac(p):
        tau, after, u, du_th, du_tc, du_tau = parts(p)
        J = np.empty((len(tp), 5))
        J[:, 0] = np.where(after, u * u, 1.0)
        J[:, 1] = np.where(after, 2 * p[0] * u * du_th, 0.0)
        J[:, 2] = np.where(after, 2 * p[0] * u * du_tc, 0.0)
        J[:, 3] = np.where(after, 0.0, tau)
        J[:, 4] = np.where(after, -2 * p[0] * u * du_tau, -p[3])
        return J

    s_lo, s_hi = -min(0.9 * pre, reach), min(0.3 * end, reach)
    best_fit = None
    for f in (0.003, 0.02, 0.1):
        p0 = [ip0, np.clip(th0, -0.95 * th_max, 0.95 * th_max),
              np.clip(f * 5 * end, 2e-3 * dt, 2.5 * end), 0.0, np.clip(0.0, s_lo, s_hi)]
        res = least_squares(onset, p0, jac=onset_jac, method="trf",
                            bounds=([0, -th_max, 1e-3 * dt, -np.inf, s_lo],
                                    [np.inf, th_max, 5 * end, np.inf, s_hi]), max_nfev=4000)
        if res.success and (best_fit is None or res.cost < best_fit.cost):
            best_fit = res
    ts, level = ts0 + best_fit.x[4], best_fit.x[0]

    # The decay on its graded grid, then the complete Shen form (exact Jacobian).
    a, b = np.searchsorted(ph, [ts, ts + end], side="right")
    tt, mm = [], []
    i = a
    while i < b:
        k = max(1, min(b - i, int((ph[i] - ts) / (400 * dt))))
        tt.append(ph[i:i + k].mean() - ts)
        mm.append(ym[i:i + k].mean() / level)
        i += k
    return T, np.array(tt), np.array(mm)


def fit_complete(td, md, geometry):
    """The complete Shen form's multi-start grid on a decay, as the program runs it."""
    m_, M_, V = geometry
    aa, bb, cc = (1 + 2 * M_) ** 2 + V * V, 1 + 2 * m_ + V * V, 2 * m_ * V
    wt = 1 / (2 * td)

    def shen(t, i0, th, tc):
        uu = 1 - th / 2 * np.arctan(cc / (aa * tc / (2 * t) + bb))
        return i0 * uu * uu

    def shen_jac(t, i0, th, tc):
        inv = 1 / (aa * tc * wt + bb)
        z = cc * inv
        gz = np.arctan(z)
        uu = 1 - th / 2 * gz
        return np.column_stack([uu * uu, -i0 * uu * gz,
                                i0 * uu * th * (z * aa * wt * inv) / (1 + z * z)])

    i0 = md[0]
    th0 = max(0.05, 2 * (1 - np.sqrt(max(md[-1] / md[0], 1e-6))))
    span = td[-1] - td[0]
    best = (-np.inf, None)
    sst = ((md - md.mean()) ** 2).sum()
    for fi in (1.0, 1.2):
        for ft in (0.3, 1.0, 2.0, 4.0):
            for fc in (0.05, 0.2, 0.6, 1.5, 4.0):
                try:
                    p, _ = curve_fit(shen, td, md, p0=[abs(i0) * fi, th0 * ft, span / 4 * fc],
                                     bounds=([0, -50, 1e-12], [np.inf, 50, 10 * span]),
                                     method="trf", maxfev=20000, jac=shen_jac)
                except (RuntimeError, ValueError):
                    continue
                r2 = 1 - ((md - shen(td, *p)) ** 2).sum() / sst
                if r2 > best[0]:
                    best = (r2, p)
                if best[0] > 0.9985:
                    return best[1]
    return best[1]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    args = ap.parse_args()
    warnings.simplefilter("ignore")
    all_t, one_t = C.run_ours_both(args.build, "bench_tl_pipeline")
    path = os.path.join(C.tmpdir(), "tl_pipeline_1M.txt")
    peer = C.time_runs(lambda: pipeline(path), runs=3)
    T, p = peer.result
    key = "BM_TlIntraPipeline1M"
    ours = all_t.get(key)
    table = C.Table("intra-file thermal-lens pipeline (bench_tl_pipeline)", "scipy")
    check = ""
    if ours:
        check = (C.same("period", ours.result["period"], T, rtol=1e-6) + "; θ " +
                 C.same("theta", ours.result["theta"], p[1], rtol=2e-3) + "; tc " +
                 C.same("tc", ours.result["tc"], p[2], rtol=2e-3))
    table.add("read, period, average, Shen full, 1,000,000 (goal 10x)", peer, ours,
              one_t.get(key), check)
    # The same steps after the read, on the columns read once: the part that is not the reader's.
    df = pd.read_csv(path, sep="\t", header=None, dtype=np.float64)
    x, y = df[0].to_numpy(), df[1].to_numpy()
    after = C.time_runs(lambda: pipeline_xy(x, y), runs=5)
    akey = "BM_TlIntraAfterRead1M"
    aours = all_t.get(akey)
    acheck = ""
    if aours:
        Ta, pa = after.result
        acheck = (C.same("period", aours.result["period"], Ta, rtol=1e-6) + "; tc " +
                  C.same("tc", aours.result["tc"], pa[2], rtol=2e-3))
    table.add("  of which period, average, Shen full (after the read)", after, aours,
              one_t.get(akey), acheck)
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
