#!/usr/bin/python3
"""Table benchmark of the Python module: prints each figure next to its goal,
"met" or "NOT met".

    PYTHONPATH=build/python bench/python_table.py [--quick] [--peaks N] [--files N] [--runs N]
        [--nvf build/nvf] [--nvmkbench build/nvmkbench] [--dir DIR]

  peaks  a file of N peak records (default 1,000,000; --quick 100,000),
         made by nvmkbench:
           nvf.table(file, "NVPR")                       A
           nvf export --to csv + pandas.read_csv         B
         each run in a fresh interpreter, A B A B ..., the median wall-clock
         time of each (imports not counted); goals: A <= 0.5 x B, and A's
         peak memory above the interpreter's after its imports <= 1.5 x the
         DataFrame's own size (memory_usage(deep=True))
  dask   N small files (default 500; --quick 100), variations of
         samples/sample.NVF made by nvmkbench archive:
           nvf.table(files, "NVPR") in this process            serial
           nvf.dask.read_table(...).compute() on a LocalCluster of two
           worker processes (started beforehand)              dask
         alternating, medians; goal: dask faster than serial

Exit status 0 when everything ran, goals met or not; 1 when a run failed.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# Runs in a fresh interpreter; prints seconds, peak kB above the baseline,
# the frame's bytes and its rows.
CHILD = r"""
import os, resource, subprocess, sys, time, tempfile
import pandas as pd
import nvf
mode, path, exe = sys.argv[1:4]
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t0 = time.perf_counter()
if mode == "table":
    df = nvf.table(path, "NVPR")
else:
    out = tempfile.mkdtemp(dir=os.path.dirname(path))
    subprocess.run([exe, "export", "--to", "csv", "-o", out, path], check=True, capture_output=True)
    df = pd.read_csv(os.path.join(out, "peaks.csv"))
spent = time.perf_counter() - t0
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(spent, peak - base, int(df.memory_usage(deep=True).sum()), len(df))
"""


def child(mode, path, exe, env):
    done = subprocess.run([sys.executable, "-c", CHILD, mode, path, exe], capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit("%s run failed:\n%s" % (mode, done.stderr))
    spent, peak_kb, size, rows = done.stdout.split()
    return float(spent), int(peak_kb) * 1024, int(size), int(rows)


def verdict(ok):
    return "met" if ok else "NOT met"


def mib(n):
    return "%.0f MiB" % (n / 2 ** 20)


def bench_peaks(args, work, env):
    path = os.path.join(work, "peaks.NVF")
    subprocess.run([args.nvmkbench, "peaks", str(args.peaks), path], check=True)
    a, b = [], []
    for _ in range(args.runs):
        a.append(child("table", path, args.nvf, env))
        b.append(child("csv", path, args.nvf, env))
    ta = statistics.median(r[0] for r in a)
    tb = statistics.median(r[0] for r in b)
    rows = {r[3] for r in a + b}
    if len(rows) != 1:
        sys.exit("the two ways gave other numbers of rows: %s" % sorted(rows))
    peak = max(r[1] for r in a)
    size = a[0][2]
    csv_peak = max(r[1] for r in b)
    print("peaks: %d rows, %d runs each" % (rows.pop(), args.runs))
    print("  nvf.table                  %7.2f s   peak +%s" % (ta, mib(peak)))
    print("  export + read_csv          %7.2f s   peak +%s" % (tb, mib(csv_peak)))
    print("  time ratio  %.2f  (goal <= 0.5)   %s" % (ta / tb, verdict(ta <= 0.5 * tb)))
    print("  memory      %s for a DataFrame of %s: %.2f x  (goal <= 1.5 x)   %s"
          % (mib(peak), mib(size), peak / size, verdict(peak <= 1.5 * size)))


def bench_dask(args, work):
    import nvf
    import nvf.dask
    from dask.distributed import Client, LocalCluster

    folder = os.path.join(work, "archive")
    subprocess.run([args.nvmkbench, "archive", str(args.files), os.path.join(ROOT, "samples", "sample.NVF"), folder],
                   check=True)
    files = nvf.dask.expand(folder)
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                           silence_logs=40)
    client = Client(cluster)
    try:
        nvf.dask.read_table(files[:4], "NVPR").compute()  # workers warm
        serial, spread = [], []
        for _ in range(args.runs):
            t0 = time.perf_counter()
            n1 = len(nvf.table(files, "NVPR"))
            serial.append(time.perf_counter() - t0)
            t0 = time.perf_counter()
            n2 = len(nvf.dask.read_table(files, "NVPR").compute())
            spread.append(time.perf_counter() - t0)
            if n1 != n2:
                sys.exit("dask gave %d rows, the serial call %d" % (n2, n1))
    finally:
        client.close()
        cluster.close()
    ts, td = statistics.median(serial), statistics.median(spread)
    print("dask: %d files, %d runs each" % (len(files), args.runs))
    print("  nvf.table (serial)         %7.2f s" % ts)
    print("  nvf.dask.read_table (2)    %7.2f s" % td)
    print("  ratio %.2f  (goal < 1, faster than serial)   %s" % (td / ts, verdict(td < ts)))


def main():
    p = argparse.ArgumentParser(description="Table benchmark of the Python module nvf.")
    p.add_argument("--quick", action="store_true", help="100,000 peaks, 100 files, 3 runs")
    p.add_argument("--peaks", type=int)
    p.add_argument("--files", type=int)
    p.add_argument("--runs", type=int)
    p.add_argument("--nvf", default=os.path.join(ROOT, "build", "nvf"))
    p.add_argument("--nvmkbench", default=os.path.join(ROOT, "build", "nvmkbench"))
    p.add_argument("--dir", help="the folder to work in (default: one in /dev/shm or the temporary folder)")
    args = p.parse_args()
    args.peaks = args.peaks or (100_000 if args.quick else 1_000_000)
    args.files = args.files or (100 if args.quick else 500)
    args.runs = args.runs or (3 if args.quick else 5)
    for exe in (args.nvf, args.nvmkbench):
        if not os.access(exe, os.X_OK):
            sys.exit("%s is not built (cmake --build build --target nvf nvmkbench)" % exe)
    base = args.dir or ("/dev/shm" if os.path.isdir("/dev/shm") else None)
    work = tempfile.mkdtemp(prefix="nvf-table-bench-", dir=base)
    env = dict(os.environ)
    try:
        bench_peaks(args, work, env)
        bench_dask(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
