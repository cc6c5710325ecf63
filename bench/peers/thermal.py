#!/usr/bin/python3
"""Peer of bench/bench_thermal.cpp: the same thermal-lens work with numpy and scipy.

    /usr/bin/python3 bench/peers/thermal.py --build BUILD_DIR

- "Lente Térmica + Offset" on a noisy 2,000-point transient: the 75 starts of the plain form's
  grid and of the offset form's (within |θ| ≤ 2, tc ≤ the span), each a bounded
  scipy.optimize.curve_fit (trust-region reflective, maxfev 20000, the exact Jacobian as the
  program has it), then the program's choice
  between the two forms (bounds, F-test at 1 %); the best R² stays below 0.9985, so every start
  runs.
- Cycle average of a 1,000,000-sample chopper recording: the period as the program finds it
  (block means, self-similarity by FFT, peak refinement; see tl_pipeline.py), the cycles cut at
  the fractional period on the sampling step by numpy.interp, mean and standard deviation.

The data are bit-identical to the benchmark's (sums of four uniforms of the same 64-bit LCG).
Runs BUILD_DIR/bench_thermal on all threads and on one (VX_THREADS=1), checks that both sides
reach the same R² and period, and prints both sides and their ratios.
"""
import argparse
import json
import os
import subprocess
import sys
import time
import warnings

import numpy as np
from scipy.optimize import curve_fit
from scipy.stats import f as f_dist

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402
import tl_pipeline as TP  # noqa: E402



uniforms = C.lcg_uniforms


def noise(seed, n):
    u = uniforms(seed, 4 * n).reshape(n, 4)
    return ((u[:, 0] + u[:, 1]) + u[:, 2]) + u[:, 3] - 2.0


def shen(t, ip, th, tc):
    u = 1.0 - th / (1.0 + 2.0 * tc / t)
    return ip * u * u


def transient():
    n = 2000
    x = 1e-4 + (0.05 - 1e-4) * np.arange(n) / (n - 1)
    return x, shen(x, 2.0, 0.3, 2e-3) + 0.1 + 0.05 * noise(424242, n)


def chopper():
    n, dt, period, tc = 1_000_000, 1e-6, 0.0625, 2e-3
    half = period / 2
    x = np.arange(n) * dt
    ph = np.fmod(x, period)
    y_end = shen(half, 1.0, 0.2, tc)
    on = shen(np.maximum(ph, 1e-9), 1.0, 0.2, tc)
    off = 1.0 - (1.0 - y_end) * np.exp(-(ph - half) / (5 * tc))
    return x, np.where(ph < half, on, off) + 0.01 * noise(99, n)


def tl_offset(t, ip, th, tc, c):
    tt = np.where(np.abs(t) < 1e-30, 1e-30, t)
    u = 1.0 - th / (1.0 + 2.0 * tc / tt)
    return ip * u * u + c


def tl_offset_jac(t, ip, th, tc, c):
    """The exact Jacobian of tl_offset (what the program's fit uses)."""
    tt = np.where(np.abs(t) < 1e-30, 1e-30, t)
    w = 2.0 / tt
    inv = 1.0 / (1.0 + tc * w)
    u = 1.0 - th * inv
    return np.column_stack([u * u, -2.0 * ip * u * inv, 2.0 * ip * u * th * inv * inv * w,
                            np.ones_like(tt)])


def r2(y, yp):
    ss_tot = np.sum((y - y.mean()) ** 2)
    return 1.0 - np.sum((y - yp) ** 2) / ss_tot if ss_tot > 0 else 0.0


def grid_search(f, x, y, p0s, lb, ub, jac=None):
    best, best_p = -np.inf, None
    for p0 in p0s:
        if not all(lo <= p <= hi for p, lo, hi in zip(p0, lb, ub)):
            continue
        try:
            popt, _ = curve_fit(f, x, y, p0=p0, bounds=(lb, ub), maxfev=20000, jac=jac)
        except Exception:  # noqa: BLE001 - a failing start is skipped
            continue
        s2 = r2(y, f(x, *popt))
        if s2 > best:
            best, best_p = s2, popt
        if best > 0.9985:
            break
    return best, best_p


def robust_grid(x, y):
    """The program's "Lente Térmica + Offset": the plain form's grid, the offset form's grid
    within |θ| ≤ 2 and tc ≤ the span, and the offset kept only off those bounds and when it
    passes the F-test at 1 % (else the plain form with C = 0)."""
    i0 = y[0] if y[0] != 0 else np.max(np.abs(y))
    c0 = y.min()
    r = y[-1] / i0 if abs(i0) > 1e-30 else 0.5
    th0 = 1.0 - np.sqrt(max(r, 1e-6))
    s = x[-1] - x[0]
    tc0 = s / 4
    starts = [(abs(i0) * fi, th0 * ft, tc0 * fc) for fi in (1.0, 1.3, 0.6)
              for ft in (0.2, 1.0, 1.8, -0.5, -1.0) for fc in (0.05, 0.3, 1.0, 3.0, 0.01)]
    plain = grid_search(lambda t, a, b, c: tl_offset(t, a, b, c, 0.0), x, y, starts,
                        [0.0, -20.0, 1e-12], [np.inf, 20.0, 5 * s],
                        jac=lambda t, a, b, c: tl_offset_jac(t, a, b, c, 0.0)[:, :3])
    off = grid_search(tl_offset, x, y, [p + (c0,) for p in starts],
                      [0.0, -2.0, 1e-12, -np.inf], [np.inf, 2.0, s, np.inf], jac=tl_offset_jac)
    if off[1] is None:
        return plain[0], np.append(plain[1], 0.0)
    p = off[1]
    at_bound = abs(p[1]) >= 2 * (1 - 1e-6) or p[2] >= s * (1 - 1e-6) or p[2] <= 1e-12 * (1 + 1e-6)
    dof = len(x) - 4
    F = (off[0] - plain[0]) / ((1 - off[0]) / dof) if off[0] < 1 else np.inf
    if at_bound or not F > f_dist.ppf(0.99, 1, dof):
        return plain[0], np.append(plain[1], 0.0)
    return off


def intra(x, y):
    """The program's cycle average: the period from block means (tl_pipeline.period_samples),
    the cycles cut at the fractional period on the sampling step, each scaled to [0, 1]."""
    n = len(x)
    D = n // 65536
    blocks = y[:(n // D) * D].reshape(-1, D).mean(axis=1)
    dt = (x[-1] - x[0]) / (n - 1)
    period = TP.period_samples(blocks) * D * dt
    cycles = int(np.floor((x[-1] - x[0]) / period))
    grid = np.arange(int(np.ceil(period / dt - 1e-9))) * dt
    rows = np.interp(x[0] + np.arange(cycles)[:, None] * period + grid[None, :], x, y)
    mn, mx = rows.min(axis=1, keepdims=True), rows.max(axis=1, keepdims=True)
    rows = (rows - mn) / np.where(mx > mn, mx - mn, 1.0)
    return period, rows.mean(axis=0), rows.std(axis=0, ddof=1 if len(rows) > 1 else 0)


def median_time(fn, runs):
    times, out = [], None
    for _ in range(runs):
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return float(np.median(times)), out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    args = ap.parse_args()
    warnings.simplefilter("ignore")

    xt, yt = transient()
    xc, yc = chopper()
    rob = C.time_runs(lambda: robust_grid(xt, yt), runs=3)
    inta = C.time_runs(lambda: intra(xc, yc), runs=5)

    all_t, one_t = C.run_ours_both(args.build, "bench_thermal")
    print(f"scipy robust best parameters: {rob.result[1]}")
    table = C.Table("thermal lens (bench_thermal)", "scipy")
    rows = [
        ("robust TL + offset, 75 starts (goal 50x)", "BM_RobustOffset2k", rob, rob.result[0],
         "r2", 1e-6),
        ("cycle average, 1,000,000", "BM_IntraAverage1M", inta, inta.result[0], "period", 1e-9),
    ]
    for label, key, peer, value, counter, tol in rows:
        ours = all_t.get(key)
        check = C.same(label, ours.result[counter], value, rtol=tol, atol=tol) if ours else ""
        table.add(label, peer, ours, one_t.get(key), check)
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
