"""Reference projections of 3-D points for tests/figure/axes3d_test.cpp.

Prints, for a few views and limits, the axes fractions at which matplotlib's 3-D axes draws the
corners of the data box. Run with Debian's /usr/bin/python3.
"""
import itertools

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from mpl_toolkits.mplot3d import proj3d  # noqa: E402

CASES = [
    (30, -60, (0, 1), (0, 1), (0, 1)),
    (45, 30, (-2, 3), (10, 20), (-1, 1)),
    (-20, 120, (0, 5), (0, 5), (0, 2)),
]
for elev, azim, xl, yl, zl in CASES:
    fig = plt.figure()
    ax = fig.add_subplot(projection="3d")
    ax.set_xlim(*xl)
    ax.set_ylim(*yl)
    ax.set_zlim(*zl)
    ax.view_init(elev, azim)
    fig.canvas.draw()
    M = ax.get_proj()
    for x, y, z in itertools.product(xl, yl, zl):
        xs, ys, _ = proj3d.proj_transform(x, y, z, M)
        fx, fy = ax.transAxes.inverted().transform(ax.transData.transform((xs, ys)))
        print(f"{{{elev}, {azim}, {{{xl[0]}, {xl[1]}}}, {{{yl[0]}, {yl[1]}}}, {{{zl[0]}, {zl[1]}}}, "
              f"{x}, {y}, {z}, {fx:.9f}, {fy:.9f}}},")
    plt.close(fig)
