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
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402


def surface():
    x = np.linspace(-5, 5, 400)
    X, Y = np.meshgrid(x, x)
    Z = np.sin(np.sqrt(X ** 2 + Y ** 2))
    fig = plt.figure(figsize=(6.4, 4.8), dpi=100)
    ax = fig.add_subplot(projection="3d")
    norm = matplotlib.colors.Normalize(Z.min(), Z.max())
    ax.plot_surface(X, Y, Z, cmap="viridis", norm=norm, alpha=0.9, antialiased=False, linewidth=0)
    fig.savefig("/tmp/vx_peer_surface.png", dpi=100)
    plt.close(fig)


def contourf():
    x = np.linspace(-5, 5, 400)
    X, Y = np.meshgrid(x, x)
    fig = plt.figure(figsize=(6.4, 4.8), dpi=100)
    ax = fig.add_subplot()
    ax.contourf(X, Y, np.sin(X) * np.cos(Y), levels=50, cmap="viridis")
    fig.savefig("/tmp/vx_peer_contourf.png", dpi=100)
    plt.close(fig)


def streamplot():
    x = np.linspace(-3, 3, 40)
    X, Y = np.meshgrid(x, x)
    U, V = Y, -X - 0.3 * Y
    fig = plt.figure(figsize=(6.4, 4.8), dpi=100)
    ax = fig.add_subplot()
    ax.streamplot(X, Y, U, V, color=np.sqrt(U ** 2 + V ** 2), cmap="plasma", linewidth=1.5,
                  density=1.2)
    fig.savefig("/tmp/vx_peer_stream.png", dpi=100)
    plt.close(fig)


def best_time(fn, runs=5):
    fn()
    best = float("inf")
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t0)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    args = ap.parse_args()
    peer = {"BM_Surface400": best_time(surface), "BM_Contourf400": best_time(contourf),
            "BM_Streamplot40": best_time(streamplot)}
    exe = os.path.join(args.build, "bench_plot3d")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([exe, "--benchmark_format=json"], capture_output=True, text=True,
                         env=env, check=True).stdout
    ours = {}
    for b in json.loads(out)["benchmarks"]:
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        ours[b["name"].split("/")[0]] = b["real_time"] * scale
    names = {"BM_Surface400": "Surface 400 x 400, draw + PNG",
             "BM_Contourf400": "Filled contour 400 x 400, 50 levels, draw + PNG",
             "BM_Streamplot40": "Stream plot 40 x 40, draw + PNG"}
    for key, title in names.items():
        py, us = peer[key], ours[key]
        print(title)
        print(f"  matplotlib (Agg): {py * 1e3:9.1f} ms")
        print(f"  VORNELUX:         {us * 1e3:9.1f} ms")
        print(f"  ratio:            {py / us:9.1f} x")


if __name__ == "__main__":
    main()
