#!/usr/bin/python3
"""Peer of bench/bench_signal.cpp: the same series through scipy and numpy.

    /usr/bin/python3 bench/peers/signals.py --build BUILD_DIR [--skip-1e6-als]

ALS baseline (sparse matrices and spsolve, lambda 1e5, p 0.01, 15 iterations) at 1e4, 1e5 and
1e6 samples (1e6 is timed once: it takes tens of seconds), savgol_filter (window 11, cubic,
mode 'interp') of 1e6 samples, the running-minimum baseline (minimum_filter1d and
UnivariateSpline with s = N) and the autocorrelation of 1e6 samples by FFT
(scipy.signal.correlate, method 'fft'). Runs BUILD_DIR/bench_signal and prints both sides and
the ratio.
"""
import argparse
import json
import os
import subprocess
import time
import timeit

import numpy as np
from scipy import ndimage, sparse
from scipy import signal as ss
from scipy.interpolate import UnivariateSpline
from scipy.sparse.linalg import spsolve


def make_series(n):
    x = np.linspace(0.0, 100.0, n)
    i = np.arange(n, dtype=float)
    y = (5.0 + 0.02 * x + 1e-4 * x * x + 8.0 * np.exp(-(x - 40.0) ** 2 / 2.0)
         + 3.0 * np.exp(-(x - 70.0) ** 2 / 8.0) + 0.1 * np.sin(12.9898 * i))
    return x, y


def als(y, lam=1e5, p=0.01, niter=15):
    L = len(y)
    D = sparse.diags([1, -2, 1], [0, -1, -2], shape=(L, L - 2))
    D = lam * D.dot(D.transpose())
    w = np.ones(L)
    W = sparse.spdiags(w, 0, L, L)
    for _ in range(niter):
        W.setdiag(w)
        z = spsolve((W + D).tocsc(), w * y)
        w = np.where(y > z, p, 1 - p)
    return y - z


def minimum_baseline(x, y):
    rmin = ndimage.minimum_filter1d(y, max(5, len(y) // 20), mode="nearest")
    return y - UnivariateSpline(x, rmin, k=3, s=len(x))(x)


def best_ms(f, repeat=5):
    n, _ = timeit.Timer(f).autorange()
    return min(timeit.repeat(f, number=n, repeat=repeat)) / n * 1e3


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--skip-1e6-als", action="store_true",
                    help="do not time the 1e6-sample spsolve ALS (about 25 s)")
    args = ap.parse_args()

    peer = {}
    for n in (10_000, 100_000):
        x, y = make_series(n)
        peer[f"BM_AlsBaseline/{n}"] = best_ms(lambda: als(y), repeat=3)
    if not args.skip_1e6_als:
        x, y = make_series(1_000_000)
        t0 = time.perf_counter()
        als(y)
        peer["BM_AlsBaseline/1000000"] = (time.perf_counter() - t0) * 1e3
    x, y = make_series(1_000_000)
    peer["BM_Savgol/1000000"] = best_ms(lambda: ss.savgol_filter(y, 11, 3, mode="interp"))
    peer["BM_Autocorrelation/1000000"] = best_ms(
        lambda: ss.correlate(y, y, mode="full", method="fft")[len(y) - 1:], repeat=3)
    for n in (10_000, 100_000):
        x, y = make_series(n)
        peer[f"BM_MinimumBaseline/{n}"] = best_ms(lambda: minimum_baseline(x, y), repeat=3)

    exe = os.path.join(args.build, "bench_signal")
    out = subprocess.run([exe, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    ours = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median" and "time_unit" in b:
            scale = {"ms": 1.0, "us": 1e-3, "ns": 1e-6}[b["time_unit"]]
            ours[b["run_name"]] = b["real_time"] * scale

    print(f"{'benchmark':32s} {'scipy ms':>11s} {'ours ms':>10s} {'ratio':>8s}")
    for name, t in peer.items():
        o = ours.get(name)
        if o:
            print(f"{name:32s} {t:11.2f} {o:10.2f} {t / o:7.1f}x")
    als_ours = [(n, ours.get(f"BM_AlsBaseline/{n}")) for n in (10_000, 100_000, 1_000_000)]
    if all(t for _, t in als_ours):
        per = ", ".join(f"{n:.0e}: {t / n * 1e6:.1f} ns/sample" for n, t in als_ours)
        print(f"ALS cost per sample (ours): {per}")


if __name__ == "__main__":
    main()
