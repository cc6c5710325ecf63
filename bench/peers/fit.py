#!/usr/bin/python3
"""Peer of bench/bench_fit.cpp: the same fits with scipy.optimize.curve_fit.

    /usr/bin/python3 bench/peers/fit.py --build BUILD_DIR

Builds the same noisy series as the benchmark (bit-identical generator), times a named Gaussian
fit on 10,000 points and the 25-model best-R² loop on 1,000 points with curve_fit from the same
starting estimates and the same evaluation cap, runs BUILD_DIR/bench_fit and prints both sides
and their ratio. The same loop runs on the 20,480-sample thermal-lens recording of the examples,
in one process (the one-thread column) and over a pool of one process per core (the models side
by side, as ours); beside it our "Ajuste Inteligente (IA)" on the recording, which scipy has no
peer of, against its goal of one second ("Automático": half a second).
"""
import argparse
import math
import multiprocessing as mp
import os
import sys
import time
import warnings

# One BLAS thread per process (the pool gives each core a process); set before numpy loads.
for _v in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"):
    os.environ.setdefault(_v, "1")

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from scipy.optimize import curve_fit  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "refgen"))
import model_fits as M  # noqa: E402  (the models and estimate rules, written once in Python)
sys.path.insert(0, HERE)
import common as C  # noqa: E402

MODELS = [name for name, *_ in M.CASES]
FUNCS = {name: f for name, f, *_ in M.CASES}


make_series = M.bench_series  # the same samples as bench/fit_series.h


def r2(y, yp):
    ss_tot = float(np.sum((y - np.mean(y))**2))
    return 0.0 if ss_tot <= 0 else 1 - float(np.sum((y - yp)**2)) / ss_tot


def gaussian_fit(x, y):
    p0 = M.p0_for("Gaussiano", x, y)
    popt, _ = curve_fit(M.m_gaussian, x, y, p0=p0, maxfev=30000)
    return r2(y, M.m_gaussian(x, *popt))


def automatic_fit(x, y):
    best, best_name = -math.inf, None
    for name in MODELS:
        f = FUNCS[name]
        p0 = M.p0_for(name, x, y)
        try:
            popt, _ = curve_fit(f, x, y, p0=p0, maxfev=30000)
            s = r2(y, f(x, *popt))
            if s > best:
                best, best_name = s, name
        except Exception:  # noqa: BLE001 - a failing model is skipped, as in the engine
            pass
    return best, best_name


def model_evaluations(x, y):
    """Per model of the search: (curve_fit's nfev, R²) from the program's start, or None."""
    out = {}
    for name in MODELS:
        f = FUNCS[name]
        try:
            popt, _, info, _, _ = curve_fit(f, x, y, p0=M.p0_for(name, x, y), maxfev=30000,
                                            full_output=True)
            out[name] = (info["nfev"], r2(y, f(x, *popt)))
        except Exception:  # noqa: BLE001 - a failing model is reported as such
            out[name] = None
    return out


def one_model(args):
    name, x, y = args
    warnings.simplefilter("ignore")
    f = FUNCS[name]
    try:
        popt, _ = curve_fit(f, x, y, p0=M.p0_for(name, x, y), maxfev=30000)
        return r2(y, f(x, *popt))
    except Exception:  # noqa: BLE001 - a failing model is skipped, as in the engine
        return -math.inf


def automatic_fit_pool(pool, x, y):
    scores = pool.map(one_model, [(name, x, y) for name in MODELS], chunksize=1)
    k = int(np.argmax(scores))
    return scores[k], MODELS[k]


def recording():
    d = pd.read_csv(os.path.join(HERE, "..", "..", "examples", "tl_chopper.txt"), sep="\t",
                    comment="#").to_numpy()
    return d[:, 0].copy(), d[:, 1].copy()


def best_time(fn, min_total=2.0, min_runs=3):
    times = []
    start = time.perf_counter()
    while len(times) < min_runs or time.perf_counter() - start < min_total:
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return min(times), float(np.median(times)), out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    args = ap.parse_args()
    warnings.simplefilter("ignore")

    x10k, y10k = make_series(10000)
    x1k, y1k = make_series(1000)
    g = C.time_runs(lambda: gaussian_fit(x10k, y10k), runs=3, min_total=2.0)
    a = C.time_runs(lambda: automatic_fit(x1k, y1k), runs=3, min_total=5.0)

    all_t, one_t = C.run_ours_both(args.build, "bench_fit", repetitions=5)
    table = C.Table("library fits (bench_fit)", "scipy")
    for label, key, peer, peer_r2, peer_winner in [
            ("Gaussiano, 10,000 points", "BM_GaussianFit10k", g, g.result, None),
            ("Automático, 1,000 points", "BM_AutomaticFit1k", a, a.result[0], a.result[1])]:
        ours = all_t.get(key)
        check = ""
        if ours:
            check = C.same(label + " R²", ours.result["r2"], peer_r2, rtol=0, atol=1e-6)
            if peer_winner is not None:
                check = (C.same(label + " winner", ours.result.get("label", ""), peer_winner) +
                         ", R² " + check)
        table.add(label, peer, ours, one_t.get(key), check)
    ceres = C.ceres_fit(args.build, "gaussian", x10k, y10k, M.p0_for("Gaussiano", x10k, y10k))
    if ceres:
        key = "BM_GaussianFit10k"
        ours = all_t.get(key)
        check = C.same("Ceres Gaussian R²", ours.result["r2"], ceres["r2"], rtol=0, atol=1e-6)
        table.add("Gaussiano, 10,000, Ceres autodiff", ceres["all"], ours, None, check)
        table.add("Gaussiano, 10,000, Ceres autodiff, 1 thread", ceres["one"], None, one_t.get(key),
                  check)
    xr, yr = recording()
    with mp.Pool(os.cpu_count() or 1) as pool:
        rec_all = C.time_runs(lambda: automatic_fit_pool(pool, xr, yr), runs=3)
    rec_one = C.time_runs(lambda: automatic_fit(xr, yr), runs=3)
    for arg, label, peer in ((0, "Automático, recording of 20,480 (goal < 500 ms)", rec_all),
                             (1, "IA, recording of 20,480 (goal < 1000 ms)", None)):
        key = f"BM_SearchOnRecording20480/{arg}"
        ours = all_t.get(key)
        check = ""
        if ours:
            winner = ours.result.get("label", "")
            check = (C.same(label + " winner", winner, rec_all.result[1]) + ", R² " +
                     C.same(label + " R²", ours.result["r2"], rec_all.result[0], rtol=0,
                            atol=1e-6))
            if ours.median > (0.5 if arg == 0 else 1.0):
                check += "; ABOVE THE GOAL"
        table.add(label, peer, ours, one_t.get(key), check, rec_one if peer else None)
    table.print()
    # Evaluations per model of the search on 1,000 points (an exact Jacobian charged as the
    # forward differences curve_fit spends), to see that ours take no more for no better R².
    ev = C.run_ours(args.build, "bench_fit", repetitions=1, filt="BM_AutomaticModelEvaluations")
    r = next(iter(ev.values())).result if ev else {}
    theirs = model_evaluations(x1k, y1k)
    print("evaluations per model, 1,000 points (ours | curve_fit), R² (ours | curve_fit)")
    for name in MODELS:
        t = theirs.get(name)
        o_ev, o_r2 = r.get(name + " evaluations"), r.get(name + " R²")
        if o_ev is None:
            continue
        t_ev, t_r2 = (f"{t[0]:6d}", f"{t[1]:.9f}") if t else ("  fail", "fail")
        print(f"  {name:28s} {o_ev:6.0f} | {t_ev}   {o_r2:.9f} | {t_r2}")
    C.finish()


if __name__ == "__main__":
    main()
