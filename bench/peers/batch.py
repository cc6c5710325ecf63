#!/usr/bin/python3
"""Peer of bench/bench_batch.cpp: "Ajustar Lote + Tabela" on 50 thermal-lens recordings of 5,000
samples each, with the mean chopper decay of every sample and the smart fit, scripted with numpy,
scipy and matplotlib (Agg, 10 x 7 in at 100 dpi).

    /usr/bin/python3 bench/peers/batch.py --build BUILD_DIR

Writes the 50 recordings once (ten 50 ms chopper cycles sampled every 0.1 ms), then times, for
every sample: the mean falling edge of its cycles as the program takes it (tl_pipeline.decay_xy:
period, cycles on the sampling step, edges, onset fit, graded decay), and the smart search on that
decay (48-bin shape signature, order of trial, the
estimate rules of tools/refgen/model_fits.py, curve_fit per model with 30000 evaluations, the
75-start bounded grid for the two thermal-lens models with their exact Jacobian, stop at the
first R² above 0.998); then the
figure: the 50 curves and their 1500-point fits above the parameter table (11 pt, rows x 1.6,
styled cells, fitted column widths), drawn on the canvas. Runs BUILD_DIR/bench_batch on the same
files and prints both sides and their ratio.
"""
import argparse
import json
import math
import os
import subprocess
import sys
import time
import warnings

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
from scipy.optimize import curve_fit  # noqa: E402
from scipy.signal import find_peaks  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "refgen"))
import model_fits as M  # noqa: E402  (the models and estimate rules, written once in Python)
sys.path.insert(0, HERE)
import common as C  # noqa: E402
import tl_pipeline as TP  # noqa: E402

MODELS = [name for name, *_ in M.CASES]
FUNCS = {name: f for name, f, *_ in M.CASES}
TL = ("Lente Térmica (Shen)", "Lente Térmica + Offset")
N_SAMPLES, N_POINTS = 50, 5000


def shen(t, theta, tc):
    u = 1.0 - theta / (1.0 + 2.0 * tc / t)
    return u * u


def write_files():
    DIR = os.path.join(C.tmpdir(), "batch")
    os.makedirs(DIR, exist_ok=True)
    rng = np.random.default_rng(20261221)
    period, dt, tc = 0.05, 1e-4, 4e-3
    t = np.arange(N_POINTS) * dt
    ph = np.fmod(t, period)
    paths = []
    for k in range(N_SAMPLES):
        path = os.path.join(DIR, f"tl_{k:02d}.txt")
        paths.append(path)
        if os.path.exists(path):
            continue
        theta = 0.05 + 0.005 * k
        y_end = shen(period / 2, theta, tc)
        on = shen(np.maximum(ph, 1e-9), theta, tc)
        off = 1.0 + y_end - shen(np.maximum(ph - period / 2, 1e-9), theta, tc)
        y = np.where(ph < period / 2, on, off) + rng.normal(0, 0.002, N_POINTS)
        np.savetxt(path, np.column_stack([t, y]), fmt="%.8f")
    return paths


# ---- the mean chopper decay ----------------------------------------------------------------------
def mean_decay(x, y):
    """The program's mean falling formation edge (tl_pipeline.decay_xy, simple form)."""
    _, td, md = TP.decay_xy(x, y)
    return td, md


# ---- the smart search ----------------------------------------------------------------------------
def coarse(x, y, nb=48):
    n = len(x)
    if n <= nb:
        return x, y
    e = (np.arange(nb + 1) * n / nb).astype(int)
    xc = np.array([x[e[k]:e[k + 1]].mean() for k in range(nb) if e[k + 1] > e[k]])
    yc = np.array([y[e[k]:e[k + 1]].mean() for k in range(nb) if e[k + 1] > e[k]])
    return xc, yc


def n_peaks(v, prom):
    return len(find_peaks(v, prominence=prom)[0])


def corr(a, b):
    if np.std(a) == 0 or np.std(b) == 0:
        return float("nan")
    return float(np.corrcoef(a, b)[0, 1])


def signature(x, y):
    span_y = (y.max() - y.min()) or 1.0
    span_x = (x[-1] - x[0]) or 1.0
    xc, yc = coarse(x, y)
    m = len(xc)
    dyc = np.gradient(yc, xc)
    dif = np.diff(yc)
    s = {"mono_inc": np.sum(dif > 0) >= 0.8 * (m - 1), "mono_dec": np.sum(dif < 0) >= 0.8 * (m - 1)}
    s["monotonic"] = s["mono_inc"] or s["mono_dec"]
    pk = find_peaks(yc, prominence=0.06 * span_y)[0]
    s["n_peaks"], s["n_troughs"] = len(pk), n_peaks(-yc, 0.06 * span_y)
    s["single_peak"], s["multi_peak"] = s["n_peaks"] == 1, s["n_peaks"] >= 2
    s["oscillatory"] = s["n_peaks"] + s["n_troughs"] >= 4
    a, b = np.polyfit(xc, yc, 1)
    ss_tot = np.sum((yc - yc.mean()) ** 2)
    lin_r2 = 1 - np.sum((yc - (a * xc + b)) ** 2) / ss_tot if ss_tot > 0 else 1.0
    if lin_r2 > 0.985:
        infl = 0
    else:
        q = max(0.15 * (dyc.max() - dyc.min()), 0.1 * span_y / span_x)
        infl = n_peaks(dyc, q) + n_peaks(-dyc, q)
    c = corr(xc, np.log(np.maximum(yc, 1e-30))) if np.all(yc > 0) else float("nan")
    s["exp_like"] = bool(abs(c) > 0.93) if not math.isnan(c) else False
    s["symmetric"] = s["heavy_tail"] = False
    if s["n_peaks"] == 1:
        k = pk[0]
        left, right = yc[:k], yc[k + 1:][::-1]
        ln = min(len(left), len(right))
        if ln >= 3:
            r = corr(left[-ln:], right[:ln])
            s["symmetric"] = not math.isnan(r) and r > 0.9
        above = np.nonzero(yc >= yc[k] / 2)[0]
        if len(above) >= 2:
            s["heavy_tail"] = (xc[above[-1]] - xc[above[0]]) / span_x > 0.4
    x_positive = np.all(x > 0) or (x[0] == 0 and np.all(x[1:] > 0))
    s["all_positive"] = bool(x_positive and np.all(y > -0.02 * span_y))
    s["sigmoid_like"] = (s["monotonic"] and 1 <= infl <= 2 and not s["oscillatory"]
                         and not s["exp_like"])
    s["tl_like"] = (s["all_positive"] and s["monotonic"] and len(x) > 10 and infl <= 2
                    and not s["oscillatory"])
    return s


def priority(s):
    order = []
    if s["tl_like"]:
        order += ["Lente Térmica (Shen)", "Lente Térmica + Offset", "Exp. Decaimento",
                  "Exp. Crescimento"]
    if s["oscillatory"]:
        order += ["Senoidal", "Oscilação Amortecida"]
    if s["single_peak"] and s["symmetric"] and not s["heavy_tail"]:
        order += ["Gaussiano", "Pseudo-Voigt", "Lorentziano"]
    elif s["single_peak"] and s["heavy_tail"]:
        order += ["Lorentziano", "Pseudo-Voigt", "Fano", "Gaussiano"]
    elif s["single_peak"]:
        order += ["Gaussiano", "Lorentziano", "Quadrático", "Fano"]
    if s["multi_peak"]:
        order += ["Duplo Gaussiano", "Duplo Lorentziano"]
    if s["exp_like"]:
        order += ["Exp. Decaimento", "Exp. Esticada (KWW)", "Duplo Exponencial"]
    if s["sigmoid_like"]:
        order += ["Sigmoide", "Tangente Hiperbólica", "Função Erro (Erf)"]
    if s["monotonic"] and not s["exp_like"] and not s["tl_like"]:
        order += ["Linear", "Lei de Potência", "Cúbico"]
    if s["all_positive"] and s["monotonic"]:
        order += ["Hill (Cooperatividade)", "Hipérbole (Michaelis)", "Log-Normal"]
    out = []
    for name in order + MODELS:
        if name not in out:
            out.append(name)
    return out


def tl_jac(offset):
    """The exact Jacobian of the simple Shen form (and its offset), as the program's fit has it."""
    def jac(t, ip, th, tc, *c):
        w = 2.0 / np.where(np.abs(t) < 1e-30, 1e-30, t)
        inv = 1.0 / (1.0 + tc * w)
        u = 1.0 - th * inv
        cols = [u * u, -2.0 * ip * u * inv, 2.0 * ip * u * th * inv * inv * w]
        if offset:
            cols.append(np.ones_like(t))
        return np.column_stack(cols)
    return jac


def robust(name, x, y):
    offset = name == "Lente Térmica + Offset"
    f = FUNCS[name]
    jac = tl_jac(offset)
    i0 = y[0] if y[0] != 0 else np.max(np.abs(y))
    r = y[-1] / i0 if abs(i0) > 1e-30 else 0.5
    th0 = 1.0 - np.sqrt(max(r, 1e-6))
    span = x[-1] - x[0]
    lb, ub = [0.0, -20.0, 1e-12], [np.inf, 20.0, 5 * span]
    if offset:
        lb, ub = lb + [-np.inf], ub + [np.inf]
    best, best_p = -np.inf, None
    for fi in (1.0, 1.3, 0.6):
        for ft in (0.2, 1.0, 1.8, -0.5, -1.0):
            for fc in (0.05, 0.3, 1.0, 3.0, 0.01):
                p0 = [abs(i0) * fi, th0 * ft, span / 4 * fc] + ([y.min()] if offset else [])
                if not all(lo <= p <= hi for p, lo, hi in zip(p0, lb, ub)):
                    continue
                try:
                    popt, _ = curve_fit(f, x, y, p0=p0, bounds=(lb, ub), maxfev=20000, jac=jac)
                except Exception:  # noqa: BLE001 - a failing start is skipped
                    continue
                s2 = M.r2(y, f(x, *popt))
                if s2 > best:
                    best, best_p = s2, popt
                if best > 0.9985:
                    return best_p, best
    if best_p is None:
        raise RuntimeError("every start failed")
    return best_p, best


def smart_fit(x, y):
    best, best_name, best_p = -np.inf, None, None
    for name in priority(signature(x, y)):
        p0 = M.p0_for(name, x, y)  # computed for every name, as the engine does
        try:
            if name in TL:
                p, s2 = robust(name, x, y)
            else:
                p, _ = curve_fit(FUNCS[name], x, y, p0=p0, maxfev=30000)
                s2 = M.r2(y, FUNCS[name](x, *p))
        except Exception:  # noqa: BLE001 - a failing model is skipped
            continue
        if s2 > best:
            best, best_name, best_p = s2, name, p
        if best > 0.998:
            break
    return best_name, best_p, best


# ---- the figure ----------------------------------------------------------------------------------
PALETTE = ["#f1c40f", "#e91e63", "#1abc9c", "#2ecc71", "#7f8c8d", "#3498db", "#9b59b6", "#e67e22",
           "#16a085", "#2980b9"]


def fmt_cell(v):
    a = abs(v)
    return f"{v:.3e}" if v != 0 and (a < 1e-3 or a >= 1e4) else f"{v:.4f}"


def fit_all(data):
    """The mean decay and the smart fit of every sample: (label, t, mean, model, params, R²)."""
    results = []
    for label, x, y in data:
        xd, yd = mean_decay(x, y)
        name, p, s2 = smart_fit(xd, yd)
        results.append((label, xd, yd, name, p, s2))
    return results


def run(fig, data):
    results = fit_all(data)
    fig.clf()
    ax, tax = fig.subplots(2, 1, gridspec_kw={"height_ratios": [2.2, 1], "hspace": 0.35})
    ref = next(r for r in results if r[3] is not None)
    keys = ["p%d" % i for i in range(len(ref[4]))]
    rows = []
    for i, (label, xd, yd, name, p, s2) in enumerate(results):
        c = PALETTE[i % 10]
        ax.plot(xd, yd, "-", lw=2.6, color=c, alpha=0.9, zorder=3, label=label)
        if name is not None:
            xs = np.linspace(xd[0], xd[-1], 1500)
            ax.plot(xs, FUNCS[name](xs, *p), "-", lw=1.7, color="#e74c3c", zorder=6)
        cells = [label] + [fmt_cell(p[k]) if name == ref[3] and k < len(p) else "—"
                           for k in range(len(keys))] + [f"{s2:.4f}"]
        rows.append(cells)
    ax.plot([], [], "-", color="#e74c3c", lw=1.7, label="Ajuste teórico")
    ax.legend(fontsize=9, framealpha=0.9)
    ax.set_title("Lente Térmica — Média das quedas + Ajuste Shen", fontsize=12, pad=8)
    tax.axis("off")
    tax.set_title("Parâmetros de Ajuste por Amostra", fontsize=14, fontweight="bold",
                  color="#1a2a3a", pad=12)
    table = tax.table(cellText=rows, colLabels=["Amostra"] + keys + ["R²"], cellLoc="center",
                      loc="center")
    table.auto_set_font_size(False)
    table.set_fontsize(11)
    table.scale(1, 1.6)
    for (r, c), cell in table.get_celld().items():
        cell.set_edgecolor("#c9d6e0")
        if r == 0:
            cell.set_facecolor("#1a2a3a")
            cell.set_text_props(color="white", fontweight="bold")
        else:
            cell.set_facecolor("#ffffff" if r % 2 == 1 else "#eef3f7")
            if c == 0:
                cell.set_text_props(fontweight="bold")
    table.auto_set_column_width(list(range(len(keys) + 2)))
    fig.canvas.draw()
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--runs", type=int, default=3)
    args = ap.parse_args()
    paths = write_files()
    data = []
    for path in paths:
        d = np.loadtxt(path)
        order = np.argsort(d[:, 0], kind="stable")
        data.append((os.path.splitext(os.path.basename(path))[0], d[order, 0], d[order, 1]))

    warnings.filterwarnings("ignore")
    fig = plt.figure(figsize=(10, 7), dpi=100)
    peer = C.time_runs(lambda: run(fig, data), runs=args.runs)
    winners = {}
    for r in peer.result:
        winners[r[3]] = winners.get(r[3], 0) + 1
    env = {"VX_BENCH_BATCH_DIR": os.path.dirname(paths[0])}
    all_t, one_t = C.run_ours_both(args.build, "bench_batch", env=env,
                                   extra=["--benchmark_min_time=0.1"])
    key = "BM_BatchFitTable_50x5000_cycles_smart"
    ours = all_t.get(key)
    check = ""
    if ours:
        r = ours.result
        check = C.same("samples fitted", [r["samples"], r["fitted"]],
                       [len(data), len(peer.result)], rtol=0)
        check += f"; winners scipy {winners}, ours Shen {int(r['shen_wins'])}"
    table = C.Table("batch of 50 thermal-lens recordings, cycles + smart fit + table (bench_batch)",
                    "scipy")
    table.add("Ajustar Lote + Tabela, 50 x 5,000 (goal 20x)", peer, ours, one_t.get(key), check)
    # The same fits without the window: where the time of the row above goes on each side.
    fits = C.time_runs(lambda: fit_all(data), runs=args.runs)
    ekey = "BM_BatchFitEngine_50x5000_cycles_smart"
    eng = all_t.get(ekey)
    echeck = ""
    if eng:
        shen = sum(r[3] == TL[0] for r in fits.result)
        echeck = C.same("Shen wins", eng.result["shen_wins"], shen, rtol=0)
    table.add("  of which cycles + smart fit (no figure)", fits, eng, one_t.get(ekey), echeck)
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
