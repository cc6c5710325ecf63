"""The pages of tools/gallery/gallery_3d.cpp drawn with matplotlib, for side-by-side comparison.

Usage: /usr/bin/python3 bench/peers/gallery_3d.py --build BUILD_DIR [--out DIR]
Runs BUILD_DIR/vx_gallery_3d into DIR/ours, draws DIR/peer, and writes DIR/side_by_side/*.png
with our page on the left and matplotlib's on the right.
"""
import argparse
import os
import subprocess

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

PI = np.pi
NOTE = "a = 2\nnota de teste"


def note_box(ax):
    ax.text2D(0.98, 0.02, NOTE, transform=ax.transAxes, ha="right", va="bottom", fontsize=12,
              zorder=10, bbox=dict(facecolor="white", alpha=0.8, edgecolor="gray", pad=6)) \
        if hasattr(ax, "text2D") else \
        ax.text(0.98, 0.02, NOTE, transform=ax.transAxes, ha="right", va="bottom", fontsize=12,
                zorder=10, bbox=dict(facecolor="white", alpha=0.8, edgecolor="gray", pad=6))


def grid(lo, hi, n):
    x = np.linspace(lo, hi, n)
    return np.meshgrid(x, x)


def p01_curves(fig):
    ax = fig.add_subplot()
    x = np.linspace(-6, 6, 400)
    for i, (lab, y) in enumerate([("sin(x)", np.sin(x)), ("a*cos(x)", 2 * np.cos(x)),
                                  ("0.5", np.full_like(x, 0.5))]):
        ax.plot(x, y, color=["#2980b9", "#e74c3c", "#27ae60"][i], lw=2, label=lab)
    note_box(ax)
    ax.legend()
    ax.set_title("plot_multiple_2d")


def p02_polar(fig):
    ax = fig.add_subplot(projection="polar")
    t = np.linspace(0, 2 * PI, 400)
    for i, (lab, r) in enumerate([("1 + cos(x)", 1 + np.cos(t)),
                                  ("abs(sin(3*x))", np.abs(np.sin(3 * t)))]):
        ax.plot(np.append(t, t[0]), np.append(r, r[0]), color=["#2980b9", "#e74c3c"][i], lw=2,
                label=lab)
    note_box(ax)
    ax.legend()
    ax.set_title("plot_polar")


def p03_parametric(fig):
    ax = fig.add_subplot()
    t = np.linspace(0, 2 * PI, 400)
    ax.plot(np.sin(3 * t), np.cos(2 * t), lw=2)
    ax.set_title("plot_parametric")


def p04_map(fig):
    ax = fig.add_subplot()
    X, Y = grid(-10, 10, 100)
    ax.imshow(np.sin(X) * np.cos(Y) + Y / 10, extent=[-10, 10, -10, 10], origin="lower",
              cmap="viridis", aspect="auto")
    note_box(ax)
    ax.set_title("plot_map_2d")


def p05_contour(fig):
    ax = fig.add_subplot()
    X, Y = grid(-5, 5, 200)
    cs = ax.contour(X, Y, np.sin(X) * np.cos(Y), levels=20, cmap="viridis")
    ax.clabel(cs, inline=True, fontsize=9)
    ax.set_title("plot_contour")


def p06_contourf(fig):
    ax = fig.add_subplot()
    X, Y = grid(-5, 5, 200)
    ax.contourf(X, Y, np.sin(X) * np.cos(Y), levels=50, cmap="inferno")
    ax.set_title("plot_contourf")


def p07_surface_cube(fig):
    ax = fig.add_subplot(projection="3d")
    X, Y = grid(-5, 5, 100)
    Z = np.sin(np.sqrt(X ** 2 + Y ** 2))
    norm = matplotlib.colors.Normalize(Z.min(), Z.max())
    ax.plot_surface(X, Y, Z, cmap="viridis", norm=norm, alpha=0.9, antialiased=False,
                    linewidth=0)
    note_box(ax)
    ax.set_title("Cubo Completo")


def p08_surface_wigner(fig):
    ax = fig.add_subplot(projection="3d")
    xmin, xmax, ymin, ymax, res = -5, 5, -5, 5, 200
    X, Y = grid(-5, 5, res)
    Z = np.exp(-(X ** 2 + Y ** 2) / 4) * np.cos(X)
    zmin, zmax = Z.min(), Z.max()
    norm = matplotlib.colors.Normalize(zmin, zmax)
    FX, FY = grid(-5, 5, 20)
    ax.plot_surface(FX, FY, np.full_like(FX, zmin), color="whitesmoke", rstride=1, cstride=1,
                    alpha=0.85, zorder=1)
    ax.contourf(X, Y, Z, zdir="z", offset=zmin, levels=15, cmap="coolwarm", norm=norm, alpha=0.85,
                zorder=2)
    k = max(1, res // 100)
    ax.plot_surface(X, Y, Z, cmap="coolwarm", norm=norm, rstride=k, cstride=k, antialiased=True,
                    alpha=0.9, zorder=4)
    ax.set_axis_off()
    ex = 1.25 * xmax if xmax > 0 else 0.8 * xmax
    ey = 1.25 * ymax if ymax > 0 else 0.8 * ymax
    ax.plot([xmin, ex], [0, 0], [zmin, zmin], color="black", lw=1.5, zorder=0)
    ax.plot([ex], [0], [zmin], marker=">", color="black", markersize=7, zorder=0)
    ax.text(1.12 * ex, 0, zmin, "x", color="black", fontsize=18, ha="center", va="center")
    ax.plot([0, 0], [ymin, ey], [zmin, zmin], color="black", lw=1.5, zorder=0)
    ax.plot([0], [ey], [zmin], marker=">", color="black", markersize=7, zorder=0)
    ax.text(0, 1.15 * ey, zmin, "y", color="black", fontsize=18, ha="center", va="center")
    ax.set_xlim(xmin, 1.1 * ex)
    ax.set_ylim(ymin, 1.1 * ey)
    ax.set_zlim(zmin, zmax)
    ax.view_init(25, -50)
    note_box(ax)
    ax.set_title("Estética Wigner")


def p11_wigner_from_above(fig):
    global NOTE
    keep, NOTE = NOTE, ""
    p08_surface_wigner(fig)
    NOTE = keep
    ax = fig.axes[0]
    for t in list(ax.texts):
        if not t.get_text():
            t.remove()
    ax.view_init(70, 30)
    ax.set_title("Estética Wigner, elev 70, azim 30")


def p09_vector_field(fig):
    ax = fig.add_subplot()
    X, Y = grid(-3, 3, 20)
    U, V = Y, -X
    s = np.sqrt(U ** 2 + V ** 2)
    s[s == 0] = 1
    ax.quiver(X, Y, U / s, V / s, s, cmap="plasma", pivot="middle", alpha=0.85)
    ax.set_title("plot_vector_field")


def p10_streamplot(fig):
    ax = fig.add_subplot()
    X, Y = grid(-3, 3, 40)
    U, V = Y, -X - 0.3 * Y
    ax.streamplot(X, Y, U, V, color=np.sqrt(U ** 2 + V ** 2), cmap="plasma", linewidth=1.5,
                  density=1.2)
    ax.set_title("plot_streamplot")


PAGES = [p01_curves, p02_polar, p03_parametric, p04_map, p05_contour, p06_contourf,
         p07_surface_cube, p08_surface_wigner, p11_wigner_from_above, p09_vector_field, p10_streamplot]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", default="/tmp/gallery_3d")
    a = ap.parse_args()
    ours, peer, both = (os.path.join(a.out, d) for d in ("ours", "peer", "side_by_side"))
    for d in (ours, peer, both):
        os.makedirs(d, exist_ok=True)
    subprocess.run([os.path.join(a.build, "vx_gallery_3d"), ours], check=True)
    for page in PAGES:
        fig = plt.figure(figsize=(6.4, 4.8), dpi=100)
        page(fig)
        fig.savefig(os.path.join(peer, page.__name__ + ".png"), dpi=100)
        plt.close(fig)
        left = plt.imread(os.path.join(ours, page.__name__ + ".png"))[..., :3]
        right = plt.imread(os.path.join(peer, page.__name__ + ".png"))[..., :3]
        h = min(left.shape[0], right.shape[0])
        plt.imsave(os.path.join(both, page.__name__ + ".png"),
                   np.hstack([left[:h], np.ones((h, 8, 3)), right[:h]]))
    print("pages in", both)


if __name__ == "__main__":
    main()
