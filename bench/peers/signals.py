#!/usr/bin/python3
"""Peer of bench/bench_signal.cpp: the same series through scipy and numpy.

    /usr/bin/python3 bench/peers/signals.py --build BUILD_DIR [--with-spsolve]

ALS baseline (lambda 1e5, p 0.01, 15 iterations) at 1e4, 1e5 and 1e6 samples with the banded
Cholesky solver scipy.linalg.solveh_banded (the system is pentadiagonal and positive definite;
--with-spsolve adds the sparse-LU recipe most scripts use), savgol_filter (window 11, cubic, mode
'interp') of 1e6 samples, the running-minimum baseline (minimum_filter1d and UnivariateSpline with
s = N) and the autocorrelation of 1e6 samples by FFT (scipy.signal.correlate, method 'fft').
Runs BUILD_DIR/bench_signal on all threads and on one, checks that both sides give the same
series and prints both sides and the ratios.
"""
import argparse
import os
import sys

import numpy as np
from scipy import ndimage, sparse
from scipy import signal as ss
from scipy.interpolate import UnivariateSpline
from scipy.linalg import solveh_banded
from scipy.sparse.linalg import spsolve

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402


def make_series(n):
    x = np.linspace(0.0, 100.0, n)
    i = np.arange(n, dtype=float)
    y = (5.0 + 0.02 * x + 1e-4 * x * x + 8.0 * np.exp(-(x - 40.0) ** 2 / 2.0)
         + 3.0 * np.exp(-(x - 70.0) ** 2 / 8.0) + 0.1 * np.sin(12.9898 * i))
    return x, y


def als_banded(y, lam=1e5, p=0.01, niter=15):
    """W + lam D^T D in LAPACK's upper banded storage, factorised by Cholesky every sweep."""
    n = len(y)
    d2 = np.zeros(n)  # D^T D diagonals: main, first and second super-diagonal
    d2[:n - 2] += 1.0
    d2[1:n - 1] += 4.0
    d2[2:] += 1.0
    e = np.zeros(n - 1)  # (i, i + 1) for i = 0 .. n - 2
    e[:] = -4.0
    e[0] = -2.0
    e[-1] = -2.0
    ab = np.zeros((3, n))
    ab[0, 2:] = lam
    ab[1, 1:] = lam * e
    w = np.ones(n)
    z = y
    for _ in range(niter):
        ab[2] = w + lam * d2
        z = solveh_banded(ab, w * y, overwrite_ab=False, overwrite_b=True, check_finite=False)
        w = np.where(y > z, p, 1 - p)
    return y - z


def als_spsolve(y, lam=1e5, p=0.01, niter=15):
    n = len(y)
    D = sparse.diags([1, -2, 1], [0, -1, -2], shape=(n, n - 2))
    D = lam * D.dot(D.transpose())
    w = np.ones(n)
    W = sparse.spdiags(w, 0, n, n)
    for _ in range(niter):
        W.setdiag(w)
        z = spsolve((W + D).tocsc(), w * y)
        w = np.where(y > z, p, 1 - p)
    return y - z


def minimum_baseline(x, y):
    rmin = ndimage.minimum_filter1d(y, max(5, len(y) // 20), mode="nearest")
    return y - UnivariateSpline(x, rmin, k=3, s=len(x))(x)


def fingerprint(r):
    return [float(np.mean(np.abs(r))), float(r[len(r) // 2])]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--with-spsolve", action="store_true",
                    help="also time the sparse-LU ALS recipe (1e6 samples take tens of seconds)")
    args = ap.parse_args()

    work = []  # (label, benchmark name, fn, tolerance)
    for n in (10_000, 100_000, 1_000_000):
        _, y = make_series(n)
        work.append((f"ALS baseline, {n:,} (solveh_banded)", f"BM_AlsBaseline/{n}",
                     (lambda y=y: als_banded(y)), 1e-7))
        if args.with_spsolve:
            work.append((f"ALS baseline, {n:,} (spsolve)", f"BM_AlsBaseline/{n}",
                         (lambda y=y: als_spsolve(y)), 1e-7))
    _, y = make_series(1_000_000)
    work.append(("Savitzky-Golay 11/3, 1,000,000", "BM_Savgol/1000000",
                 lambda: ss.savgol_filter(y, 11, 3, mode="interp"), 1e-9))
    work.append(("autocorrelation by FFT, 1,000,000", "BM_Autocorrelation/1000000",
                 lambda: ss.correlate(y, y, mode="full", method="fft")[len(y) - 1:], 1e-9))
    for n in (10_000, 100_000):
        x, y2 = make_series(n)
        work.append((f"minimum-filter baseline, {n:,}", f"BM_MinimumBaseline/{n}",
                     (lambda x=x, y2=y2: minimum_baseline(x, y2)), None))

    all_t, one_t = C.run_ours_both(args.build, "bench_signal")
    table = C.Table("signal routines (bench_signal)", "scipy")
    for label, key, fn, tol in work:
        peer = C.time_runs(fn, runs=args.runs, min_total=0.5, warmup=True)
        check = ""
        ours = all_t.get(key)
        if ours and tol is not None:
            r = ours.result
            check = C.same(label, [r["mean_abs"], r["mid"]], fingerprint(peer.result), rtol=tol,
                           atol=tol)
        elif ours:
            check = "not compared (a different normalisation or smoothing rule)"
        table.add(label, peer, ours, one_t.get(key), check)
    table.print()
    als_ours = [(n, all_t.get(f"BM_AlsBaseline/{n}")) for n in (10_000, 100_000, 1_000_000)]
    if all(t for _, t in als_ours):
        per = ", ".join(f"{n:.0e}: {t.median / n * 1e9:.1f} ns/sample" for n, t in als_ours)
        print(f"ALS cost per sample (ours): {per}")
    C.finish()


if __name__ == "__main__":
    main()
