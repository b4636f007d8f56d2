#!/usr/bin/python3
"""Thread benchmark of the Python module: what a second thread gains when
two convert at once (the module lets go of the GIL while it loads and
saves). Prints the figure next to its goal, "met" or "NOT met".

    PYTHONPATH=build/python bench/python_threads.py [--attempts N]

  Each attempt first measures what two threads gain with work known to run
  without the GIL (hashing 20 MB): while other programs keep the processors
  busy there is no second one to gain from, and the attempt is passed over.
  Then six conversions (the sample with 20,000 more peaks, to the text form)
  on one thread against three on each of two; goal: two threads take at most
  0.8 x the time of one.

Exit status 0 when it ran, goal met or not; 1 when no attempt found a
second processor free.
"""
import argparse
import hashlib
import os
import sys
import threading
import time

import nvf

SAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "samples", "sample.NVF")


def big_file():
    f = nvf.load(SAMPLE)
    peaks = f.find('NVA:"Std 1".NVP:')
    for i in range(20000):
        p = peaks.add("NVPR")
        p.set("PeakName", "P%d" % i)
        p.set("AreaSize", i * 0.5)
    return f.to_bytes()


def run_threads(threads, per_thread, work):
    workers = [threading.Thread(target=lambda: [work() for _ in range(per_thread)]) for _ in range(threads)]
    t0 = time.perf_counter()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return time.perf_counter() - t0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--attempts", type=int, default=6)
    args = parser.parse_args()
    data = big_file()
    work = lambda: nvf.load(data).to_bytes("asc")  # noqa: E731
    block = b"x" * 20_000_000
    hashing = lambda: hashlib.sha256(block).digest()  # noqa: E731
    work()  # warm up
    ratios = []
    for _ in range(args.attempts):
        free = run_threads(2, 2, hashing) / run_threads(1, 4, hashing)
        if free > 0.6:
            continue
        ratios.append(run_threads(2, 3, work) / run_threads(1, 6, work))
    if not ratios:
        print("python threads: no second processor was free in %d attempts" % args.attempts)
        return 1
    best = min(ratios)
    print("two threads / one thread, 6 conversions: %.2f (goal <= 0.80): %s" % (best, "met" if best <= 0.8 else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
