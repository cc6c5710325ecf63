#!/usr/bin/python3
"""Peer of bench/bench_solver.cpp: the same Gaussian fits with scipy.optimize.curve_fit.

Usage: /usr/bin/python3 bench/peers/solver.py --build BUILD_DIR
Prints scipy's time per fit, ours (from bench_solver) and the ratio.
"""
import argparse
import json
import os
import subprocess
import sys
import timeit

import numpy as np
from scipy.optimize import curve_fit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402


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
    all_t, one_t = C.run_ours_both(args.build, "bench_solver", repetitions=5)
    table = C.Table("least-squares solvers, Gaussian of 10,000 points (bench_solver)", "scipy")
    for name, f in fits.items():
        peer = C.time_runs(f, runs=5, min_total=1.0)
        key = name.split(" ")[0]
        ours = all_t.get(key)
        check = ""
        if ours and "a" in ours.result:
            r = ours.result
            check = C.same(name, [r["a"], r["mu"], r["sigma"], r["c"]], peer.result[0], rtol=1e-6)
        table.add(name, peer, ours, one_t.get(key), check)
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
