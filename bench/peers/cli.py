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
generator's truth; the script says so and exits 1 if not. Our rows on one thread must be the
same text as on all.

All cores: ours with its default --jobs, the peer with a multiprocessing pool of one process per
core (forked from this interpreter, which has imported and warmed everything the workers call).
Each side's time starts from nothing running and ends with every row in hand: ours is the
program's whole process (start, threads, files, the written rows), the peer's the start of its
pool, the map and the pool's end; the time our rows take to be parsed here is counted on neither
side, and neither is the interpreter's own start and imports (the peer's map over a pool started
beforehand is printed beside the table, for a session that keeps its pool). One core: ours with --jobs 1 and
VX_THREADS=1 over all files (its process start counted once, as on all cores), the peer in
this one process over a tenth of the files, scaled.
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
    """Our rows as the program writes them (JSON lines); one_thread: --jobs 1 with our pool at
    one worker."""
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
    return res.stdout


def rows(text):
    return [json.loads(line) for line in text.splitlines()]


def peer_map(pool, procs, fn, paths):
    """The files over the pool in chunks of a few files each (small enough for the pool to
    balance the cores)."""
    return pool.map(fn, paths, chunksize=max(1, len(paths) // (procs * 8)))


def peer_pool(procs, fn, paths):
    """The peer on every core: a pool of one process per core started, mapped over the files and
    ended."""
    with mp.get_context("fork").Pool(procs) as pool:
        out = peer_map(pool, procs, fn, paths)
        pool.close()
        pool.join()
    return out


def same_text(label, a, b):
    """Whether two outputs are the same text; a difference is recorded with the first line that
    differs."""
    if a == b:
        return "identical rows"
    la, lb = a.splitlines(), b.splitlines()
    n = next((k for k, (x, y) in enumerate(zip(la, lb)) if x != y), min(len(la), len(lb)))
    return C.same(label, f"line {n + 1} differs ({len(la)} and {len(lb)} lines)", "same text")


def scaled(t, factor):
    return C.Timing([v * factor for v in t.times], t.result)


def truth_error(label, got, truth):
    """Mean and largest relative error of one side against the generator's values."""
    e = np.asarray(got, dtype=float) / np.asarray(truth, dtype=float) - 1
    return f"{label} {100 * e.mean():+.2f} % (max {100 * np.abs(e).max():.2f} %)"


def workload(table, warm, procs, build, name, fn, paths, args, runs, value_of):
    """Times the peer (a pool of every core; one process on a tenth of the files) and ours (all
    threads; one thread on all files); returns our and the peer's values of all files. `warm`, a
    pool started beforehand, times the peer without its start too (printed beside the table)."""
    sub = paths[:max(1, len(paths) // 10)]
    factor = len(paths) / len(sub)
    fn(paths[0])  # the peer's lazy imports and first-call costs, before the pool forks
    warm.map(fn, paths[:procs], chunksize=1)
    peer, mine, peer_one, mine_one, peer_warm = C.time_interleaved([
        lambda: peer_pool(procs, fn, paths),
        lambda: ours(build, args(paths)),
        lambda: [fn(p) for p in sub],
        lambda: ours(build, args(paths), one_thread=True),
        lambda: peer_map(warm, procs, fn, paths)], runs=runs)
    got = np.array([value_of(r) for r in rows(mine.result)])
    theirs = np.array(peer.result)
    table.add(name, peer, mine, mine_one, "", scaled(peer_one, factor))
    print(f"{name}: ours {len(paths) / mine.median:.0f} files/s on all cores, "
          f"{len(paths) / mine_one.median:.0f} on one ({mine_one.median / mine.median:.1f}x); "
          f"scipy {len(paths) / peer.median:.0f} and {len(sub) / peer_one.median:.0f} "
          f"({peer_one.median * factor / peer.median:.1f}x)")
    print(f"  (scipy with its pool already running: median {peer_warm.median * 1e3:.0f} ms, "
          f"{peer_warm.median / mine.median:.1f}x ours)")
    same_one = same_text(f"{name}: one thread and all", mine_one.result, mine.result)
    return got, theirs, same_one


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--files", type=int, default=1000)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    procs = os.cpu_count() or 1
    table = C.Table(f"vornelux-cli over {a.files} files ({procs} cores), ms per run "
                    "(the peer's one process: a tenth of the files, scaled)", "scipy")
    checks = []
    warm = mp.get_context("fork").Pool(procs)
    paths, truth = raman_files(a.files)
    got, theirs, same_one = workload(
        table, warm, procs, a.build, "raman, 3 Lorentzians + line", peer_raman, paths,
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
        table, warm, procs, a.build, "tl-average --intra, complete Shen", peer_tl, paths,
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
    warm.close()
    warm.join()
    table.print()
    for c in checks:
        print(c)
    C.finish()


if __name__ == "__main__":
    main()
