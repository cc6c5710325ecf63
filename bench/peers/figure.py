#!/usr/bin/python3
"""Peer of bench/bench_figure.cpp: a 10 x 7 in figure at 100 dpi with one 1,000,000-point line.

    /usr/bin/python3 bench/peers/figure.py --build BUILD_DIR

Times matplotlib's (Agg) canvas draw of the figure and its savefig at 300 dpi with a tight box,
runs BUILD_DIR/bench_figure on the same figure and prints both sides and their ratios.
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

N = 1_000_000


def make_figure():
    x = np.linspace(0.0, 100.0, N)
    y = np.sin(0.5 * x) + 0.2 * np.sin(173.0 * x) + 0.01 * x
    fig, ax = plt.subplots(figsize=(10, 7), dpi=100)
    ax.plot(x, y, linewidth=1.5, label="Dados")
    ax.set_title("1 000 000 pontos")
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    return fig


def best_time(fn, runs=5):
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
    fig = make_figure()
    fig.canvas.draw()
    draw = best_time(fig.canvas.draw)
    save = best_time(lambda: fig.savefig("/tmp/vx_peer_figure.png", dpi=300, bbox_inches="tight"),
                     runs=3)

    exe = os.path.join(args.build, "bench_figure")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([exe, "--benchmark_format=json"], capture_output=True, text=True,
                         env=env, check=True).stdout
    ours = {}
    for b in json.loads(out)["benchmarks"]:
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        ours[b["name"]] = b["real_time"] * scale
    rows = [("Redraw, 1,000,000-point line, 1000 x 700", draw, ours["BM_Redraw1M"]),
            ("Export PNG 300 dpi, tight box", save, ours["BM_SavePng300_1M"])]
    for name, py, us in rows:
        print(name)
        print(f"  matplotlib (Agg): {py * 1e3:9.1f} ms")
        print(f"  VORNELUX:         {us * 1e3:9.1f} ms")
        print(f"  ratio:            {py / us:9.1f} x")


if __name__ == "__main__":
    main()
