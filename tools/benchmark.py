#!/usr/bin/env python3
"""Converts bitmaps of several sizes and prints, for each: the wall time and peak resident
memory of the conversion, the MAG file's size, and the conversion's wall time as a multiple of
the time `cp` takes to copy the same bitmap, measured in the same run.

    python3 tools/benchmark.py [--repeat N]

Builds a release build in build-bench/ first. Figures are the best of N runs (default 3)."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
CASES = [
    ("picture", 640, 400),
    ("noise", 640, 400),
    ("picture", 4096, 4096),
    ("picture", 32760, 2048),
]


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-DCMAKE_BUILD_TYPE=Release",
                    "-DVELDRIX_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j", str(os.cpu_count() or 2)], check=True,
                   stdout=subprocess.DEVNULL)


def timed(argv, cwd, env):
    """Runs argv through the measure tool; returns (wall seconds, peak resident KiB)."""
    out = subprocess.run([os.path.join(BUILD, "measure")] + argv, cwd=cwd, env=env, check=True,
                         capture_output=True, text=True).stdout.split()
    if out[2] != "0":
        sys.exit(f"{argv} failed with status {out[2]}")
    return float(out[0]), int(out[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    build()
    veldrix = os.path.join(BUILD, "veldrix")
    make_sample = os.path.join(BUILD, "make_sample")
    cp = shutil.which("cp")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "USER": "bench"}
    print("| bitmap | BMP bytes | MAG bytes | wall time | peak memory | cp time | ratio to cp |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for kind, width, height in CASES:
        with tempfile.TemporaryDirectory() as work:
            bmp = os.path.join(work, "BENCH.BMP")
            subprocess.run([make_sample, bmp, kind, str(width), str(height)], check=True)
            runs, copies = [], []
            for _ in range(args.repeat):
                runs.append(timed([veldrix, "bench"], work, env))
                copies.append(timed([cp, bmp, os.path.join(work, "COPY.BMP")], work, env))
            wall = min(r[0] for r in runs)
            peak = max(r[1] for r in runs)
            cp_wall = min(c[0] for c in copies)
            mag_size = os.path.getsize(os.path.join(work, "BENCH.MAG"))
            print(f"| {width} x {height} {kind} | {os.path.getsize(bmp):,} | {mag_size:,} | "
                  f"{wall:.3f} s | {peak / 1024:.1f} MiB | {cp_wall:.4f} s | "
                  f"{wall / cp_wall:.0f} x |", flush=True)


if __name__ == "__main__":
    main()
