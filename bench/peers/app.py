#!/usr/bin/python3
"""Peer of bench/bench_app.cpp: Ctrl+G on a 1,000,000-row file with smoothing, the ALS baseline
and a "Gaussiano" fit, scripted with numpy, scipy and matplotlib (Agg, 10 x 7 in at 100 dpi).

    /usr/bin/python3 bench/peers/app.py --build BUILD_DIR

Writes the data file once, times the pipeline that a press of the generate button runs on the
loaded table (sort by X, ALS baseline with lambda 1e5, p 0.01 and 15 iterations, Savitzky-Golay
window 11 order 3, curve_fit of the Gaussian from the same estimates, clearing the figure,
plotting the data and a 2000-point fit curve with its result box and legend, drawing the canvas),
runs BUILD_DIR/bench_app on the same file and prints both sides and their ratio.
"""
import argparse
import json
import os
import subprocess
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy import sparse  # noqa: E402
from scipy.optimize import curve_fit  # noqa: E402
from scipy.signal import savgol_filter  # noqa: E402
from scipy.sparse.linalg import spsolve  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "refgen"))
import model_fits as M  # noqa: E402
import pandas as pd  # noqa: E402

sys.path.insert(0, HERE)
import common as C  # noqa: E402

N = 1_000_000


def write_file(path):
    rng = np.random.default_rng(20261220)
    x = np.linspace(0.0, 100.0, N)
    y = 5.0 * np.exp(-((x - 50.0) ** 2) / (2 * 5.0**2)) + 0.01 * x + 0.05 * rng.standard_normal(N)
    np.savetxt(path, np.column_stack([x, y]), fmt="%.10g")


def als(y, lam=1e5, p=0.01, niter=15):
    n = len(y)
    D = sparse.diags([1.0, -2.0, 1.0], [0, 1, 2], shape=(n - 2, n), format="csc")
    DtD = lam * (D.T @ D)
    w = np.ones(n)
    z = y
    for _ in range(niter):
        W = sparse.diags(w, 0, shape=(n, n), format="csc")
        z = spsolve(W + DtD, w * y)
        w = p * (y > z) + (1 - p) * (y <= z)
    return y - z


def pipeline(fig, x_raw, y_raw):
    order = np.argsort(x_raw, kind="stable")
    x, y = x_raw[order], y_raw[order]
    y = als(y)
    y = savgol_filter(y, 11, 3)
    fig.clf()
    ax = fig.add_subplot(111)
    ax.plot(x, y, "-", linewidth=2.0, markersize=6, label="Dados", picker=8, zorder=3)
    p0 = M.p0_for("Gaussiano", x, y)
    popt, _ = curve_fit(M.m_gaussian, x, y, p0=p0, maxfev=30000)
    yp = M.m_gaussian(x, *popt)
    r2 = 1 - np.sum((y - yp) ** 2) / np.sum((y - np.mean(y)) ** 2)
    xs = np.linspace(x[0], x[-1], 2000)
    ax.plot(xs, M.m_gaussian(xs, *popt), "--", color="#e74c3c", linewidth=2.0,
            label="Fit: Gaussiano", zorder=6)
    ax.text(0.02, 0.98, f"Gaussiano\nR² = {r2:.6f}\nA = {popt[0]:.5e}\nμ = {popt[1]:.5e}\n"
            f"σ = {popt[2]:.5e}", transform=ax.transAxes, va="top", ha="left",
            family="monospace", fontsize=9,
            bbox=dict(boxstyle="round", facecolor="white", alpha=0.88, edgecolor="gray", pad=0.5))
    ax.set_title("", fontsize=16, pad=10)
    ax.legend(loc="best", fontsize=10)
    fig.canvas.draw()
    return r2


def read(path):
    d = pd.read_csv(path, sep=" ", header=None, engine="c").to_numpy()
    return d[:, 0].copy(), d[:, 1].copy()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    args = ap.parse_args()
    path = os.path.join(C.tmpdir(), "app_1M.txt")
    if not os.path.exists(path):
        write_file(path)
    fig = plt.figure(figsize=(10, 7), dpi=100)
    peer = C.time_runs(lambda: pipeline(fig, *read(path)), runs=3)
    all_t, one_t = C.run_ours_both(args.build, "bench_app", env={"VX_BENCH_APP_FILE": path},
                                   extra=["--benchmark_min_time=1"])
    key = "BM_CtrlG_1M_rows_ALS_smooth_gauss"
    ours = all_t.get(key)
    check = C.same("Gaussian R²", ours.result["r2"], peer.result, rtol=0, atol=1e-6) \
        if ours and "r2" in ours.result else ""
    table = C.Table("open a 1,000,000-row file + Ctrl+G (bench_app)", "py stack")
    table.add("read, ALS, smoothing, Gaussiano, redraw", peer, ours, one_t.get(key), check)
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
