#!/usr/bin/python3
"""Peer of bench/bench_plot3d.cpp: a 400 x 400 surface, a 400 x 400 filled contour with 50 levels
and a 40 x 40 stream plot, each computed, drawn and saved as PNG (6.4 x 4.8 in at 100 dpi).

    /usr/bin/python3 bench/peers/plot3d.py --build BUILD_DIR

Times matplotlib (Agg) on each figure, runs BUILD_DIR/bench_plot3d and prints both sides and
their ratio.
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402


def surface():
    x = np.linspace(-5, 5, 400)
    X, Y = np.meshgrid(x, x)
    Z = np.sin(np.sqrt(X ** 2 + Y ** 2))
    fig = plt.figure(figsize=(6.4, 4.8), dpi=100)
    ax = fig.add_subplot(projection="3d")
    norm = matplotlib.colors.Normalize(Z.min(), Z.max())
    ax.plot_surface(X, Y, Z, cmap="viridis", norm=norm, alpha=0.9, antialiased=False, linewidth=0)
    fig.savefig(os.path.join(C.tmpdir(), "peer_surface.png"), dpi=100)
    plt.close(fig)


def contourf():
    x = np.linspace(-5, 5, 400)
    X, Y = np.meshgrid(x, x)
    fig = plt.figure(figsize=(6.4, 4.8), dpi=100)
    ax = fig.add_subplot()
    ax.contourf(X, Y, np.sin(X) * np.cos(Y), levels=50, cmap="viridis")
    fig.savefig(os.path.join(C.tmpdir(), "peer_contourf.png"), dpi=100)
    plt.close(fig)


def streamplot():
    x = np.linspace(-3, 3, 40)
    X, Y = np.meshgrid(x, x)
    U, V = Y, -X - 0.3 * Y
    fig = plt.figure(figsize=(6.4, 4.8), dpi=100)
    ax = fig.add_subplot()
    ax.streamplot(X, Y, U, V, color=np.sqrt(U ** 2 + V ** 2), cmap="plasma", linewidth=1.5,
                  density=1.2)
    fig.savefig(os.path.join(C.tmpdir(), "peer_stream.png"), dpi=100)
    plt.close(fig)


def best_time(fn, runs=5):
    fn()
    best = float("inf")
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    return [int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    args = ap.parse_args()
    d = C.tmpdir()
    work = [("BM_Surface400", "surface 400 x 400, draw + PNG", surface, "surface.png"),
            ("BM_Contourf400", "filled contour 400 x 400, 50 levels + PNG", contourf,
             "contourf.png"),
            ("BM_Streamplot40", "stream plot 40 x 40, draw + PNG", streamplot, "stream.png")]
    all_t, one_t = C.run_ours_both(args.build, "bench_plot3d")
    table = C.Table("3-D, contour and stream figures (bench_plot3d)", "mpl Agg")
    for key, label, fn, png in work:
        peer = C.time_runs(fn, runs=3)
        ours_png = os.path.join(d, png)
        peer_png = os.path.join(d, "peer_" + png)
        check = (C.same(label + " PNG size", png_size(ours_png), png_size(peer_png), rtol=0)
                 if os.path.exists(ours_png) else "")
        table.add(label, peer, all_t.get(key), one_t.get(key), check)
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
