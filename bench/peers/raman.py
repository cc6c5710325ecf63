#!/usr/bin/python3
"""Peer of bench/bench_raman.cpp: the final fit of each Raman deconvolution with scipy and Ceres.

    /usr/bin/python3 bench/peers/raman.py --build BUILD_DIR [--runs N]

For every case, `bench_raman --start CASE` gives the spectrum, the start, bounds and parameter
scales of our final fit, and our result. scipy.optimize.least_squares (method 'trf', the same
tolerances 1e-8, x_scale the same scales) then fits the same sum of peaks with an analytic
Jacobian (a fairer peer than finite differences), timed with OpenBLAS on one thread and on all
of them, the faster of the two taken as the peer; for the pseudo-Voigt cases Ceres
(build/peer_ceres, its Levenberg–Marquardt with the same analytic Jacobian, bounds and start) is
a second peer. Our side is timed over the whole deconvolution (seeds, the fits that add peaks,
the final fit, the standard errors), the peers over the final fit alone. Times are min and
median over at least 3 runs, ours on all threads and on one (VX_THREADS=1). Both sides must reach
the same R² and scipy the same parameters (within a small fraction of their standard errors);
a difference is printed and makes the script exit with status 1.

The spectra are those of ../shared/data/raman (or $VX_SHARED_DATA/raman); cases whose file is
absent are skipped.
"""
import argparse
import ctypes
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
TARGETS = {"Diopside8PseudoVoigt": 5, "Polystyrene8PseudoVoigtCubic": 5}
SHORT = {"Diopside8PseudoVoigt": "Diopside 8 PV", "Diopside8Lorentzian": "Diopside 8 Lor",
         "Diopside8Gaussian": "Diopside 8 Gauss", "Quartz3Lorentzian": "Quartz 3 Lor",
         "Polystyrene8PseudoVoigtCubic": "Polystyrene 8 PV+cubic",
         "Synthetic8PseudoVoigt2k": "Synthetic 8 PV"}


def _openblas_libraries():
    """The OpenBLAS libraries numpy loaded (their thread count is set through them)."""
    with open("/proc/self/maps") as maps:
        paths = sorted({line.split()[-1] for line in maps
                        if "openblas" in line and ".so" in line.split()[-1]})
    libs = []
    for path in paths:
        try:
            lib = ctypes.CDLL(path)
            if hasattr(lib, "openblas_set_num_threads"):
                libs.append(lib)
        except OSError:
            pass
    return libs


_BLAS = None


def blas_threads(n):
    """Sets numpy's OpenBLAS to n threads; False when numpy does not run on OpenBLAS."""
    global _BLAS
    if _BLAS is None:
        _BLAS = _openblas_libraries()
    for lib in _BLAS:
        lib.openblas_set_num_threads(int(n))
    return bool(_BLAS)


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


def bounds_of(start):
    lo = np.array(start["lower"])
    hi = np.array(start["upper"])
    lo[lo <= -1e307] = -np.inf
    hi[hi >= 1e307] = np.inf
    return lo, hi


def scipy_fit(start):
    """The final fit of `start` by least_squares: (R², nfev, parameters as we report them)."""
    x, y = np.array(start["x"]), np.array(start["y"])
    model = SumOfPeaks(x, start["shape"], start["peaks"], start["baseline_order"])
    p0 = np.array(start["start"])
    lo, hi = bounds_of(start)
    res = least_squares(lambda p: model.value_and_jacobian(p, False)[0] - y, p0,
                        jac=lambda p: model.value_and_jacobian(p, True)[1],
                        bounds=(lo, hi), method="trf", x_scale=np.array(start["scale"]),
                        max_nfev=100 * (len(p0) + 1))
    return r2(y, model.value_and_jacobian(res.x, False)[0]), res.nfev, reported(start, res.x)


def reported(start, p):
    """Fit parameters as our result reports them: per pseudo-Voigt peak A, x0, sigma, gamma, eta
    (sigma = w / sqrt(2 ln 2), gamma = w), in order of x0."""
    n = start["peaks"]
    kf = 4 if start["shape"] == "Pseudo-Voigt" else 3
    peaks = sorted((p[j * kf:(j + 1) * kf] for j in range(n)), key=lambda q: q[1])
    if kf == 3:
        return np.concatenate(peaks)
    return np.concatenate([[q[0], q[1], q[2] / np.sqrt(2 * LN2), q[2], q[3]] for q in peaks])


def same_parameters(label, start, theirs):
    """Whether the peer's parameters are ours within a thousandth of our standard errors (1e-9
    relative where an error is 0 or not finite)."""
    ours = np.array(start["params"])
    se = np.array(start["errors"])
    tol = np.where(np.isfinite(se) & (se > 0), 1e-3 * se, 1e-9 * np.abs(ours))
    return C.same(label + " parameters", ours, np.asarray(theirs), rtol=0, atol=tol)


def same_or_better(label, ours, theirs, atol=1e-6):
    """R² of a peer with another method: the same within atol, or ours higher (the peer stopped
    at another local minimum from the same start); a lower R² of ours is a difference."""
    if ours > theirs + atol:
        return f"ours better {ours:.10g} / {theirs:.10g} (the peer ends in another minimum)"
    return C.same(label, ours, theirs, rtol=0, atol=atol)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    warnings.simplefilter("ignore")
    exe = os.path.join(args.build, "bench_raman")
    all_t, one_t = C.run_ours_both(args.build, "bench_raman", repetitions=args.runs)
    table = C.Table("Raman deconvolution of real spectra (bench_raman) against the peers' final "
                    "fit alone", "peer")
    on_openblas = blas_threads(1)
    if not on_openblas:
        print("(numpy does not run on OpenBLAS here: scipy timed with its BLAS as it is)")
    for case in CASES:
        key = "BM_Raman/" + case
        got = subprocess.run([exe, "--start", case], capture_output=True, text=True)
        if got.returncode != 0 or key not in all_t:
            print(f"{case}: skipped (no shared Raman spectra)")
            continue
        start = json.loads(got.stdout)
        ours, ours_one = all_t[key], one_t.get(key)
        goal = f", goal {TARGETS[case]}x" if case in TARGETS else ""
        label = f"{SHORT[case]}, {len(start['x'])}{goal}"

        # scipy on one BLAS thread and on all, in turn; the faster is the fair peer.
        def on(threads):
            return lambda: (blas_threads(threads), scipy_fit(start))[1]
        one_blas, all_blas = C.time_interleaved([on(1), on(os.cpu_count() or 1)], runs=args.runs)
        blas_threads(1)
        peer, blas = (one_blas, 1) if one_blas.median <= all_blas.median else (all_blas, "all")
        sr2, nfev, sparams = peer.result
        check = C.same(label + " R²", ours.result["r2"], sr2, rtol=0, atol=1e-9)
        check += "; " + same_parameters(label, start, sparams)
        check += f"; nfev {nfev} / {ours.result['evaluations']:.0f} (all our fits)"
        check += f"; scipy's BLAS on {blas} thread(s)"
        table.add(f"{label}, scipy", peer, ours, ours_one, check)

        if start["shape"] == "Pseudo-Voigt":
            nb = start["baseline_order"] + 1
            model = "pvoigt" + (f"+bg{nb}" if nb > 0 else "")
            lo, hi = bounds_of(start)
            ceres = C.ceres_fit(args.build, model, start["x"], start["y"], start["start"],
                                list(lo), list(hi), runs=args.runs)
            if ceres:
                check = same_or_better(label + " Ceres R²", ours.result["r2"], ceres["r2"])
                table.add(f"{label}, Ceres", ceres["all"], ours, None, check)
                table.add(f"{label}, Ceres, 1 thread", ceres["one"], None, ours_one, "")
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
