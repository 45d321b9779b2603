#!/usr/bin/env python3
"""omnisum-shard on cold trees, against the storage's own limits. Run as root:

  python3 bench/cold_bench.py [--build build/release] [--form LABEL=COMMAND ...]
                              [--rounds 3] [--small-files 100000] [--image PATH]
                              [--keep-image] [--drop-caches]

It needs fio, losetup, mkfs.ext4, mount and find (apt-get install -y fio util-linux
e2fsprogs findutils) and installs nothing. It makes an ext4 image (sparse, about 6 GiB
of data) holding four trees:

  small: --small-files × 4 KiB in folders of 100 (100,000 or 200,000)
  mid:   20,000 × 64 KiB in folders of 1,000
  large: 16 × 256 MiB
  walk:  10,000 folders of 10 empty files each, 100 folders to a parent

attaches it with `losetup --direct-io=on` (so that this system's page cache holds
nothing of the image's backing file) and mounts it read-only (no access time written
back) before each run, each time through a loop device attached anew: a remount of
the same device would take up the old superblock and its cache wherever something
still held it (a mount namespace made in the meantime keeps a copy of the mount). --drop-caches also drops the whole machine's
caches before each run, which the other users of a shared machine pay for.

A run counts as cold only when the loop device's sector count (/sys/block/loopN/stat)
says that it read at least 0.9 of what the tree holds (its files' bytes, or one block
for each folder of the walk); one that read less is thrown out and said so.

Each round runs fio over the large files for the ceilings (direct I/O, libaio: 4 KiB
random at depth 32, 64 KiB random at depth 32, 1 MiB sequential at depth 8), every
form over every tree, and `find -type f -size -1` over the walk, which examines each
file as the tool does. The figures are the best of the rounds; the shares:

  small  files a second / fio's 4 KiB IOPS       (goal >= 0.7)
  mid    bytes a second / fio's 64 KiB bandwidth (goal >= 0.7)
  large  bytes a second / fio's 1 MiB sequential (goal >= 0.95)
  walk   find's time / the form's time           (goal >= 3)

A form is a label and the command words that the tree's path is appended to, e.g.
--form 'main=/tmp/main/omnisum-shard' --form 'j32=build/release/omnisum-shard -j 32';
by default the build's omnisum-shard. The loop device and the mount are removed on
every way out; the image stays for the next call with --image, unless not kept.
"""
import argparse
import json
import os
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

LAYOUT = "omnisum cold trees 1"  # The marker's text: a changed layout makes a new image.
LARGE_COUNT, LARGE_SIZE = 16, 256 << 20
MID_COUNT, MID_SIZE, MID_PER_FOLDER = 20000, 64 << 10, 1000
SMALL_SIZE, SMALL_PER_FOLDER = 4 << 10, 100
WALK_FOLDERS, WALK_PER_FOLDER, WALK_PER_PARENT = 10000, 10, 100
NEEDED = {"fio": "fio", "losetup": "util-linux", "mkfs.ext4": "e2fsprogs",
          "mount": "mount", "umount": "mount", "blockdev": "util-linux", "find": "findutils"}


class Interrupted(Exception):
    pass


def on_signal(number, _frame):
    raise Interrupted(signal.Signals(number).name)


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, **kwargs)


class Image:
    """The image attached to a loop device and mounted at a folder of its own; close()
    unmounts and detaches whatever is still there."""

    def __init__(self, path):
        self.path = path
        self.device = None
        self.mount_point = tempfile.mkdtemp(prefix="omnisum-cold-mnt-")
        self.mounted = False

    def attach(self):
        self.device = run(["losetup", "--find", "--show", "--direct-io=on", self.path],
                          capture_output=True, text=True).stdout.strip()
        name = os.path.basename(self.device)
        with open(f"/sys/block/{name}/loop/dio") as f:
            if f.read().strip() != "1":
                raise SystemExit(f"{self.device} took no direct I/O: the backing file's"
                                 " file system does not allow it; give --image elsewhere")

    def mount(self, read_only=True, drop_caches=False):
        if self.mounted:
            run(["umount", self.mount_point])
            self.mounted = False
        # A mount of the same device takes up its old superblock, cache and all,
        # where something still holds it (a mount namespace made meanwhile keeps
        # a copy of the mount): each mount is of a device attached anew.
        run(["losetup", "-d", self.device])
        self.device = None
        self.attach()
        run(["blockdev", "--flushbufs", self.device])
        if drop_caches:
            with open("/proc/sys/vm/drop_caches", "w") as f:
                f.write("3\n")
        options = "ro,noatime" if read_only else "rw,noatime"
        run(["mount", "-t", "ext4", "-o", options, self.device, self.mount_point])
        self.mounted = True

    def sectors_read(self):
        with open(f"/sys/block/{os.path.basename(self.device)}/stat") as f:
            return int(f.read().split()[2])

    def in_flight(self):
        with open(f"/sys/block/{os.path.basename(self.device)}/inflight") as f:
            return int(f.read().split()[0])

    def close(self):
        if self.mounted:
            if subprocess.run(["umount", self.mount_point]).returncode != 0:
                subprocess.run(["umount", "-l", self.mount_point])
            self.mounted = False
        if self.device:
            subprocess.run(["losetup", "-d", self.device])
            self.device = None
        if os.path.isdir(self.mount_point):
            os.rmdir(self.mount_point)


def write_file(path, size, block):
    with open(path, "wb") as f:
        left = size
        while left:
            piece = block[:min(left, len(block))]
            f.write(piece)
            left -= len(piece)


def make_trees(root, small_files):
    block = os.urandom(16 << 20)
    small = os.path.join(root, "small")
    os.mkdir(small)
    for i in range(small_files):
        folder = os.path.join(small, f"d{i // SMALL_PER_FOLDER:04d}")
        if i % SMALL_PER_FOLDER == 0:
            os.mkdir(folder)
        # Each file's bytes differ, so that nothing below can share them.
        offset = (i * 4099) % (len(block) - SMALL_SIZE)
        with open(os.path.join(folder, f"f{i % SMALL_PER_FOLDER:03d}"), "wb") as f:
            f.write(block[offset:offset + SMALL_SIZE])
    mid = os.path.join(root, "mid")
    os.mkdir(mid)
    for i in range(MID_COUNT):
        folder = os.path.join(mid, f"d{i // MID_PER_FOLDER:02d}")
        if i % MID_PER_FOLDER == 0:
            os.mkdir(folder)
        offset = (i * 65537) % (len(block) - MID_SIZE)
        with open(os.path.join(folder, f"f{i % MID_PER_FOLDER:04d}"), "wb") as f:
            f.write(block[offset:offset + MID_SIZE])
    large = os.path.join(root, "large")
    os.mkdir(large)
    for i in range(LARGE_COUNT):
        write_file(os.path.join(large, f"big{i:02d}"), LARGE_SIZE, block)
    walk = os.path.join(root, "walk")
    os.mkdir(walk)
    for i in range(WALK_FOLDERS):
        folder = os.path.join(walk, f"p{i // WALK_PER_PARENT:02d}", f"d{i % WALK_PER_PARENT:02d}")
        os.makedirs(folder)
        for j in range(WALK_PER_FOLDER):
            os.close(os.open(os.path.join(folder, f"e{j}"), os.O_CREAT | os.O_WRONLY, 0o644))
    os.sync()


def prepare(image, small_files):
    """Attaches the image, making it first when it is not there with this layout."""
    marker_text = f"{LAYOUT} small={small_files}\n"
    if os.path.exists(image.path):
        image.attach()
        image.mount()
        marker = os.path.join(image.mount_point, "complete")
        if os.path.exists(marker) and open(marker).read() == marker_text:
            return
        image.close()
        image.mount_point = tempfile.mkdtemp(prefix="omnisum-cold-mnt-")
        os.remove(image.path)
    start = time.perf_counter()
    data = small_files * 8192 + MID_COUNT * (MID_SIZE + 4096) + LARGE_COUNT * LARGE_SIZE
    with open(image.path, "wb") as f:
        f.truncate(data + (1 << 30))
    inodes = small_files + MID_COUNT + WALK_FOLDERS * (WALK_PER_FOLDER + 1) + 50000
    # Inode tables and the journal written now, not by a background thread during a run.
    run(["mkfs.ext4", "-q", "-F", "-N", str(inodes), "-E",
         "lazy_itable_init=0,lazy_journal_init=0", image.path])
    image.attach()
    image.mount(read_only=False)
    make_trees(image.mount_point, small_files)
    with open(os.path.join(image.mount_point, "complete"), "w") as f:
        f.write(marker_text)
    image.mount()
    print(f"made {image.path} in {time.perf_counter() - start:.0f} s")


def fio(image, name, rw, block_size, depth, seconds):
    """Bytes and operations a second of one fio job over the large files."""
    large = os.path.join(image.mount_point, "large")
    files = ":".join(os.path.join(large, f"big{i:02d}") for i in range(LARGE_COUNT))
    out = run(["fio", "--name", name, "--readonly", "--filename", files, "--rw", rw,
               "--bs", block_size, "--iodepth", str(depth), "--ioengine", "libaio",
               "--direct", "1", "--time_based", "--runtime", str(seconds),
               "--output-format", "json"], capture_output=True, text=True).stdout
    read = json.loads(out)["jobs"][0]["read"]
    return read["bw_bytes"], read["iops"]


def timed_cold(image, argv, cwd, drop_caches):
    """Seconds of one run after a remount, the requests it kept in flight on average,
    and the sectors it read."""
    image.mount(drop_caches=drop_caches)
    samples = []
    done = threading.Event()

    def sample():
        while not done.wait(0.005):
            samples.append(image.in_flight())

    sampler = threading.Thread(target=sample)
    before = image.sectors_read()
    sampler.start()
    start = time.perf_counter()
    try:
        run(argv, cwd=cwd, stdout=subprocess.DEVNULL)
    finally:
        elapsed = time.perf_counter() - start
        done.set()
        sampler.join()
    read = image.sectors_read() - before
    return elapsed, (statistics.mean(samples) if samples else 0.0), read


def cpu_busy():
    """Seconds the machine's processors spent busy, and this process's children's."""
    with open("/proc/stat") as f:
        user, nice, system, _, _, irq, softirq = (int(t) for t in f.readline().split()[1:8])
    hertz = os.sysconf("SC_CLK_TCK")
    children = os.times()
    return ((user + nice + system + irq + softirq) / hertz,
            children.children_user + children.children_system)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release")
    parser.add_argument("--form", action="append", default=[],
                        help="LABEL=COMMAND: a command the tree's path is appended to")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--small-files", type=int, choices=(100000, 200000), default=100000)
    parser.add_argument("--fio-seconds", type=int, default=5)
    parser.add_argument("--image", default="/tmp/omnisum-cold.img")
    parser.add_argument("--keep-image", action="store_true",
                        help="leave the image for the next call")
    parser.add_argument("--drop-caches", action="store_true",
                        help="also drop the whole machine's caches before each run")
    parser.add_argument("--trees", default="small,mid,large,walk")
    args = parser.parse_args()
    missing = [f"{tool} ({package})" for tool, package in NEEDED.items() if not shutil.which(tool)]
    if missing:
        raise SystemExit("cold_bench.py needs " + ", ".join(missing) + ": apt-get install -y "
                         + " ".join(sorted({NEEDED[t.split()[0]] for t in missing})))
    if os.geteuid() != 0:
        raise SystemExit("cold_bench.py runs as root: it attaches and mounts an image")
    forms = {}
    for form in args.form or [f"omnisum-shard={os.path.join(args.build, 'omnisum-shard')}"]:
        label, _, command = form.partition("=")
        words = shlex.split(command)
        words[0] = os.path.abspath(words[0]) if os.sep in words[0] else words[0]
        forms[label] = words
    trees = args.trees.split(",")
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, on_signal)
    image = Image(os.path.abspath(args.image))
    try:
        prepare(image, args.small_files)
        report(image, forms, trees, args)
    except Interrupted as interrupt:
        print(f"ended by {interrupt}", file=sys.stderr)
        sys.exit(1)
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        image.close()
        if not args.keep_image and os.path.exists(image.path):
            os.remove(image.path)


def report(image, forms, trees, args):
    small_files = args.small_files
    sizes = {"small": (small_files, small_files * SMALL_SIZE),
             "mid": (MID_COUNT, MID_COUNT * MID_SIZE),
             "large": (LARGE_COUNT, LARGE_COUNT * LARGE_SIZE),
             "walk": (WALK_FOLDERS * WALK_PER_FOLDER, 0)}
    # What a cold run must read: the files' bytes, or a block a folder.
    least = {tree: int(0.9 * (size if size else WALK_FOLDERS * 4096) / 512)
             for tree, (_, size) in sizes.items()}
    runners = {tree: dict(forms) for tree in trees}
    if "walk" in runners:
        runners["walk"]["find"] = ["find", ".", "-type", "f", "-size", "-1"]
    times = {(tree, label): [] for tree in trees for label in runners[tree]}
    flight = {key: [] for key in times}
    ceilings = {"4k": [], "64k": [], "1m": []}
    thrown = []
    load_before = os.getloadavg()[0]
    start, busy, ours = time.perf_counter(), *cpu_busy()
    for round_number in range(args.rounds):
        image.mount()
        ceilings["4k"].append(fio(image, "r4k", "randread", "4k", 32, args.fio_seconds)[1])
        ceilings["64k"].append(fio(image, "r64k", "randread", "64k", 32, args.fio_seconds)[0])
        ceilings["1m"].append(fio(image, "s1m", "read", "1m", 8, args.fio_seconds)[0])
        for tree in trees:
            cwd = os.path.join(image.mount_point, tree)
            for label, words in runners[tree].items():
                argv = words if label == "find" and tree == "walk" else words + [cwd]
                elapsed, in_flight, read = timed_cold(image, argv, cwd, args.drop_caches)
                if read < least[tree]:
                    thrown.append(f"round {round_number + 1}, {tree}, {label}: read"
                                  f" {read * 512 / 1e6:.1f} MB, less than {least[tree] * 512 / 1e6:.1f}")
                    continue
                times[(tree, label)].append(elapsed)
                flight[(tree, label)].append(in_flight)
        print(f"  round {round_number + 1} of {args.rounds} done"
              f" (load {os.getloadavg()[0]:.1f})", flush=True)
    capacity = (time.perf_counter() - start) * os.cpu_count()
    busy_after, ours_after = cpu_busy()
    others = max(0.0, busy_after - busy - (ours_after - ours)) / capacity
    best4k, best64k, best1m = (max(ceilings[k]) for k in ("4k", "64k", "1m"))
    print(f"\nmachine: {os.cpu_count()} cores; image {image.path} on"
          f" {filesystem_of(os.path.dirname(image.path))}, loop with direct I/O; load"
          f" {load_before:.1f} to {os.getloadavg()[0]:.1f}, other processes {others:.0%} of"
          f" the cores; best of {args.rounds} rounds")
    print(f"fio, direct: 4 KiB random at depth 32 {best4k / 1000:.1f}k IOPS"
          f" ({', '.join(f'{c / 1000:.1f}k' for c in ceilings['4k'])}); 64 KiB random at depth"
          f" 32 {best64k / 1e6:.0f} MB/s; 1 MiB sequential at depth 8 {best1m / 1e6:.0f} MB/s")
    print("\n| tree | form | best s | median s | rate | in flight | share | goal |")
    print("| --- | --- | --- | --- | --- | --- | --- | --- |")
    titles = {"small": f"{small_files:,} × 4 KiB", "mid": f"{MID_COUNT:,} × 64 KiB",
              "large": f"{LARGE_COUNT} × 256 MiB",
              "walk": f"{WALK_FOLDERS:,} folders of {WALK_PER_FOLDER} empty files"}
    for tree in trees:
        files, size = sizes[tree]
        find_times = times.get((tree, "find"), [])
        for label in runners[tree]:
            got = times[(tree, label)]
            if not got:
                print(f"| {titles[tree]} | {label} | no cold run | | | | | |")
                continue
            best = min(got)
            if tree == "small":
                rate, share, goal = f"{files / best / 1000:.1f}k files/s", files / best / best4k, 0.7
            elif tree == "mid":
                rate, share, goal = f"{size / best / 1e6:.0f} MB/s", size / best / best64k, 0.7
            elif tree == "large":
                rate, share, goal = f"{size / best / 1e6:.0f} MB/s", size / best / best1m, 0.95
            else:
                rate = f"{files / best / 1000:.1f}k files/s"
                share = min(find_times) / best if find_times else float("nan")
                goal = 3 if label != "find" else 1
            print(f"| {titles[tree]} | {label} | {best:.2f} | {statistics.median(got):.2f} |"
                  f" {rate} | {statistics.mean(flight[(tree, label)]):.1f} | {share:.2f} |"
                  f" {goal} |")
    for note in thrown:
        print(f"(thrown out, not cold: {note})")


def filesystem_of(path):
    out = subprocess.run(["df", "--output=source,fstype", path], capture_output=True,
                         text=True).stdout.split()
    return " ".join(out[-2:]) if len(out) >= 2 else "?"


if __name__ == "__main__":
    main()
