#!/usr/bin/python3
"""Peer of bench_parser: the same formulas with numpy/scipy on the same 400 x 400 grid.

Usage: /usr/bin/python3 bench/peers/parser.py --build BUILD_DIR
Prints the time of each side and the ratio numpy / ours (above 1: we are faster).
"""
import argparse
import json
import os
import subprocess
import timeit

import numpy as np
from scipy.special import eval_legendre

N = 400


def numpy_side():
    t = np.linspace(-10, 10, N)
    X, Y = np.meshgrid(t, t)
    cases = {
        "BM_SinRadius/400": lambda: np.sin(np.sqrt(X**2 + Y**2)),
        "BM_GaussCosLegendre/400": lambda: np.exp(-(X**2 + Y**2) / 8) * np.cos(3 * X) * eval_legendre(2, Y / 10),
        "BM_DeferredParameter/400": lambda: (lambda r: 2 * np.exp(-r**2 / (2 * 3**2)) / np.max(r))(np.sqrt(X**2 + Y**2)),
    }
    out = {}
    for name, f in cases.items():
        f()
        reps = timeit.repeat(f, number=20, repeat=7)
        out[name] = min(reps) / 20 * 1e3  # ms
    return out


def our_side(build):
    exe = os.path.join(build, "bench_parser")
    res = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True)
    data = json.loads(res.stdout)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b["real_time"]  # ms (the benchmarks report in ms)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    args = ap.parse_args()
    ours = our_side(args.build)
    theirs = numpy_side()
    print(f"{'formula over 400x400':32} {'numpy ms':>10} {'ours ms':>10} {'ratio':>7}")
    for name, t_np in theirs.items():
        t_us = ours.get(name)
        if t_us is None:
            print(f"{name:32} {t_np:10.3f} {'-':>10}")
            continue
        print(f"{name:32} {t_np:10.3f} {t_us:10.3f} {t_np / t_us:7.2f}x")


if __name__ == "__main__":
    main()
