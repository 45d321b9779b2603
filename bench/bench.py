#!/usr/bin/env python3
"""Benchmarks of the release build against coreutils, OpenSSL, rhash, busybox and
Python's hashlib, printed as ratios. Speed is measured here, never in tests.

  python3 bench/bench.py [--quick] [--build build/release] [--scratch DIR]

--quick uses 256 MiB instead of 1 GiB and fewer runs. Peers that are not
installed are left out (apt-get install -y rhash busybox time valgrind).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

NAMES = ["md5sum", "sha1sum", "sha256sum", "sha384sum", "sha512sum",
         "sha3sum224", "sha3sum256", "sha3sum384", "sha3sum512"]
OPENSSL = ["md5", "sha1", "sha256", "sha384", "sha512",
           "sha3-224", "sha3-256", "sha3-384", "sha3-512"]
RHASH = ["--md5", "--sha1", "--sha256", "--sha384", "--sha512",
         "--sha3-224", "--sha3-256", "--sha3-384", "--sha3-512"]
HASHLIB = ["md5", "sha1", "sha256", "sha384", "sha512",
           "sha3_224", "sha3_256", "sha3_384", "sha3_512"]


def best_time(argv, stdin_path=None, runs=3, cwd=None):
    best = None
    for _ in range(runs):
        stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
        start = time.perf_counter()
        subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL, check=True, cwd=cwd)
        elapsed = time.perf_counter() - start
        if stdin_path:
            stdin.close()
        best = elapsed if best is None else min(best, elapsed)
    return best


def peak_kib(argv, stdin_path=None):
    """Peak resident size of one run in KiB, as GNU time reports it (a child
    of Python would count the pages it shared with Python before exec)."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    err = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdin=stdin,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                         check=True).stderr
    if stdin_path:
        stdin.close()
    return int(err.strip().splitlines()[-1])


def make_file(path, size):
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    with open("/dev/urandom", "rb") as src, open(path, "wb") as dst:
        left = size
        while left:
            chunk = src.read(min(left, 1 << 24))
            dst.write(chunk)
            left -= len(chunk)


def warm(path):
    with open(path, "rb") as f:
        while f.read(1 << 24):
            pass


def section(title):
    print(f"\n== {title}")


def startup(omnisum, scratch, quick):
    section("start-up: one whole run digesting a 3-byte standard input")
    three = os.path.join(scratch, "three")
    with open(three, "wb") as f:
        f.write(b"abc")
    link = os.path.join(scratch, "sha256sum")
    if os.path.exists(link):
        os.unlink(link)
    os.link(omnisum, link)
    timer = os.path.join(scratch, "spawn_timer")
    subprocess.run(["g++", "-O2", "-std=c++20", os.path.join(os.path.dirname(__file__),
                    "spawn_timer.cc"), "-o", timer], check=True)
    runs = "300" if quick else "2000"
    results = {}
    for label, argv in [("omnisum", [link]), ("coreutils", [shutil.which("sha256sum")])]:
        out = subprocess.run([timer, runs, three] + argv, capture_output=True, text=True,
                             check=True).stdout.split()
        results[label] = float(out[0])
        print(f"  {label:10s} median {float(out[0]):8.1f} us")
    print(f"  ratio omnisum/coreutils: {results['omnisum'] / results['coreutils']:.2f} (goal <= 0.8)")
    if shutil.which("valgrind"):
        counts = {}
        for label, argv in [("omnisum", [link]), ("coreutils", [shutil.which("sha256sum")])]:
            with open(three, "rb") as stdin:
                err = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
                                     + argv, stdin=stdin, capture_output=True, text=True).stderr
            counts[label] = int(re.search(r"Collected : (\d+)", err).group(1))
            print(f"  {label:10s} {counts[label]:>10,d} instructions (callgrind)")
        print(f"  ratio omnisum/coreutils: {counts['omnisum'] / counts['coreutils']:.2f}")


def stdin_mode(omnisum, big, small, runs):
    section("standard input: throughput and peak memory")
    for name, ossl in zip(NAMES, OPENSSL):
        ours = best_time([omnisum, name], big, runs)
        theirs = best_time(["openssl", "dgst", "-" + ossl], big, runs)
        size = os.path.getsize(big) / (1 << 20)
        print(f"  {name:11s} omnisum {size / ours:7.0f} MiB/s  openssl {size / theirs:7.0f} MiB/s"
              f"  ratio {theirs / ours:.2f} (goal >= 0.95)")
    big_kib = peak_kib([omnisum, "sha256sum"], big)
    small_kib = peak_kib([omnisum, "sha256sum"], small)
    core_kib = peak_kib([shutil.which("sha256sum")], big)
    print(f"  peak RSS: omnisum {big_kib} KiB for {os.path.getsize(big) >> 20} MiB,"
          f" {small_kib} KiB for 1 KiB; coreutils {core_kib} KiB;"
          f" ratio {big_kib / core_kib:.2f} (goal <= 1.5)")


def file_mode(omnisum, big, small, runs):
    section("file mode: throughput on a file in the page cache")
    size = os.path.getsize(big) / (1 << 20)
    for i, name in enumerate(NAMES):
        ours = best_time([omnisum, name, big], None, runs)
        peers = {"openssl": ["openssl", "dgst", "-" + OPENSSL[i], big],
                 "python3": [sys.executable, "-c",
                             "import hashlib,sys;f=open(sys.argv[1],'rb');"
                             f"print(hashlib.file_digest(f,'{HASHLIB[i]}').hexdigest())", big]}
        if shutil.which("rhash"):
            peers["rhash"] = ["rhash", RHASH[i], big]
        times = {k: best_time(v, None, runs) for k, v in peers.items()}
        fastest = min(times, key=times.get)
        line = "  ".join(f"{k} {size / t:6.0f}" for k, t in times.items())
        print(f"  {name:11s} omnisum {size / ours:6.0f} MiB/s  {line}"
              f"  ratio to fastest ({fastest}) {times[fastest] / ours:.2f} (goal >= 0.97)")
    ours = best_time([omnisum, "sha256sum", big], None, runs)
    core = best_time([shutil.which("sha256sum"), big], None, runs)
    print(f"  sha256sum vs coreutils: {core / ours:.1f}x faster (goal >= 4)")
    if shutil.which("busybox"):
        bb = best_time(["busybox", "sha256sum", big], None, runs)
        print(f"  sha256sum vs busybox: {bb / ours:.1f}x faster")
    big_kib = peak_kib([omnisum, "sha256sum", big])
    small_kib = peak_kib([omnisum, "sha256sum", small])
    core_kib = peak_kib([shutil.which("sha256sum"), big])
    print(f"  peak RSS: omnisum {big_kib} KiB (big), {small_kib} KiB (1 KiB);"
          f" coreutils {core_kib} KiB; ratio {big_kib / core_kib:.2f} (goal <= 1.5)")


def many_files(omnisum, scratch, runs):
    section("10,000 files of 1 KiB in one run")
    folder = os.path.join(scratch, "many")
    if not os.path.isdir(folder):
        os.mkdir(folder)
        block = os.urandom(1024)
        for i in range(10000):
            with open(os.path.join(folder, f"f{i:05d}"), "wb") as f:
                f.write(block)
    names = sorted(os.listdir(folder))
    ours = best_time([omnisum, "sha256sum", "many/*"], None, runs, cwd=scratch)
    core = best_time([shutil.which("sha256sum")] + [f"many/{n}" for n in names], None, runs,
                     cwd=scratch)
    print(f"  omnisum {ours * 1000:.1f} ms  coreutils {core * 1000:.1f} ms"
          f"  ratio {ours / core:.2f} (goal <= 0.6)")


def expansion(omnisum, scratch, runs, quick):
    section("pattern expansion: linear growth")
    counts = [25000, 50000] if quick else [100000, 200000]
    for count in counts:
        folder = os.path.join(scratch, f"entries{count}")
        if not os.path.isdir(folder):
            os.mkdir(folder)
            for i in range(count):
                os.close(os.open(os.path.join(folder, f"e{i:07d}"), os.O_CREAT | os.O_WRONLY))
        # A pattern that lists everything and matches nothing: expansion alone.
        t = best_time([omnisum, "md5sum", f"{folder}/*.none"], None, runs)
        t_star = best_time([omnisum, "md5sum", f"{folder}/*"], None, 1)
        print(f"  {count:7d} entries: expand '*.none' {t * 1000:7.1f} ms;"
              f" digest all ('*') {t_star * 1000:7.1f} ms")
    for count in (1000, 2000):
        folder = os.path.join(scratch, f"long{count}")
        if not os.path.isdir(folder):
            os.mkdir(folder)
            for i in range(count):
                os.close(os.open(os.path.join(folder, f"{i:06d}" + "a" * 194),
                                 os.O_CREAT | os.O_WRONLY))
        t = best_time([omnisum, "md5sum", f"{folder}/" + "*a" * 8 + "*b"], None, runs)
        print(f"  {count} names of 200 bytes against '*a*a*a*a*a*a*a*a*b': {t * 1000:.1f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--scratch", default=None)
    args = parser.parse_args()
    omnisum = os.path.abspath(os.path.join(args.build, "omnisum"))
    scratch = args.scratch or tempfile.mkdtemp(prefix="omnisum-bench-")
    os.makedirs(scratch, exist_ok=True)
    size = (256 if args.quick else 1024) << 20
    runs = 1 if args.quick else 3
    big = os.path.join(scratch, "big")
    small = os.path.join(scratch, "small")
    make_file(big, size)
    make_file(small, 1024)
    warm(big)
    print(f"omnisum: {omnisum} ({os.path.getsize(omnisum)} bytes); data in {scratch}")
    startup(omnisum, scratch, args.quick)
    stdin_mode(omnisum, big, small, runs)
    file_mode(omnisum, big, small, runs)
    many_files(omnisum, scratch, runs)
    expansion(omnisum, scratch, runs, args.quick)


if __name__ == "__main__":
    main()
