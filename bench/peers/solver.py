#!/usr/bin/python3
"""Peer of bench/bench_solver.cpp: the same Gaussian fits with scipy.optimize.curve_fit, and
the Raman-shaped fit (three Lorentzians on a line, 11 parameters over 1,200 points) with
scipy.optimize.least_squares, analytic Jacobian, trust-region reflective in the same box and
Levenberg-Marquardt, both with x_scale='jac' as ours.

Usage: /usr/bin/python3 bench/peers/solver.py --build BUILD_DIR
Prints scipy's time per fit, ours (from bench_solver) and the ratio, and for the band fits the
evaluations of r and of J on both sides, which should not differ by much for the same result.
"""
import argparse
import json
import os
import subprocess
import sys
import timeit

import numpy as np
from scipy.optimize import curve_fit, least_squares

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402


def gaussian(x, a, mu, s, c):
    z = (x - mu) / s
    return a * np.exp(-0.5 * z * z) + c


def jac(x, a, mu, s, c):
    z = (x - mu) / s
    e = np.exp(-0.5 * z * z)
    return np.column_stack([e, a * e * z / s, a * e * z * z / s, np.ones_like(x)])


BAND_TRUTH = [900, 420, 7, 500, 760, 11, 700, 1010, 5, 112, 0.04]
BAND_START = [800, 425, 9, 450, 755, 9, 650, 1013, 6, 100, 0.0]


def bands_model(x, p):
    v = p[9] + p[10] * (x - 800.0)
    for k in range(3):
        d, g = x - p[3 * k + 1], p[3 * k + 2]
        v = v + p[3 * k] * (g * g / (d * d + g * g))
    return v


def bands_jac(x, p):
    J = np.empty((x.size, 11))
    for k in range(3):
        A, d, g = p[3 * k], x - p[3 * k + 1], p[3 * k + 2]
        inv = 1.0 / (d * d + g * g)
        shape = g * g * inv
        J[:, 3 * k] = shape
        J[:, 3 * k + 1] = 2 * A * shape * d * inv
        J[:, 3 * k + 2] = 2 * A * shape * d * d * inv / g
    J[:, 9] = 1.0
    J[:, 10] = x - 800.0
    return J


def bands_data():
    """The samples of bench_solver's Bands: the model at the truth plus σ = 4 of LCG noise."""
    x = np.linspace(200.0, 1400.0, 1200)
    u = C.lcg_uniforms(1221, 4 * x.size).reshape(-1, 4)
    noise = ((u[:, 0] + u[:, 1]) + u[:, 2]) + u[:, 3] - 2.0
    return x, bands_model(x, BAND_TRUTH) + 4.0 * noise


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
    xb, yb = bands_data()
    inf = np.inf
    band_lo = [0, 200, 1e-6] * 3 + [-inf, -inf]
    band_hi = [inf, 1400, 1200] * 3 + [inf, inf]

    def bands(method):
        kw = dict(bounds=(band_lo, band_hi)) if method == "trf" else {}
        return least_squares(lambda p: bands_model(xb, p) - yb, BAND_START,
                             jac=lambda p: bands_jac(xb, p), method=method, x_scale="jac", **kw)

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
    counts = []
    for arg, method, label in ((0, "trf", "trust-region reflective"),
                               (1, "lm", "Levenberg-Marquardt")):
        name = f"bands, 11 parameters x 1,200, {label}"
        key = f"BM_Bands/{arg}"
        peer = C.time_runs(lambda: bands(method), runs=5, min_total=1.0)
        ours = all_t.get(key)
        check = ""
        if ours:
            r = ours.result
            check = C.same(name + " centres", [r["x0_0"], r["x0_1"], r["x0_2"]],
                           sorted(peer.result.x[[1, 4, 7]]), rtol=1e-7)
            counts.append(f"{label}: evaluations of r / J ours {r['nfev']:.0f} / {r['njev']:.0f}"
                          f" ({r['iterations']:.0f} iterations), scipy {peer.result.nfev} / "
                          f"{peer.result.njev}; cost ours {r['cost']:.6f}, scipy "
                          f"{peer.result.cost:.6f}")
        table.add(name, peer, ours, one_t.get(key), check)
    table.print()
    for line in counts:
        print(line)
    C.finish()


if __name__ == "__main__":
    main()
