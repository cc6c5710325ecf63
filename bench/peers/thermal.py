#!/usr/bin/python3
"""Peer of bench/bench_thermal.cpp: the same thermal-lens work with numpy and scipy.

    /usr/bin/python3 bench/peers/thermal.py --build BUILD_DIR

- "Lente Térmica + Offset" on a noisy 2,000-point transient: the 75 starts of the robust grid,
  each a bounded scipy.optimize.curve_fit (trust-region reflective, maxfev 20000); the best R²
  stays below 0.9985, so every start runs.
- Cycle average of a 1,000,000-sample chopper recording: mean removal, FFT autocorrelation
  (scipy.signal.correlate, method 'fft'), find_peaks, 200-point cycle grid with linear
  interpolation and extrapolation, mean and standard deviation.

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
from scipy.interpolate import interp1d
from scipy.optimize import curve_fit
from scipy.signal import correlate, find_peaks

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402

A_LCG = np.uint64(6364136223846793005)
C_LCG = np.uint64(1442695040888963407)


def uniforms(seed, count):
    """count successive uniforms of the LCG, vectorised by jumping ahead in blocks."""
    block = 1 << 16
    k = np.arange(1, block + 1)
    with np.errstate(over="ignore"):
        a_pow = np.cumprod(np.full(block, A_LCG, dtype=np.uint64))  # a^1 .. a^B
        geo = np.cumsum(np.concatenate([[np.uint64(1)], a_pow[:-1]]).astype(np.uint64))
        c_sum = geo * C_LCG  # c·(1 + a + … + a^(k−1))
    del k
    out = np.empty(count)
    state = np.uint64(seed)
    done = 0
    while done < count:
        with np.errstate(over="ignore"):
            states = a_pow * state + c_sum
        take = min(block, count - done)
        out[done:done + take] = (states[:take] >> np.uint64(11)).astype(np.float64) * 2.0**-53
        state = states[take - 1]
        done += take
    return out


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


def r2(y, yp):
    ss_tot = np.sum((y - y.mean()) ** 2)
    return 1.0 - np.sum((y - yp) ** 2) / ss_tot if ss_tot > 0 else 0.0


def robust_grid(x, y):
    i0 = y[0] if y[0] != 0 else np.max(np.abs(y))
    c0 = y.min()
    r = y[-1] / i0 if abs(i0) > 1e-30 else 0.5
    th0 = 1.0 - np.sqrt(max(r, 1e-6))
    s = x[-1] - x[0]
    tc0 = s / 4
    lb, ub = [0.0, -20.0, 1e-12, -np.inf], [np.inf, 20.0, 5 * s, np.inf]
    best, best_p, t0 = -np.inf, None, time.perf_counter()
    for fi in (1.0, 1.3, 0.6):
        for ft in (0.2, 1.0, 1.8, -0.5, -1.0):
            for fc in (0.05, 0.3, 1.0, 3.0, 0.01):
                p0 = [abs(i0) * fi, th0 * ft, tc0 * fc, c0]
                if not all(lo <= p <= hi for p, lo, hi in zip(p0, lb, ub)):
                    continue
                try:
                    popt, _ = curve_fit(tl_offset, x, y, p0=p0, bounds=(lb, ub), maxfev=20000)
                except Exception:  # noqa: BLE001 - a failing start is skipped
                    continue
                s2 = r2(y, tl_offset(x, *popt))
                if s2 > best:
                    best, best_p = s2, popt
                if best > 0.9985 or time.perf_counter() - t0 > 1e9:  # no budget on this side
                    return best, best_p
    return best, best_p


def intra(x, y):
    n = len(x)
    d = y - y.mean()
    a = correlate(d, d, mode="full", method="fft")[n - 1:]
    lag = max(5, n // 20)
    pk, _ = find_peaks(a[lag:], height=0)
    p = lag + pk[0]
    period = x[p] - x[0]
    cycles = int(np.floor((x[-1] - x[0]) / period))
    grid = np.arange(200) * period / 200
    rows = []
    for k in range(cycles):
        lo = np.searchsorted(x, x[0] + k * period)
        hi = np.searchsorted(x, x[0] + (k + 1) * period)
        if hi - lo < 4:
            continue
        tc, yc = x[lo:hi] - x[lo], y[lo:hi]
        mn, mx = yc.min(), yc.max()
        if mx > mn:
            yc = (yc - mn) / (mx - mn)
        rows.append(interp1d(tc, yc, fill_value="extrapolate", assume_sorted=True)(grid))
    rows = np.array(rows)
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
