#!/usr/bin/env python3
"""Writes the symbol ordering file that the static link hands to lld
(cmake/startup_order.txt): every function a short run executes, as
callgrind sees it, for each of the nine names in both digest modes, the
installer and the maker block. Placed together at the front of the
executable, they are read in from a few pages instead of pages spread over
the whole 4 MB, which is most of what a short run costs beyond a program
that does nothing.

  python3 bench/startup_order.py build/release/omnisum > cmake/startup_order.txt
"""
import os
import re
import subprocess
import sys
import tempfile

NAMES = ["md5sum", "sha1sum", "sha256sum", "sha384sum", "sha512sum",
         "sha3sum224", "sha3sum256", "sha3sum384", "sha3sum512"]


def functions(argv, stdin_path, cwd):
    with tempfile.NamedTemporaryFile() as out, open(stdin_path, "rb") as stdin:
        subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no",
                        f"--callgrind-out-file={out.name}"] + argv,
                       stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=cwd)
        found = []
        for line in open(out.name, errors="replace"):
            m = re.match(r"fn=\(\d+\)(?: (.+))?$", line.strip())
            if m and m.group(1) and not m.group(1).startswith(("0x", "(below main)")):
                found.append(m.group(1))
        return found


def main():
    omnisum = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as scratch:
        sample = os.path.join(scratch, "sample")
        with open(sample, "wb") as f:
            f.write(b"abc \n")
        for name in NAMES:
            os.link(omnisum, os.path.join(scratch, name))
        runs = []
        for name in NAMES:
            runs.append([os.path.join(scratch, name)])
            runs.append([os.path.join(scratch, name), "sample", "s*"])
        os.mkdir(os.path.join(scratch, "links"))
        runs += [[omnisum, "-install", "links"], [omnisum, "-author"], [omnisum, "-x"]]
        order, seen = [], set()
        for argv in runs:
            for fn in functions(argv, sample, scratch):
                if fn not in seen:
                    seen.add(fn)
                    order.append(fn)
    sys.stdout.write("".join(f"{fn}\n" for fn in order))


if __name__ == "__main__":
    main()
