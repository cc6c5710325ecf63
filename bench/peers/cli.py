#!/usr/bin/python3
"""Peer of vornelux-cli over whole folders: files per second on every core, beside the same loop
written with numpy and scipy and spread over the cores with multiprocessing.

    /usr/bin/python3 bench/peers/cli.py --build BUILD_DIR [--files 1000]

Two workloads, each on generated files written once into the run's temporary folder:
- thermal lens: recordings of 8 chopper cycles of 50 ms sampled every 0.1 ms (4,000 samples),
  a Shen transient with geometry m = 10, V = 1.73; `tl-average --intra` with the complete Shen
  fit. The peer takes the program's steps with the step functions of tl_pipeline.py (pandas
  read, period by self-similarity refined by folding, cycles on the sampling step, switching
  instant by the edge, the knee and the onset fit, the decay on its graded grid, the multi-start
  grid of bounded curve_fit runs of the complete Shen form until R² > 0.9985).
- Raman: spectra of 1,200 points with three Lorentzian bands on a sloped background;
  `raman --peaks 3 --background poli1`. The peer reads the file (pandas), seeds the bands by
  prominence on a Savitzky–Golay copy (scipy.signal.find_peaks and peak_widths) and fits three
  Lorentzians and a straight line with least_squares (trust-region reflective, analytic
  Jacobian, bounds).
Both sides must find the same bands and the same θ and tc, and both are held against the
generator's truth; the script says so and exits 1 if not. All cores: ours with its default
--jobs, the peer with a multiprocessing pool of one process per core; one core: ours with
--jobs 1 and VX_THREADS=1, the peer in one process, on a tenth of the files.
"""
import argparse
import json
import multiprocessing as mp
import os
import subprocess
import sys

import warnings

# One BLAS thread per process: the pool gives every core a process of its own, and a BLAS pool
# of every core inside each of them would only make them fight (set before numpy is loaded).
for _v in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[_v] = "1"

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from scipy.optimize import least_squares  # noqa: E402
from scipy.signal import find_peaks, peak_widths, savgol_filter  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import common as C  # noqa: E402
import tl_pipeline as TP  # noqa: E402

M_GEO, V_GEO = 10.0, 1.73
PERIOD, DT, CYCLES = 0.05, 1e-4, 8


def shen_full(t, I0, theta, tc, m=M_GEO, M=M_GEO, V=V_GEO):
    a = (1 + 2 * M) ** 2 + V * V
    b = 1 + 2 * m + V * V
    t = np.maximum(t, 1e-12)
    u = 1 - theta / 2 * np.arctan(2 * m * V / (a * tc / (2 * t) + b))
    return I0 * u * u


# ---- generated files -------------------------------------------------------------------------
def tl_files(n):
    d = os.path.join(C.tmpdir(), "cli_tl")
    os.makedirs(d, exist_ok=True)
    rng = np.random.default_rng(20261221)
    t = np.arange(int(CYCLES * PERIOD / DT)) * DT
    paths, truth = [], []
    for k in range(n):
        theta, tc = 0.05 + 0.1 * (k % 7) / 7, 1.5e-3 + 1e-3 * (k % 5) / 5
        path = os.path.join(d, f"tl_{k:04d}.txt")
        paths.append(path)
        truth.append((theta, tc))
        if os.path.exists(path):
            continue
        ph = np.fmod(t, PERIOD)
        on = shen_full(ph, 1.0, theta, tc)
        end = shen_full(PERIOD / 2, 1.0, theta, tc)
        off = 1 + end - shen_full(ph - PERIOD / 2, 1.0, theta, tc)
        y = np.where(ph < PERIOD / 2, on, off) + rng.normal(0, 0.001, t.size)
        np.savetxt(path, np.column_stack([t, y]), fmt="%.7g", delimiter="\t")
    return paths, truth


def lor(x, A, x0, g):
    return A * g * g / ((x - x0) ** 2 + g * g)


def raman_files(n):
    d = os.path.join(C.tmpdir(), "cli_raman")
    os.makedirs(d, exist_ok=True)
    rng = np.random.default_rng(1221)
    x = np.linspace(200, 1400, 1200)
    paths, truth = [], []
    for k in range(n):
        c = np.array([420.0, 760.0, 1010.0]) + 5 * np.sin(k + np.arange(3))
        path = os.path.join(d, f"sp_{k:04d}.txt")
        paths.append(path)
        truth.append(c)
        if os.path.exists(path):
            continue
        y = 80 + 0.04 * x + lor(x, 900, c[0], 7) + lor(x, 500, c[1], 11) + lor(x, 700, c[2], 5)
        y += rng.normal(0, 4, x.size)
        np.savetxt(path, np.column_stack([x, y]), fmt="%.6g", delimiter="\t")
    return paths, truth


# ---- the peer's loops ----------------------------------------------------------------------------
def read(path):
    d = pd.read_csv(path, sep="\t", header=None, dtype=np.float64, engine="c").to_numpy()
    return d[:, 0].copy(), d[:, 1].copy()


def peer_tl(path):
    warnings.simplefilter("ignore")
    _, p = TP.pipeline(path, (M_GEO, M_GEO, V_GEO))
    return float(p[1]), float(p[2])


def peer_raman(path):
    x, y = read(path)
    ys = savgol_filter(y, 11, 3)
    base = np.polyval(np.polyfit(x, ys, 1), x)
    peaks, props = find_peaks(ys - base, prominence=0)
    keep = np.sort(peaks[np.argsort(props["prominences"])[-3:]])
    widths = peak_widths(ys - base, keep, rel_height=0.5)[0] * (x[1] - x[0])
    p0 = []
    for i, w in zip(keep, widths):
        p0 += [max(ys[i] - base[i], 1e-6), x[i], max(w / 2, x[1] - x[0])]
    p0 += [float(np.mean(y)), 0.0]
    xm = 0.5 * (x[0] + x[-1])
    lo = [0, x[0], 1e-6] * 3 + [-np.inf, -np.inf]
    hi = [np.inf, x[-1], x[-1] - x[0]] * 3 + [np.inf, np.inf]

    def model(p):
        out = p[9] + p[10] * (x - xm)
        for j in range(3):
            out = out + lor(x, *p[3 * j:3 * j + 3])
        return out

    def jac(p):
        J = np.empty((x.size, 11))
        for j in range(3):
            A, x0, g = p[3 * j:3 * j + 3]
            den = (x - x0) ** 2 + g * g
            J[:, 3 * j] = g * g / den
            J[:, 3 * j + 1] = A * g * g * 2 * (x - x0) / den ** 2
            J[:, 3 * j + 2] = A * (2 * g * den - g * g * 2 * g) / den ** 2
        J[:, 9] = 1
        J[:, 10] = x - xm
        return J

    r = least_squares(lambda p: model(p) - y, p0, jac=jac, bounds=(lo, hi), method="trf")
    return sorted(float(r.x[3 * j + 1]) for j in range(3))


def ours(build, args, one_thread=False):
    """Our rows (JSON lines); one_thread: --jobs 1 with our pool at one worker."""
    cmd = [os.path.join(build, "vornelux-cli")] + args + ["--json"]
    env = dict(os.environ)
    env.pop("VX_THREADS", None)
    if one_thread:
        cmd += ["--jobs", "1"]
        env["VX_THREADS"] = "1"
    res = subprocess.run(cmd, capture_output=True, text=True, env=env)
    if res.returncode != 0:
        sys.stderr.write(res.stderr[-2000:])
        raise SystemExit(f"vornelux-cli failed ({res.returncode})")
    return [json.loads(line) for line in res.stdout.splitlines()]


def scaled(t, factor):
    return C.Timing([v * factor for v in t.times], t.result)


def truth_error(label, got, truth):
    """Mean and largest relative error of one side against the generator's values."""
    e = np.asarray(got, dtype=float) / np.asarray(truth, dtype=float) - 1
    return f"{label} {100 * e.mean():+.2f} % (max {100 * np.abs(e).max():.2f} %)"


def workload(table, pool, procs, build, name, fn, paths, args, runs, value_of):
    """Times the peer (pool of every core; one process on a tenth of the files) and ours (all
    threads; one thread on the same tenth); returns our and the peer's values of all files."""
    sub = paths[:max(1, len(paths) // 10)]
    factor = len(paths) / len(sub)
    chunk = max(1, len(paths) // (procs * 8))
    peer, mine, peer_one, mine_one = C.time_interleaved([
        lambda: pool.map(fn, paths, chunksize=chunk),
        lambda: ours(build, args(paths)),
        lambda: [fn(p) for p in sub],
        lambda: ours(build, args(sub), one_thread=True)], runs=runs)
    got = np.array([value_of(r) for r in mine.result])
    got_one = np.array([value_of(r) for r in mine_one.result])
    theirs = np.array(peer.result)
    table.add(name, peer, mine, scaled(mine_one, factor), "", scaled(peer_one, factor))
    print(f"{name}: ours {len(paths) / mine.median:.0f} files/s on all cores, "
          f"{len(sub) / mine_one.median:.0f} on one; scipy {len(paths) / peer.median:.0f} and "
          f"{len(sub) / peer_one.median:.0f}")
    same_one = C.same(f"{name}: one thread and all", got_one, got[:len(sub)], rtol=1e-12)
    return got, theirs, same_one


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--files", type=int, default=1000)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    procs = os.cpu_count() or 1
    table = C.Table(f"vornelux-cli over {a.files} files ({procs} cores), ms per run "
                    "(1 thread: a tenth of the files, scaled)", "scipy")
    checks = []
    with mp.Pool(procs) as pool:
        paths, truth = raman_files(a.files)
        got, theirs, same_one = workload(
            table, pool, procs, a.build, "raman, 3 Lorentzians + line", peer_raman, paths,
            lambda ps: ["raman"] + ps + ["--peaks", "3", "--background", "poli1"], a.runs,
            lambda r: sorted(r[f"centro{j}"] for j in (1, 2, 3)))
        truth = np.array(truth)
        checks.append("raman: " + C.same("Raman band centres", got, theirs, atol=0.3) +
                      "; " + same_one + "; truth: ours " +
                      C.same("Raman centres, ours and truth", got, truth, atol=0.5) +
                      ", scipy " + C.same("Raman centres, scipy and truth", theirs, truth,
                                          atol=0.5))

        paths, truth = tl_files(a.files)
        got, theirs, same_one = workload(
            table, pool, procs, a.build, "tl-average --intra, complete Shen", peer_tl, paths,
            lambda ps: ["tl-average", "--intra"] + ps + [
                "--model", "Lente Térmica (Shen Completo)", "--m", str(M_GEO), "--V",
                str(V_GEO)], a.runs, lambda r: [r["θ"], r["tc"]])
        truth = np.array(truth)
        checks.append("thermal lens: θ, tc " +
                      C.same("thermal-lens θ, tc", got, theirs, rtol=0.01) + "; " + same_one)
        # Gross faults (a wrong period, edge or cycle count) miss the truth by far more than the
        # pipeline's own bias, which is printed.
        for side, v in (("ours", got), ("scipy", theirs)):
            C.same(f"thermal lens, {side} and truth", v, truth, rtol=0.2)
            checks.append(f"  {side} against truth: " + truth_error("θ", v[:, 0], truth[:, 0]) +
                          ", " + truth_error("tc", v[:, 1], truth[:, 1]))
    table.print()
    for c in checks:
        print(c)
    C.finish()


if __name__ == "__main__":
    main()
