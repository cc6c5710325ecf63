#!/usr/bin/python3
"""Peer of bench/bench_reader.cpp: reads the same 1,000,000-row, two-column tab-separated file
with numpy.loadtxt and pandas.read_csv, runs our benchmark, and prints both sides, the ratio to
the faster peer, and our peak resident memory against the bound
file size + 2 x rows x columns x 8 bytes.

Run: /usr/bin/python3 bench/peers/reader.py --build BUILD_DIR
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
import pandas as pd

ROWS = 1_000_000
PATH = os.environ.get("VX_READER_FILE", "/tmp/vx_bench_reader_1M.tsv")


def ensure_file():
    if os.path.exists(PATH):
        return
    rng = np.random.default_rng(12345)
    t = np.arange(ROWS) * 1e-5
    y = 0.5 + 0.4 * np.exp(-t) + rng.uniform(0, 1e-3, ROWS)
    tmp = PATH + ".part"
    np.savetxt(tmp, np.column_stack([t, y]), fmt="%.5f\t%.12f")
    os.replace(tmp, PATH)


def best_of(fn, n=3):
    best = float("inf")
    for _ in range(n):
        t0 = time.perf_counter()
        out = fn()
        best = min(best, time.perf_counter() - t0)
    return best, out


def run_text(cmd):
    out = subprocess.run(cmd, capture_output=True, text=True, check=True,
                         env=dict(os.environ, VX_READER_FILE=PATH)).stdout
    return out.split()


PANDAS_FIRST_READ = """
import sys, time
import pandas as pd
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1], sep="\\t", header=None)
print((time.perf_counter() - t0) * 1e3, d.shape[0], d.shape[1], float(d.iloc[-1, 1]))
"""


def first_reads(binary, path, runs=3):
    """The first read of `path` in a fresh process, as a user meets it: ours and pandas, each
    in its own new process (pandas' import not counted), medians of `runs`."""
    ours, peer = [], []
    for _ in range(runs):
        ms, rows, cols = run_text([binary, "--first-read", path])
        ours.append(float(ms))
        out = subprocess.run([sys.executable, "-c", PANDAS_FIRST_READ, path], capture_output=True,
                             text=True, check=True).stdout.split()
        peer.append(float(out[0]))
        assert (int(rows), int(cols)) == (int(out[1]), int(out[2])), "tables differ"
    return sorted(ours)[runs // 2], sorted(peer)[runs // 2], min(ours), min(peer)


def write_rows(path, rows):
    rng = np.random.default_rng(12345)
    t = np.arange(rows) * 1e-5
    y = 0.5 + 0.4 * np.exp(-t) + rng.uniform(0, 1e-3, rows)
    np.savetxt(path + ".part", np.column_stack([t, y]), fmt="%.5f\t%.12f")
    os.replace(path + ".part", path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--scaling", action="store_true",
                    help="also time a first read of 10,000,000 rows (writes a 239 MB file)")
    args = ap.parse_args()
    binary = os.path.join(args.build, "bench_reader")
    if not os.access(binary, os.X_OK):
        sys.exit(f"reader.py: {binary} not found (build the benchmarks first)")
    ensure_file()
    size = os.path.getsize(PATH)
    mb = size / 1e6
    print(f"file: {PATH}, {mb:.1f} MB, {ROWS} rows x 2 columns")

    t_np, a = best_of(lambda: np.loadtxt(PATH, delimiter="\t"))
    t_pd, d = best_of(lambda: pd.read_csv(PATH, sep="\t", header=None))
    assert a.shape == (ROWS, 2) and d.shape == (ROWS, 2)
    print(f"numpy.loadtxt    {t_np * 1e3:9.1f} ms  {mb / t_np:8.1f} MB/s")
    print(f"pandas.read_csv  {t_pd * 1e3:9.1f} ms  {mb / t_pd:8.1f} MB/s")

    res = subprocess.run([binary, "--benchmark_format=json", "--benchmark_min_time=1",
                          "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True,
                         env=dict(os.environ, VX_READER_FILE=PATH))
    runs = json.loads(res.stdout)["benchmarks"]
    ours = next(r for r in runs if r.get("aggregate_name") == "median")
    t_ours = ours["real_time"] / 1e3  # ms -> s
    print(f"vornelux reader  {t_ours * 1e3:9.1f} ms  {mb / t_ours:8.1f} MB/s  (median of 3)")
    faster = min(t_np, t_pd)
    ratio = faster / t_ours
    print(f"ratio (faster peer / ours): {ratio:.1f}x  (goal: at least 4x) "
          f"{'OK' if ratio >= 4 else 'BELOW GOAL'}")

    rows, cols, rss_kb = run_text([binary, "--once", PATH])
    idle_kb = int(run_text([binary, "--idle"])[0])
    rss = int(rss_kb) * 1024
    bound = size + 2 * int(rows) * int(cols) * 8
    print(f"peak RSS of one read ({rows} x {cols}): {rss / 2**20:.1f} MiB, "
          f"{(rss - idle_kb * 1024) / 2**20:.1f} MiB above the idle program "
          f"({idle_kb / 1024:.1f} MiB); bound (file + 2 x table) {bound / 2**20:.1f} MiB -> "
          f"{'OK' if rss < bound else 'OVER'}")

    ours, peer, ours_min, peer_min = first_reads(binary, PATH)
    print(f"first read, fresh process: ours {ours:.1f} ms (min {ours_min:.1f}), pandas "
          f"{peer:.1f} ms (min {peer_min:.1f}); ratio {peer / ours:.1f}x (goal: at least 4x)")
    if args.scaling:
        with tempfile.TemporaryDirectory() as tmp:
            big = os.path.join(tmp, "rows_1e7.tsv")
            write_rows(big, 10 * ROWS)
            big_ours, big_peer, _, _ = first_reads(binary, big)
            print(f"first read of 1e7 rows: ours {big_ours:.1f} ms ({big_ours / ours:.1f}x the "
                  f"1e6 read), pandas {big_peer:.1f} ms; ratio {big_peer / big_ours:.1f}x")


if __name__ == "__main__":
    main()
