#!/usr/bin/python3
"""Reference standard errors of the thermal-lens fits from scipy's curve_fit.

Three seeded noisy transients (plain Shen form, Shen form with offset, complete Shen form with
its geometry) and curve_fit's parameters and standard errors (sqrt of pcov's diagonal, pcov
scaled by the reduced chi-squared: the unweighted default). For the complete form also
D = w^2/(4 tc) and its error propagated from tc's. The optima lie well inside the bounds the
program searches, so the bounded and the unbounded fit share them. Writes
tests/data/fits/tl_uncertainties.json.

    /usr/bin/python3 tools/refgen/tl_uncertainties.py
"""
import json
import os

import numpy as np
from scipy.optimize import curve_fit

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "fits",
                   "tl_uncertainties.json")


def shen(t, I, th, tc):
    return I * (1 - th / (1 + 2 * tc / t))**2


def shen_offset(t, I, th, tc, C):
    return shen(t, I, th, tc) + C


def shen_full(m, M, V):
    a = (1 + 2 * M)**2 + V**2
    b = 1 + 2 * m + V**2

    def f(t, I0, th, tc):
        return I0 * (1 - (th / 2) * np.arctan(2 * m * V / (a * (tc / (2 * t)) + b)))**2
    return f


# name, model, geometry (m, M, V) or None, true parameters, noise sd
CASES = [
    ("Lente Térmica (Shen)", None, [1.0, 0.15, 0.01], 0.002),
    ("Lente Térmica + Offset", None, [0.8, 0.5, 0.01, 0.1], 0.0005),
    ("Lente Térmica (Shen Completo)", [10.0, 10.0, 2.0], [1.0, 0.2, 0.005], 0.001),
]
BEAM = 5e-5  # m, for D of the complete form


def main():
    rng = np.random.default_rng(20261222)
    x = np.linspace(1e-4, 0.05, 90)
    out = []
    for name, geo, p_true, sd in CASES:
        f = shen_full(*geo) if geo else (shen_offset if len(p_true) == 4 else shen)
        y = f(x, *p_true) + sd * rng.standard_normal(len(x))
        p0 = [v * 1.1 for v in p_true]
        popt, pcov = curve_fit(f, x, y, p0=p0, maxfev=30000, xtol=1e-15, ftol=1e-15, gtol=1e-15)
        perr = np.sqrt(np.diag(pcov))
        case = {"name": name, "x": x.tolist(), "y": y.tolist(), "popt": popt.tolist(),
                "perr": perr.tolist()}
        if geo:
            D = BEAM**2 / (4 * popt[2])
            case.update({"geometry": geo, "beam": BEAM, "D": D, "D_err": D * perr[2] / popt[2]})
        out.append(case)
    with open(OUT, "w", encoding="utf-8") as fh:
        json.dump({"generator": "tools/refgen/tl_uncertainties.py", "cases": out}, fh,
                  ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
