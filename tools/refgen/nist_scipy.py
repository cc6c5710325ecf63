#!/usr/bin/python3
"""Reference numbers for the least-squares tests, from scipy's solvers on the NIST StRD problems.

Writes two fixtures:
  tests/data/nist_scipy_digits.csv  digits of the certified values that
      scipy.optimize.least_squares(method='lm') reaches from each NIST start (MINPACK lmder with
      the exact Jacobian), with Jacobian column scaling (x_scale='jac', MINPACK mode 1) and with
      scipy's default unit scaling; and the digits of method='trf' (x_scale='jac', no bounds).
  tests/data/nist_scipy_trf.csv  bounded fits with method='trf' (x_scale='jac'): the bounds and
      the parameters scipy reaches, for cases with inactive and with active bounds.

Usage: /usr/bin/python3 tools/refgen/nist_scipy.py [NIST_DIR]   (default ../shared/data/nist)
"""
import math
import os
import sys

import numpy as np
import sympy as sp
from scipy.optimize import least_squares

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NIST = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "..", "shared", "data", "nist")

# The same settings as tests/numeric/nist_test.cpp.
TOL = 1e-15
MAX_NFEV = 100000

x, x1, x2 = sp.symbols("x x1 x2")
b = sp.symbols("b1:9")
MODELS = {
    "Misra1a": b[0] * (1 - sp.exp(-b[1] * x)),
    "Chwirut2": sp.exp(-b[0] * x) / (b[1] + b[2] * x),
    "Chwirut1": sp.exp(-b[0] * x) / (b[1] + b[2] * x),
    "Lanczos3": b[0] * sp.exp(-b[1] * x) + b[2] * sp.exp(-b[3] * x) + b[4] * sp.exp(-b[5] * x),
    "Gauss1": b[0] * sp.exp(-b[1] * x) + b[2] * sp.exp(-(x - b[3]) ** 2 / b[4] ** 2)
    + b[5] * sp.exp(-(x - b[6]) ** 2 / b[7] ** 2),
    "Gauss2": b[0] * sp.exp(-b[1] * x) + b[2] * sp.exp(-(x - b[3]) ** 2 / b[4] ** 2)
    + b[5] * sp.exp(-(x - b[6]) ** 2 / b[7] ** 2),
    "DanWood": b[0] * x ** b[1],
    "Misra1b": b[0] * (1 - (1 + b[1] * x / 2) ** (-2)),
    "Kirby2": (b[0] + b[1] * x + b[2] * x**2) / (1 + b[3] * x + b[4] * x**2),
    "Hahn1": (b[0] + b[1] * x + b[2] * x**2 + b[3] * x**3)
    / (1 + b[4] * x + b[5] * x**2 + b[6] * x**3),
    "Nelson": b[0] - b[1] * x1 * sp.exp(-b[2] * x2),  # fitted to log(y)
    "MGH17": b[0] + b[1] * sp.exp(-x * b[3]) + b[2] * sp.exp(-x * b[4]),
    "Lanczos1": b[0] * sp.exp(-b[1] * x) + b[2] * sp.exp(-b[3] * x) + b[4] * sp.exp(-b[5] * x),
    "Misra1c": b[0] * (1 - (1 + 2 * b[1] * x) ** sp.Rational(-1, 2)),
    "Misra1d": b[0] * b[1] * x * (1 + b[1] * x) ** (-1),
}

# Bounded cases: (case, problem, start, lower, upper). Inactive bounds keep the certified
# optimum strictly inside; active ones cut it off.
INF = math.inf
TRF_CASES = [
    ("Misra1a_inactive", "Misra1a", 1, [0, 0], [1000, 1]),
    ("Misra1a_active", "Misra1a", 2, [0, 0], [1000, 5.2e-4]),
    ("Misra1b_start_on_bound", "Misra1b", 2, [300, 0], [INF, INF]),
    ("DanWood_active", "DanWood", 1, [0.8, -INF], [INF, INF]),
    ("Chwirut2_inactive", "Chwirut2", 1, [0, 0, 0], [1, 1, 1]),
    ("Kirby2_active", "Kirby2", 1, [-INF, -INF, -INF, -1.6e-3, -INF], [INF, INF, INF, INF, INF]),
    ("Gauss1_inactive", "Gauss1", 1, [0, 0, 0, 50, 10, 0, 100, 10],
     [200, 0.1, 200, 100, 50, 200, 200, 50]),
    ("MGH17_active", "MGH17", 2, [0, 0, -INF, 0, 0], [INF, 1.8, INF, INF, INF]),
    ("Lanczos3_active", "Lanczos3", 2, [0.1, 0, 0, 0, 0, 0], [INF, INF, INF, INF, INF, INF]),
]


def parse(path):
    lines = open(path, encoding="ascii").read().replace("\r", "").split("\n")
    start1, start2, cert = [], [], []
    for ln in lines:
        t = ln.split()
        if len(t) >= 5 and t[0].startswith("b") and t[1] == "=":
            start1.append(float(t[2]))
            start2.append(float(t[3]))
            cert.append(float(t[4]))
    first = last = None
    for ln in lines:
        if "Data" in ln and "(lines" in ln:
            t = ln.split("(lines")[1].replace(")", "").split("to")
            first, last = int(t[0]), int(t[1])
    rows = [[float(v) for v in lines[i - 1].split()] for i in range(first, last + 1)]
    return np.array(start1), np.array(start2), np.array(cert), np.array(rows)


def problem(name, rows):
    n = sum(1 for s in b if s in MODELS[name].free_symbols)
    params = b[:n]
    expr = MODELS[name]
    if name == "Nelson":
        xs = (x1, x2)
        args = (rows[:, 1], rows[:, 2])
        y = np.log(rows[:, 0])
    else:
        xs = (x,)
        args = (rows[:, 1],)
        y = rows[:, 0]
    f = sp.lambdify((params, *xs), expr, "numpy")
    grads = [sp.lambdify((params, *xs), sp.diff(expr, p), "numpy") for p in params]
    m = len(y)

    def res(p):
        return f(p, *args) - y

    def jac(p):
        return np.column_stack([np.broadcast_to(g(p, *args), (m,)) for g in grads])

    return n, res, jac


def digits(est, cert):
    d = []
    for e, c in zip(est, cert):
        if not np.isfinite(e):
            d.append(0.0)
            continue
        err = abs(e - c)
        d.append(11.0 if err == 0 else max(0.0, min(11.0, -math.log10(err / abs(c)))))
    return min(d)


def main():
    out = ["problem,start,digits_jac_scale,digits_unit_scale,status_jac_scale,digits_trf"]
    for name in MODELS:
        s1, s2, cert, rows = parse(os.path.join(NIST, name + ".dat"))
        n, res, jac = problem(name, rows)
        for k, x0 in ((1, s1), (2, s2)):
            found = []
            for xs in ("jac", 1.0):
                try:
                    r = least_squares(res, x0, jac=jac, method="lm", ftol=TOL, xtol=TOL, gtol=TOL,
                                      max_nfev=MAX_NFEV, x_scale=xs)
                    found.append((digits(r.x, cert), r.status))
                except Exception:  # noqa: BLE001 - a failure counts as no digits
                    found.append((0.0, -9))
            r = least_squares(res, x0, jac=jac, method="trf", ftol=TOL, xtol=TOL, gtol=TOL,
                              max_nfev=MAX_NFEV, x_scale="jac")
            trf = digits(r.x, cert)
            out.append(f"{name},{k},{found[0][0]:.2f},{found[1][0]:.2f},{found[0][1]},{trf:.2f}")
    with open(os.path.join(ROOT, "tests", "data", "nist_scipy_digits.csv"), "w") as fh:
        fh.write("\n".join(out) + "\n")

    out = ["case,problem,start,lower,upper,params"]
    for case, name, k, lo, up in TRF_CASES:
        s1, s2, cert, rows = parse(os.path.join(NIST, name + ".dat"))
        n, res, jac = problem(name, rows)
        x0 = s1 if k == 1 else s2
        r = least_squares(res, x0, jac=jac, method="trf", bounds=(lo, up), ftol=TOL, xtol=TOL,
                          gtol=TOL, max_nfev=MAX_NFEV, x_scale="jac")
        fmtv = lambda v: ";".join(repr(float(t)) for t in v)  # noqa: E731
        out.append(f"{case},{name},{k},{fmtv(lo)},{fmtv(up)},{fmtv(r.x)}")
        print(case, r.status, r.nfev, r.x, "cost", r.cost, "active", r.active_mask,
              file=sys.stderr)
    with open(os.path.join(ROOT, "tests", "data", "nist_scipy_trf.csv"), "w") as fh:
        fh.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
