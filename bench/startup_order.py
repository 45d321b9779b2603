#!/usr/bin/env python3
"""Writes the symbol ordering file that the static link hands to lld
(cmake/startup_order.txt): every function a short run executes, for each of
the nine names in both digest modes, the installer and the maker block.
Placed together at the front of the executable, they are read in from a few
pages instead of pages spread over the whole 4 MB, which is most of what a
short run costs beyond a program that does nothing.

Two passes. Callgrind lists every function a run calls, but on valgrind's
CPU, which lacks AVX-512, so the C library picks other string functions than
it does natively. Where perf is there, the executable is then relinked and
run natively, recording every page fault on an instruction fetch; the
function at each such fault is added, and the pass repeats until a run
faults on no function outside the list.

  python3 bench/startup_order.py build/release /tmp/order.txt
  cp /tmp/order.txt cmake/startup_order.txt    # to keep it

It writes the list to the given file only. For the native passes it points
the build's OMNISUM_STARTUP_ORDER_FILE at that file, and points it back and
relinks at the end. The same executable and machine give the same list:
every tie is broken by the order in which the runs met the functions.

The list holds no processor-specific variants of library functions (the C
library's __memmove_avx512_unaligned_erms, libcrypto's
sha256_block_data_order_shaext, ...): each machine runs its own, and a
variant one machine picks is dead weight at the front for another. Needs
valgrind, and perf for the native pass (apt-get install -y valgrind
linux-perf).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from bench import NAMES

NATIVE_PASSES = 4
# Suffixes of the variants that a library chooses by processor at run time.
CPU_VARIANT = re.compile(
    r"_(sse2|sse4_1|sse4_2|sse42|ssse3|avx|avx2|avx512[a-z]*|evex[0-9a-z]*|shaext|xop|rtm|erms"
    r"|movbe|bmi2)(_|$)")


def portable(fn):
    return fn.startswith("_ZN7omnisum") or not CPU_VARIANT.search(fn)


def called_functions(argv, stdin_path, cwd):
    with tempfile.NamedTemporaryFile() as out, open(stdin_path, "rb") as stdin:
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                        f"--callgrind-out-file={out.name}"] + argv,
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd)
        found = []
        for line in open(out.name, errors="replace"):
            m = re.match(r"c?fn=(.+)$", line.strip())
            if m and not m.group(1).startswith(("0x", "(below main)")):
                found.append(m.group(1))
        return found


def faulting_functions(argv, stdin_path, cwd):
    """The functions whose code a native run faulted in: faults where the
    faulting address is the instruction pointer."""
    with tempfile.NamedTemporaryFile() as data, open(stdin_path, "rb") as stdin:
        subprocess.run(["perf", "record", "-q", "-e", "page-faults", "-c", "1", "-d",
                        "-o", data.name] + argv,
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd)
        script = subprocess.run(["perf", "script", "--no-demangle", "-i", data.name,
                                 "-F", "ip,sym,addr"],
                                capture_output=True, text=True).stdout
    found = []
    for line in script.splitlines():
        fields = line.split()
        # The faulting address and its symbol, the instruction pointer and its.
        if len(fields) == 4 and fields[0] == fields[2] and fields[3] != "[unknown]":
            found.append(fields[3])
    return found


def collect(runs, pass_fn, stdin_path, cwd, uses):
    """Counts, for each function not yet in `uses`, the runs that need it.
    Yields how many functions were new."""
    found = {}
    for argv in runs:
        # Each function once per run, in the order the run met them.
        for fn in dict.fromkeys(pass_fn(argv, stdin_path, cwd)):
            if fn not in uses and portable(fn):
                found[fn] = found.get(fn, 0) + 1
    for fn, count in found.items():
        uses[fn] = (count, len(uses))
    return len(found)


def ordered(uses):
    """The functions most runs need first, so that a run reads in only the
    front pages and those of its own algorithm; ties in the order found."""
    return sorted(uses, key=lambda fn: (-uses[fn][0], uses[fn][1]))


def cached_order_file(build):
    for line in open(os.path.join(build, "CMakeCache.txt")):
        if line.startswith("OMNISUM_STARTUP_ORDER_FILE:"):
            return line.split("=", 1)[1].strip()
    sys.exit(f"{build} has no OMNISUM_STARTUP_ORDER_FILE: not a static build of omnisum")


def point_build_at(build, order_file):
    subprocess.run(["cmake", f"-DOMNISUM_STARTUP_ORDER_FILE={order_file}", build], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build, "--target", "omnisum"], check=True,
                   stdout=subprocess.DEVNULL)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: startup_order.py BUILD_DIR OUTPUT_FILE")
    build = os.path.abspath(sys.argv[1])
    output = os.path.abspath(sys.argv[2])
    omnisum = os.path.join(build, "omnisum")
    previous = cached_order_file(build)

    # lld reads a line that begins with '#' as a comment. This one names the
    # build the list is from (compiler and digest back-ends, which decide what
    # functions exist), so that the list's test knows which builds it holds.
    with open(os.path.join(build, "startup_order_build.txt")) as f:
        header = f"# build: {f.read().strip()}\n"

    def relink(order):
        with open(output, "w") as f:
            f.write(header + "".join(f"{fn}\n" for fn in order))
        if shutil.which("perf") is not None:
            point_build_at(build, output)

    with tempfile.TemporaryDirectory() as scratch:
        sample = os.path.join(scratch, "sample")
        with open(sample, "wb") as f:
            f.write(b"abc \n")
        runs = []
        for name in NAMES:
            runs.append([os.path.join(scratch, name)])
            runs.append([os.path.join(scratch, name), "sample", "s*"])
        os.mkdir(os.path.join(scratch, "links"))
        runs += [[omnisum, "-install", "links"], [omnisum, "-author"], [omnisum, "-x"]]

        def link_names():
            for name in NAMES:
                path = os.path.join(scratch, name)
                if os.path.exists(path):
                    os.unlink(path)
                os.link(omnisum, path)
            shutil.rmtree(os.path.join(scratch, "links"), ignore_errors=True)
            os.mkdir(os.path.join(scratch, "links"))

        uses = {}  # function: (runs that need it, when found)
        link_names()
        collect(runs, called_functions, sample, scratch, uses)
        relink(ordered(uses))
        if shutil.which("perf") is None:
            print("perf not found: callgrind's list only", file=sys.stderr)
            return
        try:
            for _ in range(NATIVE_PASSES):
                link_names()
                added = collect(runs, faulting_functions, sample, scratch, uses)
                print(f"native pass: {added} functions added", file=sys.stderr)
                if added == 0:
                    break
                relink(ordered(uses))
        finally:
            point_build_at(build, previous)


if __name__ == "__main__":
    main()
