#!/usr/bin/python3
"""Peer of bench/bench_figure.cpp: figures of 10 x 7 in at 100 dpi drawn with matplotlib's
default Agg canvas.

    /usr/bin/python3 bench/peers/figure.py --build BUILD_DIR

- the redraw of one 1,000,000-point line and its 300-dpi PNG with a tight box;
- the redraw of one noisy line (a slow wave plus the sum of four uniforms of a 64-bit LCG, the
  same samples as the benchmark's) at 1k, 2k, 5k, 10k, 12k, 13k, 1e5, 1e6 and 1e7 points: what a
  pan, zoom or drag repaints.
Runs BUILD_DIR/bench_figure offscreen on all threads and on one; both sides must choose the same
axis limits for the data (the tight limits plus 5 % margins), and prints the ratios.
"""
import argparse
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402

SIZES = [1000, 2000, 5000, 10000, 12000, 13000, 100000, 1000000, 10000000]


def noisy(n):
    u = C.lcg_uniforms(20261222, 4 * n).reshape(n, 4)
    x = 10.0 * np.arange(n) / (n - 1)
    return x, np.sin(x) + 0.3 * (((u[:, 0] + u[:, 1]) + u[:, 2]) + u[:, 3] - 2.0)


def figure_of(x, y, title):
    fig, ax = plt.subplots(figsize=(10, 7), dpi=100)
    ax.plot(x, y, linewidth=1.5, label="Dados")
    ax.set_title(title)
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    fig.canvas.draw()
    return fig, ax


def million():
    n = 1_000_000
    x = np.linspace(0.0, 100.0, n)
    return x, np.sin(0.5 * x) + 0.2 * np.sin(173.0 * x) + 0.01 * x


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    out_png = os.path.join(C.tmpdir(), "peer_figure.png")

    all_t, one_t = C.run_ours_both(args.build, "bench_figure")
    table = C.Table("figures, 1000 x 700 (bench_figure)", "mpl Agg")
    fig, _ = figure_of(*million(), "1 000 000 pontos")
    table.add("redraw, 1,000,000-point line", C.time_runs(fig.canvas.draw, runs=args.runs),
              all_t.get("BM_Redraw1M"), one_t.get("BM_Redraw1M"))
    table.add("PNG 300 dpi, tight box, 1,000,000 points",
              C.time_runs(lambda: fig.savefig(out_png, dpi=300, bbox_inches="tight"), runs=3),
              all_t.get("BM_SavePng300_1M"), one_t.get("BM_SavePng300_1M"))
    plt.close(fig)
    for n in SIZES:
        fig, ax = figure_of(*noisy(n), "Sinal ruidoso")
        peer = C.time_runs(fig.canvas.draw, runs=args.runs if n < 10**7 else 3, min_total=0.3)
        key = f"BM_RedrawNoisy/{n}"
        ours = all_t.get(key)
        check = ""
        if ours:
            r = ours.result
            check = C.same(f"limits at {n}", [r["xlo"], r["xhi"], r["ylo"], r["yhi"]],
                           list(ax.get_xlim()) + list(ax.get_ylim()), rtol=1e-9, atol=1e-12)
        table.add(f"redraw of a noisy line, {n:,} points", peer, ours, one_t.get(key), check)
        plt.close(fig)
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
