#!/usr/bin/python3
"""Where MINPACK's Levenberg-Marquardt stops, from the program's own starting values.

For a table of fits, the result of scipy.optimize.leastsq (MINPACK lmdif, forward differences,
the default ftol = xtol = 1.49012e-8 and gtol = 0 that curve_fit uses) with the library's cap of
30000 evaluations: its status, its residual evaluations (nfev, forward-difference Jacobians
included, which is how the engine charges its exact Jacobians), the Jacobians it formed and the
final sum of squares. The cases:
  bench1k   every library model on the 1,000-point series of bench/bench_fit.cpp (a Gaussian
            peak on a small offset), from the engine's estimates;
  library   every library model on its synthetic case of tests/data/fits/model_fits.json;
  hard      peaks, multi-peaks, decays and sigmoids that leave a fitter in a long valley (a
            baseline no term of the model has, peaks that overlap), data stored here;
  nist      NIST StRD problems of average difficulty, from their first start (with
            Jacobians by forward differences, as curve_fit would fit them).
Writes tests/data/fits/minpack_cases.json.

    /usr/bin/python3 tools/refgen/minpack_cases.py [NIST_DIR]
"""
import json
import math
import os
import sys

import numpy as np
from scipy.optimize import leastsq

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import model_fits as M  # noqa: E402
import nist_scipy as N  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
OUT = os.path.join(ROOT, "tests", "data", "fits", "minpack_cases.json")
NIST = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "data", "nist")
MAXFEV = 30000
FUNCS = {name: f for name, f, *_ in M.CASES}


def run(residuals, p0):
    """leastsq from p0; counts the Jacobians lmdif forms (runs of calls that each move one
    parameter of the last other call by a forward-difference step)."""
    calls = []

    def counted(p):
        calls.append(np.array(p, dtype=float))
        return residuals(p)

    p0 = np.asarray(p0, dtype=float)
    try:
        popt, _, info, _, ier = leastsq(counted, p0, full_output=True, maxfev=MAXFEV)
    except Exception as e:  # noqa: BLE001 - recorded as a failure of the reference
        return {"ier": -1, "error": str(e)}
    jacobians, base, in_run = 0, None, False
    for p in calls:
        moved = [] if base is None else np.nonzero(p != base)[0]
        fd = (len(moved) == 1 and len(p) > 1 and
              abs(p[moved[0]] - base[moved[0]]) <= 2e-8 * max(abs(base[moved[0]]), 1.0))
        if fd:
            jacobians += not in_run
            in_run = True
        else:
            base, in_run = p, False
    r = residuals(popt)
    ss = float(np.dot(r, r))
    finite = math.isfinite(ss) and bool(np.all(np.isfinite(popt)))
    return {"ier": int(ier), "nfev": int(info["nfev"]), "jacobians": jacobians,
            "ss": ss if finite else None, "popt": popt.tolist() if finite else None}


def curve(f, x, y):
    return lambda p: f(x, *p) - y


def hard_cases():
    """Series a careful fitter still gets right: (name, model, x, y)."""
    rng = np.random.default_rng(20261221)
    out = []

    def add(name, model, x, y_clean, noise):
        out.append((name, model, x, y_clean + noise * rng.standard_normal(len(x))))

    x = np.linspace(0, 10, 200)
    add("peak on a sloped baseline", "Duplo Gaussiano", x,
        M.m_gaussian(x, 2.0, 4.5, 0.7) + 0.3 + 0.04 * x, 0.02)
    add("two overlapping Gaussians", "Duplo Gaussiano", x,
        M.m_double_gaussian(x, 2.0, 4.2, 0.8, 1.2, 5.6, 0.9), 0.02)
    add("Lorentzian on an offset", "Duplo Lorentziano", x,
        M.m_lorentzian(x, 3.0, 5.0, 0.6) + 0.2, 0.02)
    add("two overlapping Lorentzians", "Duplo Lorentziano", x,
        M.m_double_lorentzian(x, 2.5, 4.4, 0.5, 1.5, 5.5, 0.7), 0.02)
    add("Gaussian-Lorentzian mixture", "Pseudo-Voigt", x,
        M.m_pseudo_voigt(x, 2.0, 5.0, 0.9, 0.6, 0.3), 0.01)
    t = np.linspace(0, 20, 250)
    add("decay on an offset", "Duplo Exponencial", t,
        M.m_exp_decay(t, 2.0, 3.0, 0.4), 0.01)
    add("two decays, close rates", "Duplo Exponencial", t,
        M.m_double_exp(t, 1.5, 2.0, 1.0, 3.5), 0.005)
    add("decay without offset", "Exp. Decaimento", t, M.m_exp_decay(t, 2.0, 3.0, 0.0), 0.01)
    add("stretched decay", "Exp. Esticada (KWW)", t, M.m_stretched_exp(t, 1.8, 4.0, 0.55), 0.01)
    add("sigmoid on an offset", "Sigmoide", x, M.m_sigmoid(x, 2.0, 2.5, 6.0) + 0.5, 0.02)
    add("steep tanh step", "Tangente Hiperbólica", x, M.m_tanh_func(x, 1.0, 4.0, 3.0, 0.2), 0.02)
    add("erf step", "Função Erro (Erf)", x, M.m_erf_func(x, 0.8, 1.5, 7.0, 1.0), 0.02)
    return out


def main():
    cases = []
    xb, yb = M.bench_series(1000)
    for name, f, *_ in M.CASES:
        rec = run(curve(f, xb, yb), M.p0_for(name, xb, yb))
        cases.append({"group": "bench1k", "case": name, "model": name, **rec})

    with open(os.path.join(ROOT, "tests", "data", "fits", "model_fits.json"),
              encoding="utf-8") as fh:
        library = json.load(fh)["cases"]
    for c in library:
        x, y = np.array(c["x"]), np.array(c["y"])
        rec = run(curve(FUNCS[c["name"]], x, y), c["p0"])
        cases.append({"group": "library", "case": c["name"], "model": c["name"], **rec})

    for label, model, x, y in hard_cases():
        rec = run(curve(FUNCS[model], x, y), M.p0_for(model, x, y))
        cases.append({"group": "hard", "case": label, "model": model, "x": x.tolist(),
                      "y": y.tolist(), **rec})

    for name in ("Misra1a", "Chwirut2", "Lanczos3", "Gauss1", "Kirby2", "Hahn1", "Nelson", "MGH17",
                 "Lanczos1", "Misra1c", "Misra1d"):
        s1, _, _, rows = N.parse(os.path.join(NIST, name + ".dat"))
        _, res, _ = N.problem(name, rows)
        rec = run(res, s1)
        cases.append({"group": "nist", "case": name, "model": name, **rec})

    for c in cases:
        print(f"{c['group']:8s} {c['case']:30s} ier={c['ier']:2d} nfev={c.get('nfev', 0):6d} "
              f"jac={c.get('jacobians', 0):5d} ss={c.get('ss')}")
    with open(OUT, "w", encoding="utf-8") as fh:
        json.dump({"generator": "tools/refgen/minpack_cases.py", "maxfev": MAXFEV, "cases": cases},
                  fh, ensure_ascii=False, indent=1, allow_nan=False)


if __name__ == "__main__":
    main()
