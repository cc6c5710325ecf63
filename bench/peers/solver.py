#!/usr/bin/python3
"""Peer of bench/bench_solver.cpp: the same Gaussian fits with scipy.optimize.curve_fit.

Usage: /usr/bin/python3 bench/peers/solver.py --build BUILD_DIR
Prints scipy's time per fit, ours (from bench_solver) and the ratio.
"""
import argparse
import json
import os
import subprocess
import timeit

import numpy as np
from scipy.optimize import curve_fit


def gaussian(x, a, mu, s, c):
    z = (x - mu) / s
    return a * np.exp(-0.5 * z * z) + c


def jac(x, a, mu, s, c):
    z = (x - mu) / s
    e = np.exp(-0.5 * z * z)
    return np.column_stack([e, a * e * z / s, a * e * z * z / s, np.ones_like(x)])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    args = ap.parse_args()

    m = 10000
    x = np.linspace(-10.0, 10.0, m)
    y = gaussian(x, 3.0, 1.2, 1.7, 0.4) + 0.05 * np.sin(12.9898 * np.arange(m))
    p0 = [2.0, 0.5, 2.5, 0.0]
    lo, hi = [0.0, -10.0, 1e-3, -5.0], [10.0, 10.0, 10.0, 5.0]
    fits = {
        "BM_GaussianLM/10000": lambda: curve_fit(gaussian, x, y, p0=p0, maxfev=30000),
        "BM_GaussianTRF/10000": lambda: curve_fit(gaussian, x, y, p0=p0, bounds=(lo, hi),
                                                  max_nfev=20000),
        "BM_GaussianLM/10000 (scipy with analytic jac)":
            lambda: curve_fit(gaussian, x, y, p0=p0, jac=jac, maxfev=30000),
    }
    scipy_ms = {}
    for name, f in fits.items():
        n, t = timeit.Timer(f).autorange()
        best = min(timeit.repeat(f, number=n, repeat=5)) / n
        scipy_ms[name] = best * 1e3

    exe = os.path.join(args.build, "bench_solver")
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    ours = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
            ours[b["run_name"]] = b["real_time"] * scale

    print(f"{'fit':48s} {'scipy ms':>10s} {'ours ms':>10s} {'ratio':>8s}")
    for name, t in scipy_ms.items():
        key = name.split(" ")[0]
        o = ours.get(key)
        if o:
            print(f"{name:48s} {t:10.3f} {o:10.3f} {t / o:8.1f}x")


if __name__ == "__main__":
    main()
