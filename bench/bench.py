#!/usr/bin/env python3
"""Benchmarks of the release build against coreutils, OpenSSL, rhash, busybox and
Python's hashlib, printed as ratios. Speed is measured here, never in tests.

  python3 bench/bench.py [--quick] [--startup] [--shard] [--costs] [--build build/release]
                         [--scratch DIR]

--quick uses 256 MiB instead of 1 GiB and fewer runs. Peers that are not
installed are left out (apt-get install -y rhash busybox time valgrind).
--shard only times omnisum-shard (the build's, with its defaults and with -j 1), the
sharding guide's recipes, the script omnisum-shard was (when the source is a git
checkout holding it) and the peers coreutils sha256sum through xargs -P and
sha256deep -r -j against one run and the bare shares: 100,000 small files, and two
large files in the page cache for each of the most cores, on 2 cores and on all of
them (--shard-cores 2,8 chooses, through taskset); the large files' speed also as a
share of openssl speed -multi on the same cores. It says how busy the rest of the
machine kept its cores meanwhile, and ends with a table of every figure.
--shard-million (alone, or after --shard's figures) times 1,000,000 files of a few
bytes: omnisum-shard's time against ten times its time over 100,000 such files,
and its peak memory against one run's over the same names.
--costs only runs the last section.
"""
import argparse
import glob
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def command_names():
    """The nine names, from the install step's list (cmake/command_names.cmake,
    which a unit test holds equal to the program's table)."""
    out = subprocess.run(["cmake", "-P", os.path.join(HERE, "..", "cmake",
                                                      "print_command_names.cmake")],
                         capture_output=True, text=True, check=True)
    return out.stderr.split()


# The peers' names by rule: sha3sum256 is sha3-256 (sha3_256 for hashlib),
# the others lose their "sum".
NAMES = command_names()
OPENSSL = [f"sha3-{n[7:]}" if n.startswith("sha3sum") else n[:-3] for n in NAMES]
RHASH = [f"--{o}" for o in OPENSSL]
HASHLIB = [o.replace("-", "_") for o in OPENSSL]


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


def instructions(argv, stdin_path):
    """Instructions of one whole run, as callgrind counts them."""
    with open(stdin_path, "rb") as stdin:
        err = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
                             + argv, stdin=stdin, capture_output=True, text=True).stderr
    return int(re.search(r"Collected : (\d+)", err).group(1))


def startup(omnisum, tools, scratch, quick):
    section("start-up: whole runs, side by side with a static no-op and coreutils")
    three = os.path.join(scratch, "three")
    with open(three, "wb") as f:
        f.write(b"abc")
    names = os.path.join(scratch, "names")
    os.makedirs(names, exist_ok=True)
    for name in NAMES:
        link = os.path.join(names, name)
        if os.path.exists(link):
            os.unlink(link)
        os.link(omnisum, link)
    noop = os.path.join(tools, "bench_noop")
    coreutils = shutil.which("sha256sum")
    rounds = "200" if quick else "1000"
    for mode, extra in [("3-byte standard input", []), ("one 3-byte file", [three])]:
        commands = [[noop], [coreutils] + extra] + [[os.path.join(names, n)] + extra for n in NAMES]
        argv = [os.path.join(tools, "startup_ratio"), rounds, three]
        for i, command in enumerate(commands):
            argv += (["--"] if i else []) + command
        rows = [line.split() for line in
                subprocess.run(argv, capture_output=True, text=True, check=True).stdout.splitlines()]
        core_ratio = float(rows[1][1])
        counted = shutil.which("valgrind") is not None
        print(f"  {mode}: median of {rounds} rounds; ratios are medians of per-round ratios")
        print(f"  {'command':12s} {'us':>8s} {'x no-op':>8s} {'x coreutils':>12s} {'faults':>7s}"
              + (f" {'instructions':>13s}" if counted else ""))
        for label, command, row in zip(["no-op", "coreutils"] + NAMES, commands, rows):
            count = f" {instructions(command, three):>13,d}" if counted else ""
            print(f"  {label:12s} {float(row[0]):8.1f} {float(row[1]):8.3f} "
                  f"{float(row[1]) / core_ratio:12.3f} {int(row[2]):7d}{count}")


def micro(tools):
    binary = os.path.join(tools, "micro_bench")
    if not os.path.exists(binary):
        return
    section("micro-benchmarks (Google Benchmark): the matcher and the streamed trim")
    out = subprocess.run([binary, "--benchmark_min_time=0.2"], capture_output=True, text=True,
                         check=True).stdout
    for line in out.splitlines():
        if line.startswith("BM_"):
            print("  " + line)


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
        # Otherwise the first runs compete with the write-back of the new files.
        os.sync()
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


def class_item(i):
    """The i-th of 32,000 single characters, none next to another, all valid
    UTF-8 (the surrogates are stepped over)."""
    code = 0x4E00 + 2 * i
    return chr(code if code < 0xD800 else code + 0x800)


def costs(omnisum, scratch, runs, quick):
    section("costs that must not grow with the wrong thing")
    folder = os.path.join(scratch, "long1000")
    if not os.path.isdir(folder):
        os.mkdir(folder)
        for i in range(1000):
            os.close(os.open(os.path.join(folder, f"{i:06d}" + "a" * 194), os.O_CREAT | os.O_WRONLY))
    for items in (10, 32000):
        klass = "".join(class_item(i) for i in range(items))
        t = best_time([omnisum, "md5sum", f"{folder}/*[{klass}]b"], None, runs)
        print(f"  a class of {items:5d} items against 1000 names of 200 bytes: {t * 1000:8.1f} ms")
    count = 25000 if quick else 100000
    folder = os.path.join(scratch, f"entries{count}")
    if not os.path.isdir(folder):
        os.mkdir(folder)
        for i in range(count):
            os.close(os.open(os.path.join(folder, f"e{i:07d}"), os.O_CREAT | os.O_WRONLY))
    once = peak_kib([omnisum, "md5sum", f"{folder}/*"])
    forty = peak_kib([omnisum, "md5sum"] + [f"{folder}/*"] * 40)
    print(f"  peak RSS for '*' over {count} files: given once {once} KiB, 40 times {forty} KiB")
    long_patterns(omnisum, scratch, runs, quick)
    leads = os.path.join(scratch, "leads")
    make_repeated(leads, b"\xe2", 100 << 20)
    plain = os.path.join(scratch, "plain")
    make_repeated(plain, b"a", 100 << 20)
    for label, path in (("0xE2 bytes only", leads), ("the letter a", plain)):
        t = best_time([omnisum, "sha256sum"], path, runs)
        print(f"  standard input of 100 MiB of {label}: {t * 1000:7.1f} ms ({100 / t:5.0f} MiB/s)")


def long_patterns(omnisum, scratch, runs, quick):
    """Patterns far longer than any name, against a star over the same folder: the
    matcher's cost must follow the states that are alive, not the pattern's length."""
    count = 25000 if quick else 100000
    # No name ends in b: the star's row is the listing and the matching alone.
    folder = os.path.join(scratch, f"names67-{count}")
    if not os.path.isdir(folder):
        os.mkdir(folder)
        for i in range(count):
            name = f"{i:07d}" + "xa" * 30
            os.close(os.open(os.path.join(folder, name), os.O_CREAT | os.O_WRONLY))
    rows = (("'*b'", "*b"),
            ("65,000 '?'", "?" * 65000),
            ("'*x' 65,000 times, then 'b'", "*x" * 65000 + "b"),
            ("130,000 literal bytes, then '*'", "x" * 130000 + "*"),
            ("'*a' 250 times (500 bytes)", "*a" * 250))
    star = None
    for label, pattern in rows:
        t = best_time([omnisum, "md5sum", f"{folder}/{pattern}"], None, runs)
        star = star or t
        print(f"  {label:30s} over {count} names of 67 bytes: {t * 1000:8.1f} ms"
              f" ({t / star:5.2f} x '*b', goal <= 3)")


def make_repeated(path, byte, size):
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    with open(path, "wb") as f:
        f.write(byte * size)


def big_stack():
    """Lets one process take 100,000 names: the room for arguments grows with the
    stack limit."""
    soft, hard = resource.getrlimit(resource.RLIMIT_STACK)
    want = 256 << 20
    if hard == resource.RLIM_INFINITY or hard >= want:
        resource.setrlimit(resource.RLIMIT_STACK, (want, hard))


def time_shells(scripts, cwd, env, runs, prefix=()):
    """Each script's times over rounds that run every script once, so that a busy
    moment of the machine falls on all of them alike; each run under the command
    words prefix (taskset's, to choose the cores)."""
    times = {key: [] for key in scripts}
    for _ in range(runs):
        for key, script in scripts.items():
            start = time.perf_counter()
            subprocess.run([*prefix, "bash", "-c", script], cwd=cwd, env=env,
                           stdout=subprocess.DEVNULL, check=True, preexec_fn=big_stack)
            times[key].append(time.perf_counter() - start)
    return times


def guide_block(guide, holding):
    """The shell block of the sharding guide that holds the text given."""
    for block in re.findall(r"```sh\n(.*?)```", guide, re.S):
        if holding in block:
            return block
    sys.exit(f"no block holding {holding!r} in docs/sharding.md")


def cpu_busy():
    """Seconds of processor time the whole machine spent busy and stolen by its
    host, and this process's children's, so far."""
    with open("/proc/stat") as f:
        ticks = [int(t) for t in f.readline().split()[1:9]]
    user, nice, system, _, _, irq, softirq, steal = ticks
    hertz = os.sysconf("SC_CLK_TCK")
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return ((user + nice + system + irq + softirq) / hertz, steal / hertz,
            children.ru_utime + children.ru_stime)


def openssl_ceiling(cores, pin):
    """Bytes a second that openssl speed -multi gives for SHA-256 over 128 KiB
    buffers on the cores of pin: the cores' digest ceiling. None if it cannot say."""
    help_text = subprocess.run(["openssl", "speed", "-help"], capture_output=True,
                               text=True).stderr
    seconds = ["-seconds", "3"] if "-seconds" in help_text else []
    out = subprocess.run([*pin, "openssl", "speed", "-multi", str(cores), "-bytes", "131072",
                          *seconds, "-evp", "sha256"], capture_output=True, text=True).stdout
    # The summary's last line: the sum over the processes, in 1000s of bytes a second.
    found = re.findall(r"^sha256\s+([\d.]+)k\s*$", out, re.M)
    return float(found[-1]) * 1000 if found else None


def old_script(source, scratch):
    """The script omnisum-shard was before the compiled program (commit e91c18b),
    extracted into scratch; None, with the reason, when the source cannot give it."""
    commit = "e91c18b"
    if not os.path.isdir(os.path.join(source, ".git")) and not os.path.isfile(
            os.path.join(source, ".git")):
        return None, "the source is not a git checkout"
    shown = subprocess.run(["git", "-C", source, "show", f"{commit}:contrib/omnisum-shard"],
                           capture_output=True)
    if shown.returncode != 0:
        return None, f"the checkout does not hold commit {commit}"
    path = os.path.join(scratch, f"omnisum-shard-{commit}")
    with open(path, "wb") as f:
        f.write(shown.stdout)
    return path, None


def few_bytes_tree(path, folders):
    """folders folders of 1000 files of a few bytes each, made once."""
    if os.path.isdir(path):
        return
    partial = path + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    os.mkdir(partial)
    for d in range(folders):
        folder = os.path.join(partial, f"d{d:03d}")
        os.mkdir(folder)
        for i in range(1000):
            fd = os.open(os.path.join(folder, f"f{i:03d}"), os.O_CREAT | os.O_WRONLY, 0o644)
            os.write(fd, b"%d\n" % (d * 1000 + i))
            os.close(fd)
    os.sync()
    os.rename(partial, path)


def escaped_names(escape, tree, names_path):
    with open(names_path, "wb") as f:
        subprocess.run(["sh", "-c", escape], cwd=tree, stdout=f, check=True)
    # Twice through the tree: every file and directory in the page cache.
    subprocess.run(["sh", "-c", "find . -type f -exec cat {} + > /dev/null"], cwd=tree,
                   check=True)


def same_as_one_run(shard_bin, link, tree, names_path, pattern=None):
    """Whether omnisum-shard prints one run's bytes over the tree; and one run's
    peak memory in KiB, and its seconds: one process over all the names, given on
    its command line (the raised stack limit makes the room, up to Linux's 6 MiB
    for all the arguments), or the names that `pattern` yields, which the
    program expands itself."""
    with open(names_path, "rb") as f:
        names = [n for n in f.read().split(b"\0") if n]
    words = [pattern.encode()] if pattern else [b"--", *names]
    one = subprocess.run([b"/usr/bin/time", b"-f", b"%e %M", os.fsencode(link), *words],
                         cwd=tree, capture_output=True, check=True, preexec_fn=big_stack)
    seconds, kib = one.stderr.decode().strip().splitlines()[-1].split()
    ours = subprocess.run(["/usr/bin/time", "-f", "%e %M", shard_bin], cwd=tree,
                          capture_output=True, check=True)
    ours_seconds, ours_kib = ours.stderr.decode().strip().splitlines()[-1].split()
    return (ours.stdout == one.stdout, len(names), int(kib), float(seconds), int(ours_kib),
            float(ours_seconds))


def shard_million(shard_bin, link, escape, scratch, runs, core_counts, env):
    """1,000,000 files of a few bytes in 1000 folders against 100,000 of them in
    100: omnisum-shard's best time against ten times its best over the smaller tree
    (rounds interleaved), and its peak memory against one run's over the same names.
    A million names (18 MB with their pointers) pass Linux's 6 MiB for a command
    line, so one run there takes the pattern '*/*', which yields the same names;
    over 100,000 it is measured both ways."""
    section("omnisum-shard over 1,000,000 files (of a few bytes, 1000 a folder)")
    trees = {count: os.path.join(scratch, f"few{count}") for count in (100000, 1000000)}
    for count, tree in trees.items():
        start = time.perf_counter()
        made = not os.path.isdir(tree)
        few_bytes_tree(tree, count // 1000)
        if made:
            print(f"  made {tree} in {time.perf_counter() - start:.0f} s")
    lines = []
    for count, tree in trees.items():
        names_path = os.path.join(scratch, f"names.few{count}")
        escaped_names(escape, tree, names_path)
        ways = ([(None, "on its command line")] if count <= 100000 else []) + [
            ("*/*", "as the pattern '*/*'")]
        for pattern, how in ways:
            same, named, kib, seconds, ours_kib, ours_seconds = same_as_one_run(
                shard_bin, link, tree, names_path, pattern)
            line = (f"  {count:,} files: peak memory omnisum-shard {ours_kib:,} KiB, one run"
                    f" {kib:,} KiB over the same {named:,} names {how}"
                    f" ({kib * 1024 / named:.0f} bytes a name; it took {seconds:.1f} s),"
                    f" ratio {ours_kib / kib:.2f} (goal <= 1); output"
                    f" {'the same as' if same else 'DIFFERENT FROM'} one run's")
            print(line)
            lines.append(line)
    # -c of the tree's own manifest, in path order and shuffled, against the
    # manifest run: in order the manifest is read beside the tree, not held.
    tree = trees[1000000]
    manifest = os.path.join(scratch, "few1000000.sha256")
    subprocess.run([shard_bin, "-q", "-o", manifest, tree], env=env, check=True)
    shuffled = manifest + ".shuffled"
    with open(manifest, "rb") as text:
        records = text.read().splitlines(True)
    random.Random(1).shuffle(records)
    with open(shuffled, "wb") as out:
        out.writelines(records)
    run_kib = peak_kib([shard_bin, "-q", tree])
    size_kib = os.path.getsize(manifest) // 1024
    for path, how in ((manifest, "in path order"), (shuffled, "shuffled")):
        kib = peak_kib([shard_bin, "-q", "-c", path, tree])
        line = (f"  -c of the 1,000,000 files' manifest ({size_kib:,} KiB) {how}: peak memory"
                f" {kib:,} KiB, the manifest run's {run_kib:,} KiB, ratio {kib / run_kib:.2f}")
        print(line)
        lines.append(line)
    for cores in core_counts:
        pin = ["taskset", "-c", f"0-{cores - 1}"]
        load = os.getloadavg()[0]
        times = {count: [] for count in trees}
        for _ in range(runs):
            for count, tree in trees.items():
                start = time.perf_counter()
                subprocess.run([*pin, shard_bin], cwd=tree, env=env, stdout=subprocess.DEVNULL,
                               check=True)
                times[count].append(time.perf_counter() - start)
        small, large = min(times[100000]), min(times[1000000])
        line = (f"  {cores} cores (load {load:.1f} to {os.getloadavg()[0]:.1f}; best of {runs}):"
                f" 100,000 files {small * 1000:.0f} ms, 1,000,000 files {large * 1000:.0f} ms:"
                f" {large / (10 * small):.2f} x ten times the 100,000 (goal <= 1.1)")
        print(line)
        lines.append(line)
    return lines


def shard_recipes(omnisum, scratch, runs, quick, core_counts, recipes, million):
    """omnisum-shard (the build's, beside omnisum), the guide's xargs recipe (-P 1 and
    -P nproc), GNU parallel's form, the script omnisum-shard was, and the peers
    (coreutils sha256sum through xargs -P N, sha256deep -r -j N), against one
    process over the same escaped names (given ready, without the walk); also that
    process after the walk, and one process a core over its share of the ready
    names. Each core count runs everything under taskset on that many cores; the
    table at the end holds every figure with the load it ran under."""
    section(f"sharded runs against one run (cores {', '.join(map(str, core_counts))} of"
            f" {os.cpu_count()}; best of {runs})")
    source = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    with open(os.path.join(source, "docs", "sharding.md"), encoding="utf-8") as f:
        guide = f.read()
    xargs_block = guide_block(guide, "xargs -0 -r -P")
    parallel_block = guide_block(guide, "parallel -0 -X")
    shard_bin = os.path.join(os.path.dirname(omnisum), "omnisum-shard")
    script, no_script = old_script(source, scratch)
    notes = []
    if script is None:
        notes.append(f"the script omnisum-shard was is left out: {no_script}")
    deep = shutil.which("sha256deep")
    if deep is None:
        notes.append("sha256deep is left out: not installed (apt-get install -y hashdeep)")
    coreutils = "/usr/bin/sha256sum"
    if not os.path.exists(coreutils):
        notes.append(f"coreutils' sha256sum is left out: no {coreutils}")
    if not shutil.which("parallel"):
        notes.append("parallel -X is left out: not installed (apt-get install -y parallel)")
    for note in notes:
        print(f"  ({note})")
    bin_dir = os.path.join(scratch, "bin")
    home = os.path.join(scratch, "home")
    os.makedirs(bin_dir, exist_ok=True)
    os.makedirs(home, exist_ok=True)
    link = os.path.join(bin_dir, "sha256sum")
    if os.path.exists(link):
        os.remove(link)
    shutil.copy(omnisum, link)
    env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], HOME=home)
    # Two large files for each of the most cores, so that every core has work
    # however the files fall.
    large_count = 2 * max(core_counts)
    small_count, large_size = (20000, 64 << 20) if quick else (100000, 256 << 20)
    small = os.path.join(scratch, f"small{small_count}")
    if recipes and not os.path.isdir(small):
        os.mkdir(small)
        block = os.urandom(1024)
        for d in range(small_count // 1000):
            os.mkdir(os.path.join(small, f"d{d:03d}"))
            for i in range(1000):
                with open(os.path.join(small, f"d{d:03d}", f"f{i:03d}"), "wb") as f:
                    f.write(block)
        os.sync()
    large = os.path.join(scratch, f"large{large_size >> 20}")
    os.makedirs(large, exist_ok=True)
    for i in range(large_count if recipes else 0):
        make_file(os.path.join(large, f"big{i:02d}"), large_size)
    for extra in glob.glob(os.path.join(glob.escape(large), "big*")):
        if not re.fullmatch(r"big\d\d", os.path.basename(extra)) or int(
                os.path.basename(extra)[3:]) >= large_count:
            os.remove(extra)
    trees = [(f"{small_count:,} × 1 KiB", small, 1000, small_count << 10),
             (f"{large_count} × {large_size >> 20} MiB", large, 1, large_count * large_size)]
    if not recipes:
        trees = []
    # The recipes name the program as "$sha256": here, the link above.
    env["sha256"] = link
    escape = next(line for line in xargs_block.splitlines()
                  if line.startswith("find ")).rstrip(" |")
    rows = []
    cells = {}  # (form, column) -> the table's cell
    columns = []
    for title, tree, per_shard, total_bytes in trees:
        names_path = os.path.join(scratch, "names")
        escaped_names(escape, tree, names_path)
        same = same_as_one_run(shard_bin, link, tree, names_path)[0]
        print(f"  {title}: omnisum-shard's output is"
              f" {'the same as' if same else 'DIFFERENT FROM'} one run's")
        for cores in core_counts:
            column = f"{title}, {cores} cores"
            columns.append(column)
            # The most the cores can give: one process a core over its share of the
            # ready list, dealt round-robin, with no walk and no merge.
            for share in glob.glob(glob.escape(names_path) + ".share.*"):
                os.remove(share)
            subprocess.run(["split", "-t", "\\0", "-n", f"r/{cores}", names_path,
                            names_path + ".share."], check=True)
            shares = sorted(glob.glob(glob.escape(names_path) + ".share.*"))
            # One process over all the names it is given (the stack is big enough).
            one_process = "xargs -0 -r -x -s 6000000 sha256sum --"
            bound = " ".join(f"{one_process} < {share} > /dev/null &" for share in shares) + " wait"
            recipe = xargs_block.replace("-n 1000", f"-n {per_shard}")
            scripts = {"one run": f"exec {one_process} < {names_path}",
                       "one run + walk": f"{escape} | {one_process}",
                       "bare shares": bound,
                       "omnisum-shard": f"exec {shard_bin} > /dev/null",
                       "omnisum-shard -j 1": f"exec {shard_bin} -j 1 > /dev/null",
                       "xargs -P 1": recipe.replace('-P "$(nproc)"', "-P 1"),
                       "xargs -P nproc": recipe}
            if shutil.which("parallel"):
                scripts["parallel -X"] = parallel_block
            if script is not None:
                scripts["script (e91c18b)"] = f"exec sh {script} > /dev/null"
            if os.path.exists(coreutils):
                # Its lines come in the order its processes end: a speed, not a manifest.
                scripts["coreutils xargs -P N"] = (
                    f"find . -type f -print0 | xargs -0 -r -P {cores} -n {per_shard}"
                    f" {coreutils} -- > /dev/null")
            if deep is not None:
                scripts["sha256deep -r -j N"] = f"exec {deep} -r -j {cores} . > /dev/null"
            pin = ["taskset", "-c", f"0-{cores - 1}"]
            load = os.getloadavg()[0]
            start, busy, stolen, ours = time.perf_counter(), *cpu_busy()
            times = time_shells(scripts, tree, env, runs, pin)
            busy_after, stolen_after, ours_after = cpu_busy()
            # What the machine's cores did for other processes while these ran.
            capacity = (time.perf_counter() - start) * os.cpu_count()
            others = max(0.0, busy_after - busy - (ours_after - ours)) / capacity
            conditions = (f"load {load:.1f} to {os.getloadavg()[0]:.1f}, other processes"
                          f" {others:.0%} of the machine's cores")
            print(f"  {title}, -n {per_shard}, {cores} cores ({conditions};"
                  f" stolen {(stolen_after - stolen) / capacity:.0%}):")
            # The ratio of the bests, and the median of each round's ratio: the
            # machine's speed drifts, and a round's forms run close together.
            one_run = times["one run"]
            bare_times = times["bare shares"]
            for key, runs_of_key in times.items():
                per_round = statistics.median(b / t for b, t in zip(bare_times, runs_of_key))
                of_bare = min(bare_times) / min(runs_of_key)
                speed_up = min(one_run) / min(runs_of_key)
                print(f"    {key:<22} best {min(runs_of_key) * 1000:6.0f} ms"
                      f"  {speed_up:5.2f}x of the best one run, {of_bare:.2f} of bare shares"
                      f" ({per_round:.2f} its round's, median)")
                rows.append(f"| {title} | {cores} | {key} | {min(runs_of_key) * 1000:.0f} |"
                            f" {speed_up:.2f} | {of_bare:.2f} | {conditions} |")
                cells[(key, column)] = (
                    f"{min(runs_of_key) * 1000:.0f} ms ({of_bare:.2f})")
            shard_best = min(times["omnisum-shard"])
            print(f"    omnisum-shard gives {min(bare_times) / shard_best:.2f} of the bare shares"
                  " (goal >= 1.00)")
            walk_ratio = min(times["one run + walk"]) / min(times["omnisum-shard -j 1"])
            print(f"    omnisum-shard -j 1 gives {walk_ratio:.2f} of one run + walk's speed"
                  " (goal >= 1.00)")
            cells[("omnisum-shard -j 1 against one run + walk", column)] = f"{walk_ratio:.2f}"
            if per_shard == 1:
                ceiling = openssl_ceiling(cores, pin)
                rate = total_bytes / shard_best
                if ceiling:
                    share = (f"{rate / ceiling:.2f} of openssl speed -multi {cores}"
                             f" ({ceiling / 1e9:.1f} GB/s)")
                    bare_share = f"; the bare shares {total_bytes / min(bare_times) / ceiling:.2f}"
                else:
                    share, bare_share = "openssl speed gave no figure", ""
                print(f"    omnisum-shard digests {rate / 1e9:.1f} GB/s: {share}"
                      f"{bare_share} (aim >= 0.8)")
                cells[("GB/s of omnisum-shard, of openssl speed", column)] = (
                    f"{rate / 1e9:.1f} ({share})")
    million_lines = []
    if million:
        million_lines = shard_million(shard_bin, link, escape, scratch, runs, core_counts, env)
    for note in notes if not rows else []:
        print(f"  ({note})")
    if not rows:
        return
    print(f"\n  The table ({os.cpu_count()} cores in the machine; best of {runs}; speed-up"
          " against one run on the same cores; bare shares: one process a core over its"
          " share of the ready names, no walk, no merge):\n")
    print("  | tree | cores | form | best ms | speed-up | of bare shares | conditions |")
    print("  | --- | --- | --- | --- | --- | --- | --- |")
    for row in rows:
        print("  " + row)
    print("\n  Each cell: best time (of the bare shares' speed):\n")
    print("  | form | " + " | ".join(columns) + " |")
    print("  | --- |" + " --- |" * len(columns))
    forms = list(dict.fromkeys(form for form, _ in cells))
    for form in forms:
        print(f"  | {form} | " + " | ".join(cells.get((form, c), "") for c in columns) + " |")
    for line in million_lines:
        print(line)
    for note in notes:
        print(f"  ({note})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--startup", action="store_true", help="only start-up and micro-benchmarks")
    parser.add_argument("--shard", action="store_true",
                        help="only the sharded recipe against one run")
    parser.add_argument("--costs", action="store_true",
                        help="only the costs that must not grow with the wrong thing")
    parser.add_argument("--shard-million", action="store_true",
                        help="omnisum-shard over 1,000,000 files against 100,000")
    parser.add_argument("--shard-cores", default=f"2,{os.cpu_count()}",
                        help="with --shard: the core counts to run on (default 2 and all)")
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--scratch", default=None)
    args = parser.parse_args()
    omnisum = os.path.abspath(os.path.join(args.build, "omnisum"))
    subprocess.run(["cmake", "--build", args.build, "--target", "omnisum", "omnisum-shard",
                    "bench_tools"],
                   check=True, stdout=subprocess.DEVNULL)
    tools = os.path.abspath(os.path.join(args.build, "bench"))
    scratch = args.scratch or tempfile.mkdtemp(prefix="omnisum-bench-")
    os.makedirs(scratch, exist_ok=True)
    size = (256 if args.quick else 1024) << 20
    runs = 1 if args.quick else 3
    if args.shard or args.shard_million:
        cores = [int(c) for c in args.shard_cores.split(",")]
        shard_recipes(omnisum, scratch, 2 if args.quick else 7, args.quick, cores, args.shard,
                      args.shard_million)
        return
    if args.costs:
        costs(omnisum, scratch, runs, args.quick)
        return
    big = os.path.join(scratch, "big")
    small = os.path.join(scratch, "small")
    if not args.startup:
        make_file(big, size)
        make_file(small, 1024)
        warm(big)
    print(f"omnisum: {omnisum} ({os.path.getsize(omnisum)} bytes); data in {scratch}")
    startup(omnisum, tools, scratch, args.quick)
    micro(tools)
    if args.startup:
        return
    stdin_mode(omnisum, big, small, runs)
    file_mode(omnisum, big, small, runs)
    many_files(omnisum, scratch, runs)
    expansion(omnisum, scratch, runs, args.quick)
    costs(omnisum, scratch, runs, args.quick)


if __name__ == "__main__":
    main()
