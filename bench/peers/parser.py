#!/usr/bin/python3
"""Peer of bench/bench_parser.cpp: the same formulas with numpy/scipy on the same 400 x 400 grid.

    /usr/bin/python3 bench/peers/parser.py --build BUILD_DIR

Both sides run in processes of their own with the same allocator settings, so that neither
gives freed memory back to the system between evaluations (MALLOC_MMAP_THRESHOLD_ and
MALLOC_TRIM_THRESHOLD_ large; the goal, 3x numpy, is met there), and then with glibc's default
settings, as a user's program runs. Prints min and median over several runs, ours on all
threads and on one (VX_THREADS=1), and checks that both sides give the same values.
"""
import argparse
import json
import os
import subprocess
import sys
import timeit

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as C  # noqa: E402

N = 400
KEPT = {"MALLOC_MMAP_THRESHOLD_": str(1 << 30), "MALLOC_TRIM_THRESHOLD_": str(1 << 31)}
ALLOCATOR_VARS = ("MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_", "MALLOC_TOP_PAD_",
                  "MALLOC_ARENA_MAX", "GLIBC_TUNABLES")
NAMES = ["BM_SinRadius/400", "BM_GaussCosLegendre/400", "BM_DeferredParameter/400"]


def numpy_side():
    """Runs in a process of its own: prints {name: [times in s...], name + "#": fingerprint}."""
    from scipy.special import eval_legendre
    t = np.linspace(-10, 10, N)
    X, Y = np.meshgrid(t, t)
    cases = {
        "BM_SinRadius/400": lambda: np.sin(np.sqrt(X**2 + Y**2)),
        "BM_GaussCosLegendre/400":
            lambda: np.exp(-(X**2 + Y**2) / 8) * np.cos(3 * X) * eval_legendre(2, Y / 10),
        "BM_DeferredParameter/400":
            lambda: (lambda r: 2 * np.exp(-r**2 / (2 * 3**2)) / np.max(r))(np.sqrt(X**2 + Y**2)),
    }
    out = {}
    for name, f in cases.items():
        f()
        out[name] = [t / 20 for t in timeit.repeat(f, number=20, repeat=7)]
        v = f().ravel(order="F")  # the order of our fingerprint
        out[name + "#"] = [float(np.abs(v).mean()), float(v[v.size // 2])]
    print(json.dumps(out))


def allocator_env(kept):
    env = {k: v for k, v in os.environ.items() if k not in ALLOCATOR_VARS}
    if kept:
        env.update(KEPT)
    return env


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--numpy-side", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.numpy_side:
        numpy_side()
        return
    for kept in (True, False):
        env = allocator_env(kept)
        peer = json.loads(subprocess.run([sys.executable, os.path.abspath(__file__),
                                          "--numpy-side"], capture_output=True, text=True,
                                         check=True, env=env).stdout)
        saved = dict(os.environ)
        os.environ.clear()
        os.environ.update(env)
        try:
            all_t, one_t = C.run_ours_both(args.build, "bench_parser", repetitions=5)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        title = ("formulas over a 400 x 400 grid (bench_parser), freed memory kept on both sides"
                 " (goal 3x)" if kept else
                 "formulas over a 400 x 400 grid (bench_parser), glibc's default allocator")
        table = C.Table(title, "numpy")
        for name in NAMES:
            ours = all_t.get(name)
            check = ""
            if ours:
                got = [ours.result["mean_abs"], ours.result["mid"]]
                check = C.same(f"{name} ({'kept' if kept else 'default'})", got, peer[name + "#"],
                               rtol=1e-12, atol=1e-300)
            table.add(name, C.Timing(peer[name]), ours, one_t.get(name), check)
        table.print()
    C.finish()


if __name__ == "__main__":
    main()
