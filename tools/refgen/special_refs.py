#!/usr/bin/python3
"""Reference values of the special functions of the formula language, computed with scipy.

Writes tests/data/parser/special.csv with the columns
    function,a,b,c,d,re,im
where legendre(n, x) uses a=n, b=x; bessel(v, x) uses a=v, b=x; sph_harm(m, n, theta, phi) uses
a=m, b=n, c=theta (azimuth), d=phi (polar). Run: /usr/bin/python3 tools/refgen/special_refs.py
"""
import csv
import os

import numpy as np
from scipy import special

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "data", "parser", "special.csv")


def main():
    rows = []
    for n in [0, 1, 2, 3, 5, 10, 25, -1, -3, 2.7, -2.7]:
        for x in [-1.0, -0.73, 0.0, 0.25, 0.5, 1.0, 1.7, -3.2]:
            rows.append(("legendre", n, x, 0, 0, special.eval_legendre(int(n), x), 0.0))
    for v in [0, 1, 2, 0.5, 2.5, -0.5, -1.5, -2.5, -3, 7.25, 30]:
        for x in [0.0, 0.1, 1.0, 2.405, 7.5, 20.0, 80.0, -1.3, -6.0]:
            val = special.jv(v, x)
            rows.append(("bessel", v, x, 0, 0, val, 0.0))
    for m, n in [(0, 0), (0, 1), (1, 1), (-1, 1), (0, 2), (1, 2), (2, 2), (-2, 2), (3, 5), (-4, 6),
                 (2.7, 3.9), (3, 2), (1, -2)]:
        for theta, phi in [(0.0, 0.0), (0.3, 0.7), (2.0, 1.3), (5.5, 2.9), (np.pi, np.pi / 2)]:
            val = special.sph_harm(int(m), int(n), theta, phi)
            rows.append(("sph_harm", m, n, theta, phi, val.real, val.imag))
    with open(OUT, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["function", "a", "b", "c", "d", "re", "im"])
        for r in rows:
            w.writerow([r[0]] + [repr(float(v)) for v in r[1:]])


if __name__ == "__main__":
    main()
