#!/usr/bin/python3
"""Reference numbers for the signal routines, written to tests/data/signal/.

Run with Debian's /usr/bin/python3 (numpy 1.24, scipy 1.10):
    /usr/bin/python3 tools/refgen/signal_refs.py

Each fixture is a text file of lines "name v1 v2 ...", numbers in repr() form.
"""
import os

import numpy as np
from scipy import ndimage, signal, sparse
from scipy.interpolate import UnivariateSpline
from scipy.integrate import simpson
from scipy.sparse.linalg import spsolve

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "signal")


def write(name, entries):
    with open(os.path.join(OUT, name), "w") as f:
        for key, values in entries:
            values = np.atleast_1d(np.asarray(values, dtype=float))
            f.write(key + " " + " ".join(repr(float(v)) for v in values) + "\n")


def noise_sigma(y):
    d = np.diff(y)
    return 1.4826 * np.median(np.abs(d - np.median(d))) / np.sqrt(2.0)


def noisy(rng, n, scale=1.0):
    x = np.sort(rng.uniform(0.0, 10.0, n))
    y = scale * (np.sin(x) + 0.3 * np.cos(3.1 * x) + 0.05 * x * x) + rng.normal(0, 0.1 * scale, n)
    return x, y


def als(y, lam, p, niter):
    """Eilers and Boelens (2005) with sparse matrices, weights p where y > z, else 1 - p."""
    L = len(y)
    D = sparse.diags([1, -2, 1], [0, -1, -2], shape=(L, L - 2))
    D = lam * D.dot(D.transpose())
    w = np.ones(L)
    W = sparse.spdiags(w, 0, L, L)
    for _ in range(niter):
        W.setdiag(w)
        Z = W + D
        z = spsolve(Z.tocsc(), w * y)
        w = np.where(y > z, p, 1 - p)
    return z


def simpson_cartwright(x, y):
    """Odd counts: scipy's simpson; even counts (>= 4): Simpson on the first N - 1 samples plus
    Cartwright's correction on the last interval (the rule scipy adopted in 1.11)."""
    n = len(y)
    if n % 2 == 1:
        return simpson(y, x=x)
    h0 = x[-2] - x[-3]
    h1 = x[-1] - x[-2]
    alpha = (2 * h1**2 + 3 * h0 * h1) / (6 * (h0 + h1))
    beta = (h1**2 + 3 * h0 * h1) / (6 * h0)
    eta = h1**3 / (6 * h0 * (h0 + h1))
    return simpson(y[:-1], x=x[:-1]) + alpha * y[-1] + beta * y[-2] - eta * y[-3]


def main():
    os.makedirs(OUT, exist_ok=True)
    rng = np.random.default_rng(20261220)

    # Savitzky-Golay, cubic, mode 'interp'.
    x, y = noisy(rng, 61)
    entries = [("y", y)]
    for w in (5, 11, 21, 61):
        entries.append((f"w{w}", signal.savgol_filter(y, w, 3, mode="interp")))
    entries.append(("q2w7", signal.savgol_filter(y, 7, 2, mode="interp")))
    write("savgol.txt", entries)

    # Smoothing spline k = 3, s = N: small data (few knots), large data (many knots).
    entries = []
    for tag, scale, n in (("small", 1.0, 80), ("medium", 6.0, 100), ("large", 40.0, 120),
                           ("tiny", 0.05, 50)):
        x, y = noisy(rng, n, scale)
        sp = UnivariateSpline(x, y, k=3, s=n)
        entries += [(tag + "_x", x), (tag + "_y", y), (tag + "_fit", sp(x)),
                    (tag + "_knots", sp.get_knots()), (tag + "_res", sp.get_residual())]
    x = np.arange(12.0)
    y = np.array([0, 1, 0, 2, 1, 3, 2, 5, 3, 4, 6, 5.0])
    entries += [("interp_x", x), ("interp_y", y),
                ("interp_fit", UnivariateSpline(x, y, k=3, s=0)(x))]
    write("spline.txt", entries)

    # ALS baseline.
    n = 300
    t = np.arange(n, dtype=float)
    y = (0.002 * (t - 100) ** 2 + 5 + 30 * np.exp(-((t - 120) / 6) ** 2)
         + 18 * np.exp(-((t - 220) / 10) ** 2) + rng.normal(0, 0.3, n))
    write("als.txt", [("y", y), ("z_1e5", als(y, 1e5, 0.01, 15)),
                      ("z_1e2", als(y, 1e2, 0.05, 5))])

    # Simpson, gradient, interp, running minimum, polyfit, correlation, peaks.
    x, y = noisy(rng, 41)
    entries = [("x", x), ("y", y), ("odd", simpson_cartwright(x, y)),
               ("even", simpson_cartwright(x[:-1], y[:-1])),
               ("gradient", np.gradient(y, x))]
    xq = np.concatenate([[-1.0, x[0]], np.linspace(-0.5, 10.5, 25), [x[-1], x[7]]])
    entries += [("xq", xq), ("interp", np.interp(xq, x, y))]
    for m in (5, 6, 9):
        entries.append((f"runmin{m}", ndimage.minimum_filter1d(y, m, mode="nearest")))
    entries.append(("polyfit3", np.polyfit(x, y, 3)))
    entries.append(("polyfit1", np.polyfit(x, y, 1)))
    entries.append(("pearson", np.corrcoef(x, y)[0, 1]))
    write("basic.txt", entries)

    a = rng.normal(0, 1, 700) + np.sin(np.arange(700) / 7.0)
    write("autocorr.txt", [("x", a), ("corr", np.correlate(a, a, "full")[len(a) - 1:])])

    t = np.arange(200, dtype=float)
    y = (np.sin(t / 5.0) * (1 + t / 100) + 0.4 * np.sin(t * 1.7) + rng.normal(0, 0.05, 200))
    y[50:54] = y[50:54].max() + 1.0  # a flat top of even width
    entries = [("y", y)]
    for tag, kw in (("plain", {}), ("height", {"height": 0.8}), ("distance", {"distance": 12}),
                    ("prominence", {"prominence": 0.7}),
                    ("all", {"height": 0.2, "distance": 9, "prominence": 0.3})):
        peaks, props = signal.find_peaks(y, **kw)
        entries.append((tag, peaks))
        if "prominences" in props:
            entries.append((tag + "_prom", props["prominences"]))
    write("peaks.txt", entries)

    # Running-minimum baseline: minimum filter then smoothing spline with s = N·σ², σ the noise
    # of y from the median absolute deviation of its first differences (unit-free).
    entries = []
    for tag, scale in (("big", 50.0), ("unit", 1.0)):
        x = np.linspace(400, 1800, 240)
        y = scale * (1 + 1e-3 * (x - 400) + 4 * np.exp(-((x - 1000) / 15) ** 2)
                     + 2 * np.exp(-((x - 1450) / 25) ** 2)) + rng.normal(0, 0.02 * scale, 240)
        m = max(5, len(y) // 20)
        rmin = ndimage.minimum_filter1d(y, m, mode="nearest")
        base = UnivariateSpline(x, rmin, k=3, s=len(x) * noise_sigma(y) ** 2)(x)
        entries += [(tag + "_x", x), (tag + "_y", y), (tag + "_corrected", y - base)]
    write("minimum_baseline.txt", entries)


if __name__ == "__main__":
    main()
