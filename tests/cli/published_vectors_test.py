#!/usr/bin/env python3
"""The NIST CAVP short-message, long-message and Monte Carlo tests and the
RFC 1321 suite, run through the built executable in file mode for all nine
names. Standard input is never used: it trims.

  published_vectors_test.py OMNISUM [VECTOR_DIR]

The vectors are the repository's own, xz-compressed, in tests/vectors/
(see its README for where they come from). A missing file is a failure.

Monte Carlo chains feed each message to the program through a named pipe:
the program opens its sorted list of pipes one after another, and each
message is written only once the previous line has been read, so that one
run of the program computes a whole chain of 100,000 dependent digests.
"""
import binascii
import lzma
import os
import subprocess
import sys
import tempfile

DEFAULT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "vectors")

HERE = os.path.dirname(os.path.abspath(__file__))


def command_names():
    """The nine names, from the install step's list."""
    out = subprocess.run(["cmake", "-P", os.path.join(HERE, "..", "..", "cmake",
                                                      "print_command_names.cmake")],
                         capture_output=True, text=True, check=True)
    return out.stderr.split()


def vector_set(name):
    """(folder, file stem, Monte Carlo kind) of a name's published vectors:
    RFC 1321 for MD5, the CAVP SHA-1/SHA-2 and SHA-3 sets for the others."""
    if name == "md5sum":
        return "MD5", "rfc-1321", None
    if name.startswith("sha3sum"):
        return "SHA3", "SHA3_" + name[len("sha3sum"):], "sha3"
    bits = name[len("sha"):-len("sum")]
    return ("SHA1" if bits == "1" else "SHA2"), "SHA" + bits, "sha2"



def records(path):
    """Yields the key/value groups of a .rsp file."""
    group = {}
    with lzma.open(path, "rt") as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#") or line.startswith("["):
                if group:
                    yield group
                    group = {}
                continue
            key, _, value = line.partition("=")
            group[key.strip()] = value.strip()
    if group:
        yield group


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def message_tests(omnisum, name, path, scratch):
    cases = []
    for r in records(path):
        if "Len" not in r or int(r["Len"]) % 8:
            continue
        data = binascii.unhexlify(r["Msg"])[: int(r["Len"]) // 8]
        cases.append((data, r["MD"].lower()))
    if not cases:
        fail(f"no cases in {path}")
    folder = tempfile.mkdtemp(dir=scratch)
    for i, (data, _) in enumerate(cases):
        with open(os.path.join(folder, f"m{i:05d}"), "wb") as f:
            f.write(data)
    out = subprocess.run([omnisum, name, folder + "/*"], capture_output=True, check=True).stdout
    lines = out.decode("latin-1").splitlines()
    if len(lines) != len(cases):
        fail(f"{name} {os.path.basename(path)}: {len(lines)} lines for {len(cases)} cases")
    for i, (line, (_, expected)) in enumerate(zip(lines, cases)):
        if line != f"{expected}  {folder}/m{i:05d}":
            fail(f"{name} {os.path.basename(path)} case {i}: {line!r}, expected {expected}")
    return len(cases)


def monte_carlo(omnisum, name, path, kind, scratch):
    groups = list(records(path))
    seed = binascii.unhexlify(next(g["Seed"] for g in groups if "Seed" in g))
    expected = [g["MD"].lower() for g in groups if "COUNT" in g]
    if len(expected) != 100:
        fail(f"{path}: {len(expected)} checkpoints")
    total = 100 * 1000
    folder = tempfile.mkdtemp(dir=scratch)
    for i in range(total):
        os.mkfifo(os.path.join(folder, f"p{i:06d}"))
    proc = subprocess.Popen([omnisum, name, folder + "/*"], stdout=subprocess.PIPE)
    step = 0

    def digest(message):
        nonlocal step
        with open(os.path.join(folder, f"p{step:06d}"), "wb") as pipe:
            pipe.write(message)
        line = proc.stdout.readline().decode("latin-1")
        hex_digest, _, shown = line.rstrip("\n").partition("  ")
        if shown != f"{folder}/p{step:06d}":
            fail(f"{name} Monte Carlo step {step}: line {line!r}")
        step += 1
        return binascii.unhexlify(hex_digest)

    for j in range(100):
        if kind == "sha3":
            for _ in range(1000):
                seed = digest(seed)
            result = seed
        else:
            md = [seed, seed, seed]
            for _ in range(3, 1003):
                md = [md[1], md[2], digest(md[0] + md[1] + md[2])]
            result = md[2]
            seed = result
        if result.hex() != expected[j]:
            fail(f"{name} Monte Carlo checkpoint {j}: {result.hex()}, expected {expected[j]}")
    proc.stdout.close()
    if proc.wait() != 0:
        fail(f"{name} Monte Carlo run ended with {proc.returncode}")
    return total


def main():
    omnisum = os.path.abspath(sys.argv[1])
    vectors = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_DIR
    if not os.path.isdir(vectors):
        fail(f"vector set missing: {vectors}")
    scratch = tempfile.mkdtemp(prefix="omnisum-vectors-")
    try:
        for name in command_names():
            folder, stem, kind = vector_set(name)
            count = 0
            suffixes = ["ShortMsg", "LongMsg"] if kind else [""]
            for suffix in suffixes:
                path = os.path.join(vectors, folder, f"{stem}{suffix}" + (".rsp.xz" if kind else ".txt.xz"))
                if not os.path.exists(path):
                    fail(f"vector file missing: {path}")
                count += message_tests(omnisum, name, path, scratch)
            if kind:
                path = os.path.join(vectors, folder, f"{stem}Monte.rsp.xz")
                if not os.path.exists(path):
                    fail(f"vector file missing: {path}")
                count += monte_carlo(omnisum, name, path, kind, scratch)
            print(f"{name}: {count} digests agree")
    finally:
        subprocess.run(["rm", "-rf", scratch])
    print("published vectors ok")


if __name__ == "__main__":
    main()
