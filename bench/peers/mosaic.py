#!/usr/bin/python3
"""Peer of bench/bench_mosaic.cpp: a 6 x 6 mosaic mixing every panel type at resolution 400,
computed with numpy and drawn with matplotlib (Agg) on a figure of the size of our canvas.

    /usr/bin/python3 bench/peers/mosaic.py --build BUILD_DIR

Runs BUILD_DIR/bench_mosaic on all threads and on one (it reports its canvas size and its
panels), times the same figure in Python over several runs, checks that both sides drew the same
panels (how many, how many polar and 3-D) and prints both sides and their ratio.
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

RES = 400
LW = 2.0
FONT = 14
# (type, expressions as numpy functions, title) in the order of the C++ side.
PANELS = [
    ("2D", [np.sin, np.cos], "Curvas"),
    ("2D", [lambda x: x, lambda x: x ** 2 / 10], "x;x**2/10"),
    ("2D", [lambda x: np.exp(-x ** 2)], "exp(-x**2)"),
    ("Polar", [lambda t: 1 + np.cos(t)], "1+cos(x)"),
    ("Param", [lambda t: np.cos(3 * t), lambda t: np.sin(2 * t)], "cos(3*x);sin(2*x)"),
    ("Param", [np.cos, np.sin], "cos(x)"),
    ("Contour", [lambda x, y: x ** 2 - y ** 2], "x**2-y**2"),
    ("Contour", [lambda x, y: np.sin(x) * y], "sin(x)*y"),
    ("Contourf", [lambda x, y: np.sin(x) * np.cos(y)], "sin(x)*cos(y)"),
    ("Imshow", [lambda x, y: np.exp(-(x ** 2 + y ** 2) / 20)], "exp(-(x**2+y**2)/20)"),
    ("3D", [lambda x, y: np.sin(np.sqrt(x ** 2 + y ** 2))], "sin(sqrt(x**2+y**2))"),
    ("3D", [lambda x, y: x * y / 10], "x*y/10"),
    ("Field", [lambda x, y: y, lambda x, y: -x], "Rotação"),
    ("Stream", [lambda x, y: -y, lambda x, y: x], "-y;x"),
]


def grid(n):
    x = np.linspace(-10, 10, n)
    return np.meshgrid(x, x)


def panel(fig, i, kind, funcs):
    if kind == "3D":
        ax = fig.add_subplot(6, 6, i + 1, projection="3d")
    elif kind == "Polar":
        ax = fig.add_subplot(6, 6, i + 1, projection="polar")
    else:
        ax = fig.add_subplot(6, 6, i + 1)
    if kind == "2D":
        x = np.linspace(-10, 10, RES)
        for f in funcs:
            ax.plot(x, f(x), lw=LW, picker=8)
    elif kind == "Polar":
        t = np.linspace(0, 2 * np.pi, RES)
        r = funcs[0](t)
        ax.plot(np.append(t, t[0]), np.append(r, r[0]), lw=LW)
    elif kind == "Param":
        t = np.linspace(-10, 10, RES)
        ax.plot(funcs[0](t), funcs[1](t), lw=2)
    elif kind == "Contour":
        X, Y = grid(RES)
        cs = ax.contour(X, Y, funcs[0](X, Y), levels=20, cmap="viridis")
        ax.clabel(cs, fontsize=9, inline=True)
    elif kind == "Contourf":
        X, Y = grid(RES)
        ax.contourf(X, Y, funcs[0](X, Y), levels=50, cmap="viridis")
    elif kind == "Imshow":
        X, Y = grid(RES)
        ax.imshow(funcs[0](X, Y), extent=[-10, 10, -10, 10], origin="lower", cmap="viridis",
                  aspect="auto")
    elif kind == "3D":
        X, Y = grid(RES)
        Z = funcs[0](X, Y)
        k = max(1, (RES + 49) // 50)
        ax.plot_surface(X, Y, Z, rstride=k, cstride=k, cmap="viridis", alpha=0.9,
                        antialiased=False, linewidth=0)
        ax.view_init(30, -60)
    elif kind == "Field":
        X, Y = grid(max(20, RES // 10))
        U, V = funcs[0](X, Y), funcs[1](X, Y)
        s = np.hypot(U, V)
        s[s == 0] = 1
        ax.quiver(X, Y, U / s, V / s, s, cmap="plasma", pivot="middle", alpha=0.85)
    elif kind == "Stream":
        X, Y = grid(max(30, RES // 5))
        U, V = funcs[0](X, Y), funcs[1](X, Y)
        ax.streamplot(X, Y, U, V, color=np.hypot(U, V), cmap="plasma", linewidth=1.5,
                      density=1.2)
    return ax


def mosaic(w_in, h_in, dpi):
    fig = plt.figure(figsize=(w_in, h_in), dpi=dpi)
    fig.subplots_adjust(hspace=0.45, wspace=0.35)
    for i in range(36):
        kind, funcs, title = PANELS[i % len(PANELS)]
        ax = panel(fig, i, kind, funcs)
        ax.set_title(title, fontsize=FONT, fontweight="bold", pad=5)
        ax.tick_params(labelsize=max(7, FONT - 3))
    fig.canvas.draw()
    kinds = [ax.name for ax in fig.axes if ax.name in ("rectilinear", "polar", "3d")]
    plt.close(fig)
    return len(kinds), kinds.count("polar"), kinds.count("3d")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    args = ap.parse_args()
    key = "BM_CtrlM_6x6_every_type_res400"
    all_t, one_t = C.run_ours_both(args.build, "bench_mosaic", extra=["--benchmark_min_time=1"])
    ours = all_t.get(key)
    if not ours:
        raise SystemExit("bench_mosaic gave no result")
    b = ours.result
    w, h, dpi = b["fig_w_in"], b["fig_h_in"], b["dpi"]
    peer = C.time_runs(lambda: mosaic(w, h, dpi), runs=3, warmup=True)
    check = C.same("panels, polar, 3-D", [b.get("axes", 0), b.get("axes_polar", 0),
                                          b.get("axes_3d", 0)], list(peer.result))
    table = C.Table(f"6 x 6 mosaic, every panel type, resolution {RES}, figure {w:.2f} x "
                    f"{h:.2f} in at {dpi:.0f} dpi (bench_mosaic, Ctrl+M)", "mpl")
    table.add("Ctrl+M, 36 panels", peer, ours, one_t.get(key), check)
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
