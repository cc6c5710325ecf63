#!/usr/bin/python3
"""Peer of bench/bench_reader.cpp: reads the same two-column tab-separated file with
pandas.read_csv (and numpy.loadtxt), beside our reader.

    /usr/bin/python3 bench/peers/reader.py --build BUILD_DIR [--scaling]

Two workloads, each over several runs (min and median), ours on all threads and on one
(VX_THREADS=1):
  - the first read in a fresh process, as a user meets it: `bench_reader --first-read FILE`
    against pandas.read_csv in a new Python process (its import not counted); goal: 4x pandas;
  - the warm read, repeated in one process (BM_read_data_file against read_csv and loadtxt).
Both sides must give the same table (rows, columns, mean absolute value and last value of the
second column). With --scaling, the first read of 10,000,000 rows too, which should cost about
ten times the 1,000,000-row read. Also prints our peak resident memory against the bound
file size + 2 x rows x columns x 8 bytes. Files go to the run's temporary folder.
"""
import argparse
import os
import subprocess
import sys

import numpy as np
import pandas as pd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402

ROWS = 1_000_000
RUNS = 5

PANDAS_FIRST_READ = """
import sys, time
import numpy as np
import pandas as pd
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1], sep="\\t", header=None)
ms = (time.perf_counter() - t0) * 1e3
last = d.iloc[:, -1].to_numpy()
print(ms, d.shape[0], d.shape[1], repr(float(np.abs(last).mean())), repr(float(last[-1])))
"""


def write_rows(path, rows):
    if os.path.exists(path):
        return
    rng = np.random.default_rng(12345)
    t = np.arange(rows) * 1e-5
    y = 0.5 + 0.4 * np.exp(-t) + rng.uniform(0, 1e-3, rows)
    np.savetxt(path + ".part", np.column_stack([t, y]), fmt="%.5f\t%.12f")
    os.replace(path + ".part", path)


def _fields(out):
    ms, rows, cols, mean_abs, last = out.split()
    return float(ms) * 1e-3, (int(rows), int(cols), float(mean_abs), float(last))


def first_reads(binary, path):
    """Timings of the first read of `path` in fresh processes: ours on all threads, ours on one,
    pandas; the runs of the three alternate, so that they meet the same load."""
    times = {"all": [], "one": [], "peer": []}
    results = {}
    for _ in range(RUNS):
        for key, threads in (("all", None), ("one", "1")):
            env = dict(os.environ)
            env.pop("VX_THREADS", None)
            if threads:
                env["VX_THREADS"] = threads
            out = subprocess.run([binary, "--first-read", path], capture_output=True, text=True,
                                 check=True, env=env).stdout
            t, results[key] = _fields(out)
            times[key].append(t)
        out = subprocess.run([sys.executable, "-c", PANDAS_FIRST_READ, path], capture_output=True,
                             text=True, check=True).stdout
        t, results["peer"] = _fields(out)
        times["peer"].append(t)
    return ({k: C.Timing(v) for k, v in times.items()}, results)


def check(label, ours, theirs):
    shape = C.same(label + " shape", f"{ours[0]}x{ours[1]}", f"{theirs[0]}x{theirs[1]}")
    values = C.same(label + " values", ours[2:], theirs[2:], rtol=1e-12)
    return f"{shape}; {values}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--scaling", action="store_true",
                    help="also time a first read of 10,000,000 rows (writes a 239 MB file)")
    args = ap.parse_args()
    binary = os.path.join(args.build, "bench_reader")
    if not os.access(binary, os.X_OK):
        sys.exit(f"reader.py: {binary} not found (build the benchmarks first)")
    path = os.path.join(C.tmpdir(), "reader_1M.tsv")
    write_rows(path, ROWS)
    size = os.path.getsize(path)
    print(f"file: {path}, {size / 1e6:.1f} MB, {ROWS} rows x 2 columns")

    table = C.Table("reading a two-column TSV (bench_reader)", "pandas")
    first, res = first_reads(binary, path)
    table.add(f"first read, fresh process, 1e6 rows (goal 4x)", first["peer"], first["all"],
              first["one"], check("first read 1e6", res["all"], res["peer"]))

    env = {"VX_READER_FILE": path}
    all_t, one_t = C.run_ours_both(args.build, "bench_reader", env=env, filt="BM_read_data_file",
                                   extra=["--benchmark_min_time=0.5"])
    peer = C.time_runs(lambda: pd.read_csv(path, sep="\t", header=None), runs=RUNS)
    d = peer.result
    last = d.iloc[:, -1].to_numpy()
    theirs = (d.shape[0], d.shape[1], float(np.abs(last).mean()), float(last[-1]))
    key = "BM_read_data_file"
    ours_rows = int(all_t[key].result["rows"]) if key in all_t else -1
    table.add("warm read in one process, 1e6 rows", peer, all_t.get(key), one_t.get(key),
              C.same("warm read rows", float(ours_rows), float(theirs[0])))
    loadtxt = C.time_runs(lambda: np.loadtxt(path, delimiter="\t"), runs=3)
    table.add("warm read, numpy.loadtxt as the peer", loadtxt, all_t.get(key), one_t.get(key),
              C.same("loadtxt shape", f"{loadtxt.result.shape}", f"({theirs[0]}, 2)"))

    if args.scaling:
        big = os.path.join(C.tmpdir(), "reader_10M.tsv")
        write_rows(big, 10 * ROWS)
        big_first, big_res = first_reads(binary, big)
        table.add("first read, fresh process, 1e7 rows", big_first["peer"], big_first["all"],
                  big_first["one"], check("first read 1e7", big_res["all"], big_res["peer"]))
        print(f"1e6 -> 1e7 rows, first read (median): ours x{big_first['all'].median / first['all'].median:.1f}"
              f" (one thread x{big_first['one'].median / first['one'].median:.1f}), pandas "
              f"x{big_first['peer'].median / first['peer'].median:.1f}; linear is x10")
        os.remove(big)
    table.print()

    rows, cols, rss_kb = subprocess.run([binary, "--once", path], capture_output=True, text=True,
                                        check=True).stdout.split()
    idle_kb = int(subprocess.run([binary, "--idle"], capture_output=True, text=True,
                                 check=True).stdout.split()[0])
    rss = int(rss_kb) * 1024
    bound = size + 2 * int(rows) * int(cols) * 8
    print(f"peak RSS of one read ({rows} x {cols}): {rss / 2**20:.1f} MiB, "
          f"{(rss - idle_kb * 1024) / 2**20:.1f} MiB above the idle program "
          f"({idle_kb / 1024:.1f} MiB); bound (file + 2 x table) {bound / 2**20:.1f} MiB -> "
          f"{'OK' if rss < bound else 'OVER'}")
    C.finish()


if __name__ == "__main__":
    main()
