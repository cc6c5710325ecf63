#!/usr/bin/python3
"""Peer of bench/bench_fit.cpp: the same fits with scipy.optimize.curve_fit.

    /usr/bin/python3 bench/peers/fit.py --build BUILD_DIR

Builds the same noisy series as the benchmark (bit-identical generator), times a named Gaussian
fit on 10,000 points and the 25-model best-R² loop on 1,000 points with curve_fit from the same
starting estimates and the same evaluation cap, runs BUILD_DIR/bench_fit and prints both sides
and their ratio.
"""
import argparse
import json
import math
import os
import subprocess
import sys
import time
import warnings

import numpy as np
from scipy.optimize import curve_fit

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "refgen"))
import model_fits as M  # noqa: E402  (the models and estimate rules, written once in Python)

MODELS = [name for name, *_ in M.CASES]
FUNCS = {name: f for name, f, *_ in M.CASES}
MASK = (1 << 64) - 1


def make_series(n):
    state = 20261220

    def uniform():
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) & MASK
        return (state >> 11) * 2.0**-53

    x = np.empty(n)
    y = np.empty(n)
    for i in range(n):
        x[i] = -5.0 + 10.0 * i / (n - 1)
        d = x[i] - 0.7
        noise = uniform() + uniform() + uniform() + uniform() - 2.0
        y[i] = 3.0 * math.exp(-(d * d) / (2.0 * 0.9 * 0.9)) + 0.1 + 0.05 * noise
    return x, y


def r2(y, yp):
    ss_tot = float(np.sum((y - np.mean(y))**2))
    return 0.0 if ss_tot <= 0 else 1 - float(np.sum((y - yp)**2)) / ss_tot


def gaussian_fit(x, y):
    p0 = M.p0_for("Gaussiano", x, y)
    popt, _ = curve_fit(M.m_gaussian, x, y, p0=p0, maxfev=30000)
    return r2(y, M.m_gaussian(x, *popt))


def automatic_fit(x, y):
    best, best_name = -math.inf, None
    for name in MODELS:
        f = FUNCS[name]
        p0 = M.p0_for(name, x, y)
        try:
            popt, _ = curve_fit(f, x, y, p0=p0, maxfev=30000)
            s = r2(y, f(x, *popt))
            if s > best:
                best, best_name = s, name
        except Exception:  # noqa: BLE001 - a failing model is skipped, as in the engine
            pass
    return best, best_name


def best_time(fn, min_total=2.0, min_runs=3):
    times = []
    start = time.perf_counter()
    while len(times) < min_runs or time.perf_counter() - start < min_total:
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return min(times), float(np.median(times)), out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    args = ap.parse_args()
    warnings.simplefilter("ignore")

    x10k, y10k = make_series(10000)
    x1k, y1k = make_series(1000)
    g_min, g_med, g_r2 = best_time(lambda: gaussian_fit(x10k, y10k))
    a_min, a_med, (a_r2, a_name) = best_time(lambda: automatic_fit(x1k, y1k), min_total=5.0)

    exe = os.path.join(args.build, "bench_fit")
    res = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True)
    ours = {}
    for b in json.loads(res.stdout)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
            ours[b["run_name"]] = (b["real_time"] * scale, b.get("r2"))

    rows = [
        ("Gaussiano, 10,000 points", "BM_GaussianFit10k", g_med, g_r2, 10),
        ("Automático, 1,000 points", "BM_AutomaticFit1k", a_med, a_r2, 20),
    ]
    print(f"scipy automatic winner: {a_name}")
    print(f"{'work':28s} {'scipy (median)':>15s} {'ours (median)':>15s} {'ratio':>8s} "
          f"{'target':>7s}  R² scipy / ours")
    for label, key, theirs, their_r2, target in rows:
        t, our_r2 = ours[key]
        print(f"{label:28s} {theirs * 1e3:12.3f} ms {t * 1e3:12.3f} ms {theirs / t:7.1f}x "
              f"{target:6d}x  {their_r2:.8f} / {our_r2:.8f}")


if __name__ == "__main__":
    main()
