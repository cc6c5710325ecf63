"""What every peer script shares: timing over several runs, running our benchmark programs on all
threads and on one, a per-run temporary folder, the check that both sides give the same result,
and the table they print.

Our side is limited to one worker with VX_THREADS=1, a setting of the program's own thread pool
(pinning the process with taskset would leave the thread count the program reads unchanged).
Both sides run with the same environment, so allocator settings (MALLOC_*) reach both alike.
"""
import atexit
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

_MISMATCHES = []


def lcg_uniforms(seed, count):
    """count successive uniforms (state >> 11) · 2^-53 of the 64-bit LCG the benchmarks use
    (a = 6364136223846793005, c = 1442695040888963407), vectorised by jumping ahead in blocks."""
    a, c = np.uint64(6364136223846793005), np.uint64(1442695040888963407)
    block = 1 << 16
    with np.errstate(over="ignore"):
        a_pow = np.cumprod(np.full(block, a, dtype=np.uint64))  # a^1 .. a^B
        geo = np.cumsum(np.concatenate([[np.uint64(1)], a_pow[:-1]]).astype(np.uint64))
        c_sum = geo * c  # c·(1 + a + … + a^(k−1))
    out = np.empty(count)
    state = np.uint64(seed)
    done = 0
    while done < count:
        with np.errstate(over="ignore"):
            states = a_pow * state + c_sum
        take = min(block, count - done)
        out[done:done + take] = (states[:take] >> np.uint64(11)).astype(np.float64) * 2.0**-53
        state = states[take - 1]
        done += take
    return out


def tmpdir():
    """The folder of this run's benchmark files: VX_BENCH_TMP when set (scripts/run-benchmarks
    makes one per run), else a new one removed at exit. Child processes see it too."""
    d = os.environ.get("VX_BENCH_TMP")
    if d and os.path.isdir(d):
        return d
    d = tempfile.mkdtemp(prefix="vx_bench_")
    atexit.register(shutil.rmtree, d, True)
    os.environ["VX_BENCH_TMP"] = d
    return d


class Timing:
    """Wall times of several runs of one piece of work, in seconds, and its last result."""

    def __init__(self, times, result=None):
        self.times = sorted(times)
        self.result = result

    @property
    def min(self):
        return self.times[0]

    @property
    def median(self):
        return float(np.median(self.times))

    def __repr__(self):
        return f"min {self.min * 1e3:.3f} ms, median {self.median * 1e3:.3f} ms"


def time_runs(fn, runs=3, min_total=0.0, warmup=False):
    """Times fn() at least `runs` times and for at least `min_total` seconds."""
    if warmup:
        fn()
    times, out = [], None
    start = time.perf_counter()
    while len(times) < runs or time.perf_counter() - start < min_total:
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return Timing(times, out)


def time_interleaved(fns, runs=3):
    """Times each of fns (a list of callables) `runs` times, taking them in turn (a, b, a, b, …)
    so that every side meets the same load of a shared machine; a Timing per callable."""
    times = [[] for _ in fns]
    out = [None] * len(fns)
    for _ in range(runs):
        for k, fn in enumerate(fns):
            t0 = time.perf_counter()
            out[k] = fn()
            times[k].append(time.perf_counter() - t0)
    return [Timing(t, o) for t, o in zip(times, out)]


def _scale(unit):
    return {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[unit]


def run_ours(build, exe, threads=None, repetitions=3, filt=None, env=None, extra=()):
    """Runs BUILD/exe (Google Benchmark) with `repetitions` repetitions and returns, per benchmark
    name, a Timing of the repetitions (each one the mean of its iterations) whose result is the
    counters of the last repetition. threads=1 limits our pool to one worker."""
    cmd = [os.path.join(build, exe), "--benchmark_format=json",
           f"--benchmark_repetitions={repetitions}"] + list(extra)
    if filt:
        cmd.append(f"--benchmark_filter={filt}")
    e = dict(os.environ, QT_QPA_PLATFORM="offscreen", VX_BENCH_TMP=tmpdir())
    e.pop("VX_THREADS", None)
    if threads:
        e["VX_THREADS"] = str(threads)
    if env:
        e.update(env)
    res = subprocess.run(cmd, capture_output=True, text=True, env=e)
    if res.returncode != 0:
        sys.stderr.write(res.stderr)
        raise SystemExit(f"{exe} failed ({res.returncode})")
    runs = {}
    for b in json.loads(res.stdout)["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or "error_occurred" in b:
            if b.get("error_occurred"):
                sys.stderr.write(f"{b['name']}: {b.get('error_message')}\n")
            continue
        name = b.get("run_name", b["name"])
        name = "/".join(part for part in name.split("/")
                        if not part.startswith(("min_time:", "real_time", "repeats:")))
        runs.setdefault(name, []).append(b)
    out = {}
    for name, bs in runs.items():
        t = Timing([b["real_time"] * _scale(b["time_unit"]) for b in bs], bs[-1])
        out[name] = t
    return out


def run_ours_both(build, exe, **kw):
    """(all threads, one thread) of run_ours."""
    return run_ours(build, exe, **kw), run_ours(build, exe, threads=1, **kw)


def ceres_fit(build, model, x, y, p0, lower=None, upper=None, runs=5):
    """Fits with BUILD/peer_ceres (Ceres, automatic derivatives) on all threads and on one:
    {"all": Timing, "one": Timing, "r2": R², "params": [...]}, or None when Ceres was not built."""
    exe = os.path.join(build, "peer_ceres")
    if not os.path.exists(exe):
        print("(Ceres peer not built: install libceres-dev and reconfigure)")
        return None
    k = len(p0)
    lower = [-np.inf] * k if lower is None else lower
    upper = [np.inf] * k if upper is None else upper
    lines = [str(len(x))] + [f"{a!r} {b!r}" for a, b in zip(x, y)] + [str(k)]
    for vec in (p0, lower, upper):
        lines.append(" ".join("inf" if v == np.inf else "-inf" if v == -np.inf else repr(float(v))
                              for v in vec))
    text = "\n".join(lines) + "\n"
    out = {}
    for key, threads in (("all", os.cpu_count() or 1), ("one", 1)):
        res = subprocess.run([exe, model, str(threads), str(runs)], input=text,
                             capture_output=True, text=True, check=True)
        f = [float(v) for v in res.stdout.split()]
        out[key] = Timing([f[0], f[1], f[1]])  # min, median, median: the order statistics
        out["r2"], out["params"] = f[2], f[3:]
    return out


def same(label, ours, theirs, rtol=1e-6, atol=0.0):
    """Whether both sides' results agree (numbers or arrays, within rtol/atol, or equal strings);
    a disagreement is recorded, printed and makes the script exit with status 1."""
    if isinstance(ours, str) or isinstance(theirs, str):
        ok = ours == theirs
        detail = f"{ours!r} / {theirs!r}"
    else:
        a = np.asarray(ours, dtype=float)
        b = np.asarray(theirs, dtype=float)
        ok = a.shape == b.shape and bool(np.allclose(a, b, rtol=rtol, atol=atol, equal_nan=True))
        if a.size == 1 and b.size == 1:
            detail = f"{float(a.ravel()[0]):.10g} / {float(b.ravel()[0]):.10g}"
        elif a.shape == b.shape:
            diff = np.max(np.abs(a - b)) if a.size else 0.0
            detail = f"max |diff| {diff:.3g}"
        else:
            detail = f"shapes {a.shape} / {b.shape}"
    if not ok:
        _MISMATCHES.append(f"{label}: {detail}")
    return ("same " if ok else "DIFFERENT ") + detail


class Table:
    """workload | peer min/median | ours min/median | ratio, on all threads and on one."""

    def __init__(self, title, peer_name):
        self.title = title
        self.peer = peer_name
        self.rows = []

    def add(self, workload, peer, ours_all, ours_one=None, check="", peer_one=None):
        """peer_one: the peer's own one-thread timing, against which ours_one is compared
        (otherwise both columns are compared with `peer`)."""
        self.rows.append((workload, peer, ours_all, ours_one, check, peer_one))

    def print(self):
        def ms(t):
            return f"{t.min * 1e3:9.2f} {t.median * 1e3:9.2f}" if t else f"{'-':>9s} {'-':>9s}"

        def ratio(p, o):
            return f"{p.median / o.median:7.1f}x" if p and o else f"{'-':>8s}"

        print(f"== {self.title}")
        print(f"{'workload':44s} | {self.peer + ' ms min':>9.9s} {'median':>9s} | "
              f"{'ours ms min':>9s} {'median':>9s} {'ratio':>8s} | "
              f"{'1 thread min':>9s} {'median':>9s} {'ratio':>8s} | result")
        for w, p, a, o, check, p1 in self.rows:
            one = f"{ms(o)} {ratio(p1 or p, o)}"
            print(f"{w:44.44s} | {ms(p)} | {ms(a)} {ratio(p, a)} | {one} | {check}")
            if p1:
                print(f"{'  (peer on one thread)':44s} | {ms(p1)} |")
        sys.stdout.flush()


def finish():
    """Exit status of the script: 1 when some result differed between the sides."""
    if _MISMATCHES:
        print("results that differ between the sides:")
        for m in _MISMATCHES:
            print("  " + m)
        raise SystemExit(1)
