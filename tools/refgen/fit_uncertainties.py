#!/usr/bin/python3
"""Reference uncertainties of library fits, unweighted and weighted, from scipy's curve_fit.

For a few library models: a curve from known parameters plus seeded noise whose standard
deviation changes along X, the sigma column of that noise, and curve_fit's parameters and
standard errors (sqrt of pcov's diagonal) twice: unweighted (pcov scaled by the reduced
chi-squared) and weighted by sigma with absolute_sigma=True. Writes
tests/data/fits/fit_uncertainties.json.

    /usr/bin/python3 tools/refgen/fit_uncertainties.py
"""
import json
import os
import sys

import numpy as np
from scipy.optimize import curve_fit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import model_fits as mf  # noqa: E402  (the models with the engine's guards, and its estimates)

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "fits",
                   "fit_uncertainties.json")

# model, function, x grid, true parameters, sigma at the first and the last x
CASES = [
    ("Linear", mf.m_linear, mf.grid(0, 10, 40), [2.5, -1.0], 0.1, 1.0),
    ("Exp. Decaimento", mf.m_exp_decay, mf.grid(0, 10, 60), [3.0, 2.0, 0.5], 0.01, 0.1),
    ("Gaussiano", mf.m_gaussian, mf.grid(-4, 6, 80), [5.0, 1.0, 0.8], 0.2, 0.02),
    ("Lorentziano", mf.m_lorentzian, mf.grid(-3, 7, 70), [4.0, 2.0, 0.5], 0.05, 0.2),
    ("Sigmoide", mf.m_sigmoid, mf.grid(0, 10, 50), [3.0, 1.5, 5.0], 0.02, 0.1),
    ("Hill (Cooperatividade)", mf.m_hill, mf.grid(0, 8, 45), [3.0, 2.0, 2.5], 0.01, 0.08),
    ("Lente Térmica (Shen)", mf.m_thermal_lens, mf.grid(0, 0.05, 90), [1.0, 0.15, 0.01],
     0.004, 0.001),
]


def main():
    rng = np.random.default_rng(20261221)
    out = []
    for name, f, x, p_true, s0, s1 in CASES:
        sigma = np.linspace(s0, s1, len(x))
        y = f(x, *p_true) + sigma * rng.standard_normal(len(x))
        p0 = mf.p0_for(name, x, y)
        popt, pcov = curve_fit(f, x, y, p0=p0, maxfev=30000, xtol=1e-15, ftol=1e-15, gtol=1e-15)
        wopt, wcov = curve_fit(f, x, y, p0=p0, sigma=sigma, absolute_sigma=True, maxfev=30000,
                               xtol=1e-15, ftol=1e-15, gtol=1e-15)
        chi2 = float(np.sum(((y - f(x, *wopt)) / sigma) ** 2)) / (len(x) - len(p0))
        out.append({"name": name, "x": x.tolist(), "y": y.tolist(), "sigma": sigma.tolist(),
                    "popt": popt.tolist(), "perr": np.sqrt(np.diag(pcov)).tolist(),
                    "wopt": wopt.tolist(), "werr": np.sqrt(np.diag(wcov)).tolist(),
                    "wchi2_reduced": chi2})
    with open(OUT, "w", encoding="utf-8") as fh:
        json.dump({"generator": "tools/refgen/fit_uncertainties.py", "cases": out}, fh,
                  ensure_ascii=False, indent=1)


if __name__ == "__main__":
    main()
