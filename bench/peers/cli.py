#!/usr/bin/python3
"""Peer of vornelux-cli over whole folders: files per second on every core, beside the same loop
written with numpy and scipy and spread over the cores with multiprocessing.

    /usr/bin/python3 bench/peers/cli.py --build BUILD_DIR [--files 1000]

Two workloads, each on generated files written once into the run's temporary folder:
- thermal lens: recordings of 8 chopper cycles of 50 ms sampled every 0.1 ms (4,000 samples),
  a Shen transient with geometry m = 10, V = 1.73; `tl-average --intra` with the complete Shen
  fit. The peer reads the file, finds the period from the FFT autocorrelation (unbiased; the
  first peak within 80 % of the highest, refined by a parabola), folds the cycles at the fractional period onto the recording's own
  step, fits the switching instant with the transient (rough start from the steepest fall) in the
  complete Shen form, with curve_fit and its analytic Jacobian.
- Raman: spectra of 1,200 points with three Lorentzian bands on a sloped background;
  `raman --peaks 3 --background poli1`. The peer reads the file, seeds the bands by prominence on a
  Savitzky–Golay copy (scipy.signal.find_peaks and peak_widths) and fits three Lorentzians and a
  straight line with least_squares (trust-region reflective, analytic Jacobian, bounds).
Both sides must find the same bands and the same θ and tc; the script says so and exits 1 if not.
"""
import argparse
import json
import multiprocessing as mp
import os
import subprocess
import sys
import time

import numpy as np
from scipy.optimize import curve_fit, least_squares
from scipy.signal import find_peaks, peak_widths, savgol_filter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import common as C  # noqa: E402

M_GEO, V_GEO = 10.0, 1.73
PERIOD, DT, CYCLES = 0.05, 1e-4, 8


def shen_full(t, I0, theta, tc, m=M_GEO, M=M_GEO, V=V_GEO):
    a = (1 + 2 * M) ** 2 + V * V
    b = 1 + 2 * m + V * V
    t = np.maximum(t, 1e-12)
    u = 1 - theta / 2 * np.arctan(2 * m * V / (a * tc / (2 * t) + b))
    return I0 * u * u


def shen_jac(t, I0, theta, tc, m=M_GEO, M=M_GEO, V=V_GEO):
    a = (1 + 2 * M) ** 2 + V * V
    b = 1 + 2 * m + V * V
    t = np.maximum(t, 1e-12)
    q = a * tc / (2 * t) + b
    z = 2 * m * V / q
    at = np.arctan(z)
    u = 1 - theta / 2 * at
    dz_dtc = -2 * m * V / q ** 2 * a / (2 * t)
    return np.column_stack([u * u, I0 * 2 * u * (-at / 2),
                            I0 * 2 * u * (-theta / 2) / (1 + z * z) * dz_dtc])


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
def peer_tl(path):
    data = np.loadtxt(path)
    t, y = data[:, 0], data[:, 1]
    dt = t[1] - t[0]
    d = y - y.mean()
    n = d.size
    f = np.fft.rfft(d, 2 * n)
    ac = np.fft.irfft(f * np.conj(f))[:n] / (n - np.arange(n))  # unbiased: no pull to short lags
    lo = int(np.argmax(ac < 0))  # past the central lobe
    # the first peak that nearly reaches the highest: the fundamental, not one of its multiples
    peaks, _ = find_peaks(ac[lo:n // 2])
    top = ac[lo + peaks].max()
    k = lo + int(peaks[np.argmax(ac[lo + peaks] >= 0.8 * top)])
    # parabola through the peak and its neighbours: the sub-sample period
    a0, a1, a2 = ac[k - 1], ac[k], ac[k + 1]
    period = (k + 0.5 * (a0 - a2) / (a0 - 2 * a1 + a2)) * dt
    cycles = int((t[-1] - t[0]) // period)
    grid = np.arange(int(period / dt)) * dt
    mean = np.mean([np.interp(t[0] + c * period + grid, t, y) for c in range(cycles)], axis=0)
    # the switching instant fitted with the transient: a rough one from the steepest fall,
    # then t0 a parameter of I(t) = I0 before it and the complete Shen form after it
    rough = int(np.argmin(np.diff(savgol_filter(mean, 7, 3))))
    lo_i = max(rough - 10, 0)
    hi_i = min(lo_i + int(0.5 * period / dt), mean.size)
    tt, yy = grid[lo_i:hi_i], mean[lo_i:hi_i]

    def model(t, I0, theta, tc, t0):
        return np.where(t > t0, shen_full(t - t0, I0, theta, tc), I0)

    def jac(t, I0, theta, tc, t0):
        s = np.maximum(t - t0, 1e-12)
        J = np.zeros((t.size, 4))
        on = t > t0
        J[:, 0] = 1.0
        J[on, :3] = shen_jac(s[on], I0, theta, tc)
        a = (1 + 2 * M_GEO) ** 2 + V_GEO ** 2
        b = 1 + 2 * M_GEO + V_GEO ** 2
        q = a * tc / (2 * s) + b
        z = 2 * M_GEO * V_GEO / q
        u = 1 - theta / 2 * np.arctan(z)
        dI_ds = I0 * 2 * u * (-theta / 2) / (1 + z * z) * (2 * M_GEO * V_GEO / q ** 2) * (
            a * tc / (2 * s * s))
        J[on, 3] = -dI_ds[on]
        return J

    p, _ = curve_fit(model, tt, yy, p0=[yy[0], 0.1, 2e-3, grid[rough]], jac=jac, maxfev=5000)
    return float(p[1]), float(p[2])


def peer_raman(path):
    data = np.loadtxt(path)
    x, y = data[:, 0], data[:, 1]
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


def pool_map(fn, paths, procs):
    with mp.Pool(procs) as pool:
        return pool.map(fn, paths, chunksize=max(1, len(paths) // (procs * 8)))


def ours(build, args, threads=None):
    cmd = [os.path.join(build, "vornelux-cli")] + args + ["--json"]
    if threads:
        cmd += ["--jobs", str(threads)]
    env = dict(os.environ)
    env.pop("VX_THREADS", None)
    if threads == 1:
        env["VX_THREADS"] = "1"
    res = subprocess.run(cmd, capture_output=True, text=True, env=env)
    if res.returncode != 0:
        sys.stderr.write(res.stderr[-2000:])
        raise SystemExit(f"vornelux-cli failed ({res.returncode})")
    return [json.loads(line) for line in res.stdout.splitlines()]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--files", type=int, default=1000)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    procs = os.cpu_count() or 1
    table = C.Table(f"vornelux-cli over {a.files} files ({procs} cores), ms per run", "scipy")

    paths, truth = raman_files(a.files)
    peer = C.time_runs(lambda: pool_map(peer_raman, paths, procs), runs=a.runs)
    mine = C.time_runs(lambda: ours(a.build, ["raman"] + paths + ["--peaks", "3",
                                              "--background", "poli1"]), runs=a.runs)
    one = C.time_runs(lambda: ours(a.build, ["raman"] + paths[:max(1, a.files // 10)] +
                                   ["--peaks", "3", "--background", "poli1"], threads=1), runs=1)
    got = [sorted(r[f"centro{j}"] for j in (1, 2, 3)) for r in mine.result]
    check = C.same("Raman band centres", np.array(got), np.array(peer.result), atol=0.3)
    table.add("raman, 3 Lorentzians + line", peer, mine, None, check)
    print(f"raman: ours {a.files / mine.median:.0f} files/s, scipy {a.files / peer.median:.0f} "
          f"files/s; ours on one thread {len(one.result) / one.median:.0f} files/s")

    if "--intra" in subprocess.run([os.path.join(a.build, "vornelux-cli"), "tl-average",
                                    "--help"], capture_output=True, text=True).stdout:
        paths, truth = tl_files(a.files)
        args = ["tl-average", "--intra"] + paths + [
            "--model", "Lente Térmica (Shen Completo)", "--m", str(M_GEO), "--V", str(V_GEO)]
        peer = C.time_runs(lambda: pool_map(peer_tl, paths, procs), runs=a.runs)
        mine = C.time_runs(lambda: ours(a.build, args), runs=a.runs)
        got = np.array([[r["θ"], r["tc"]] for r in mine.result])
        check = C.same("thermal-lens θ, tc", got, np.array(peer.result), rtol=0.03)
        table.add("tl-average --intra, complete Shen", peer, mine, None, check)
        print(f"thermal lens: ours {a.files / mine.median:.0f} files/s, scipy "
              f"{a.files / peer.median:.0f} files/s")
    table.print()
    C.finish()


if __name__ == "__main__":
    main()
