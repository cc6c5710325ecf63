#!/usr/bin/python3
"""Peer of bench/bench_raman.cpp: the final fit of each Raman deconvolution with scipy.

    /usr/bin/python3 bench/peers/raman.py --build BUILD_DIR

For every case, `bench_raman --start CASE` gives the spectrum and the start, bounds and
parameter scales of our final fit; scipy.optimize.least_squares (method 'trf', the same
tolerances 1e-8, x_scale the same scales) then fits the same sum of peaks with an analytic
Jacobian (a fairer peer than finite differences). Our side is timed over the whole deconvolution
(seeds, the fits that add peaks, the final fit, the standard errors); scipy's over its final fit
alone. Prints both times and their ratio (goal 5x for 8 pseudo-Voigt peaks), on all threads and
on one, and checks that both sides reach the same R².

The spectra are those of ../shared/data/raman (or $VX_SHARED_DATA/raman); cases whose file is
absent are skipped.
"""
import argparse
import json
import os
import subprocess
import sys
import warnings

import numpy as np
from numpy.polynomial import legendre
from scipy.optimize import least_squares

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402

LN2 = np.log(2.0)
CASES = ["Diopside8PseudoVoigt", "Diopside8Lorentzian", "Diopside8Gaussian", "Quartz3Lorentzian",
         "Polystyrene8PseudoVoigtCubic", "Synthetic8PseudoVoigt2k"]
TARGETS = {"Diopside8PseudoVoigt": 5}


class SumOfPeaks:
    """The model of our fit: n peaks (per peak A, x0, width[, eta]) and Legendre background."""

    def __init__(self, x, shape, n, order):
        self.x, self.shape, self.n = x, shape, n
        self.kf = 4 if shape == "Pseudo-Voigt" else 3
        self.nb = order + 1
        t = (x - 0.5 * (x[0] + x[-1])) / (0.5 * (x[-1] - x[0]))
        self.basis = legendre.legvander(t, order) if self.nb > 0 else np.zeros((len(x), 0))

    def value_and_jacobian(self, p, want_jac):
        x, kf, n = self.x, self.kf, self.n
        f = np.zeros_like(x)
        jac = np.empty((len(x), n * kf + self.nb)) if want_jac else None
        for j in range(n):
            q = p[j * kf:(j + 1) * kf]
            a, x0, w = q[0], q[1], q[2]
            d = x - x0
            d2 = d * d
            if self.shape == "Gaussiano":
                g = np.exp(-0.5 * d2 / (w * w))
                f += a * g
                if want_jac:
                    jac[:, j * kf] = g
                    jac[:, j * kf + 1] = a * g * d / (w * w)
                    jac[:, j * kf + 2] = a * g * d2 / (w ** 3)
                continue
            den = d2 + w * w
            lor = w * w / den
            if self.shape == "Lorentziano":
                f += a * lor
                if want_jac:
                    jac[:, j * kf] = lor
                    jac[:, j * kf + 1] = a * 2.0 * d * w * w / (den * den)
                    jac[:, j * kf + 2] = a * 2.0 * w * d2 / (den * den)
                continue
            eta = q[3]
            gau = np.exp(-LN2 * d2 / (w * w))
            f += a * (eta * lor + (1.0 - eta) * gau)
            if want_jac:
                jac[:, j * kf] = eta * lor + (1.0 - eta) * gau
                jac[:, j * kf + 1] = a * (eta * 2.0 * d * w * w / (den * den)
                                          + (1.0 - eta) * gau * 2.0 * LN2 * d / (w * w))
                jac[:, j * kf + 2] = a * (eta * 2.0 * w * d2 / (den * den)
                                          + (1.0 - eta) * gau * 2.0 * LN2 * d2 / (w ** 3))
                jac[:, j * kf + 3] = a * (lor - gau)
        if self.nb > 0:
            f += self.basis @ p[n * kf:]
            if want_jac:
                jac[:, n * kf:] = self.basis
        return f, jac


def r2(y, yp):
    ss_tot = np.sum((y - y.mean()) ** 2)
    return 1.0 - np.sum((y - yp) ** 2) / ss_tot if ss_tot > 0 else 0.0


def scipy_fit(start):
    """The final fit of `start` by least_squares: (R², nfev)."""
    x, y = np.array(start["x"]), np.array(start["y"])
    model = SumOfPeaks(x, start["shape"], start["peaks"], start["baseline_order"])
    p0 = np.array(start["start"])
    lo = np.array(start["lower"])
    hi = np.array(start["upper"])
    lo[lo <= -1e307] = -np.inf
    hi[hi >= 1e307] = np.inf
    res = least_squares(lambda p: model.value_and_jacobian(p, False)[0] - y, p0,
                        jac=lambda p: model.value_and_jacobian(p, True)[1],
                        bounds=(lo, hi), method="trf", x_scale=np.array(start["scale"]),
                        max_nfev=100 * (len(p0) + 1))
    return r2(y, model.value_and_jacobian(res.x, False)[0]), res.nfev


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    args = ap.parse_args()
    warnings.simplefilter("ignore")
    exe = os.path.join(args.build, "bench_raman")
    all_t, one_t = C.run_ours_both(args.build, "bench_raman")
    table = C.Table("Raman deconvolution of real spectra (bench_raman), scipy's final fit alone",
                    "scipy")
    for case in CASES:
        key = "BM_Raman/" + case
        got = subprocess.run([exe, "--start", case], capture_output=True, text=True)
        if got.returncode != 0 or key not in all_t:
            print(f"{case}: skipped (no shared Raman spectra)")
            continue
        start = json.loads(got.stdout)
        peer = C.time_runs(lambda: scipy_fit(start), runs=3)
        ours = all_t[key]
        goal = f" (goal {TARGETS[case]}x)" if case in TARGETS else ""
        label = f"{case}, {len(start['x'])} points{goal}"
        check = C.same(label, ours.result["r2"], peer.result[0], rtol=1e-6, atol=1e-6)
        check += f"; nfev {peer.result[1]} / {ours.result['evaluations']:.0f}"
        table.add(label, peer, ours, one_t.get(key), check)
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
