#!/usr/bin/env bash
# omnisum-shard's tree engine at the edges of what the machine gives: too
# few descriptors, threads that cannot start, memory running out, a regular
# file whose read would block, and the lines of standard output held past
# memory's bound in a temporary file that cannot be written. A run either
# prints one run's bytes with status 0, or fails with its status and a
# message, prints nothing and leaves nothing behind.
#   shard_engine_test.sh OMNISUM-SHARD OMNISUM
# The limits of address space skip under the sanitizers (OMNISUM_SANITIZED:
# their run-time reserves terabytes) and qemu-user (OMNISUM_EMULATED), and
# so do the limits of descriptors under the sanitizers; the
# injected read skips without strace; the full and read-only TMPDIR skip
# where no private mount namespace can be had.
set -euo pipefail
work=$(mktemp -d /tmp/shard-engine.XXXXXX)
trap 'chmod -R u+rwx "$work" 2>/dev/null || :; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
chmod 755 "$work"
# Descriptors the caller left open (CTest's among them) would count against
# the limits below.
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  if [ "$fd" -gt 2 ] && [ "$fd" != 255 ]; then eval "exec $fd>&-"; fi
done
bin=$work/bin
mkdir "$bin"
cp "$1" "$bin/omnisum-shard"
cp "$2" "$bin/omnisum"
shard=$bin/omnisum-shard
export LC_ALL=C
unset TMPDIR
limits=''
if [ -n "${OMNISUM_SANITIZED-}" ]; then
  limits="the sanitizers' run-time reserves more address space than the limits"
elif [ -n "${OMNISUM_EMULATED-}" ]; then
  limits="under qemu-user the emulator reserves more address space than the limits"
elif ! command -v prlimit >/dev/null; then
  limits="prlimit is missing (util-linux)"
fi

# WORDS...: runs WORDS from the test's folder, its status in $status, its
# output in $work/out and $work/err.
run() {
  status=0
  (cd "$work" && "$@") >"$work/out" 2>"$work/err" || status=$?
}
# WHAT EXPECTED: the last run printed EXPECTED's bytes with status 0.
right() {
  [ "$status" = 0 ] || fail "$1: status $status: $(head -c 300 "$work/err")"
  cmp -s "$2" "$work/out" || fail "$1: the output differs from one run's"
}
# WHAT STATUS PATTERN: the last run exited STATUS with a message matching
# PATTERN, printed nothing, and left no temporary file of -o.
failed_cleanly() {
  [ "$status" = "$2" ] || fail "$1: status $status, not $2: $(head -c 300 "$work/err")"
  [ ! -s "$work/out" ] || fail "$1: printed $(wc -c <"$work/out") bytes"
  [ -z "$3" ] || grep -Eq -- "$3" "$work/err" || fail "$1: no message saying $3: $(cat "$work/err")"
  [ -z "$(find "$work" -name '.omnisum-shard.*')" ] || fail "$1: left -o's temporary file"
  echo "$1: status $status, nothing printed${3:+: $(head -1 "$work/err")}"
}

# A flat folder of 1,000 files, and 300 folders of one file each.
python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
os.mkdir(work + '/flat')
for i in range(1, 1001):
    with open('%s/flat/f%d' % (work, i), 'w') as f:
        f.write('%d\n' % i)
for i in range(1, 301):
    os.makedirs('%s/folders/d%d' % (work, i))
    with open('%s/folders/d%d/f' % (work, i), 'w') as f:
        f.write('%d\n' % i)
PY
(cd "$work/flat" && "$bin/omnisum" sha256sum '*') >"$work/flat.expected"
(cd "$work/folders" && "$bin/omnisum" sha256sum '*/f') >"$work/folders.expected"
[ "$(wc -l <"$work/flat.expected")" = 1000 ] || fail "the reference run over flat"
# Batches of one file each, handed over and freed as fast as they come.
for words in "-j 1" "-j 3 -n 1" "-j 8 -n 1"; do
  for attempt in 1 2 3 4 5 6 7 8; do
    # shellcheck disable=SC2086 # the options are words
    run "$shard" $words folders
    right "$words over 300 folders, run $attempt" "$work/folders.expected"
  done
done

# Under the sanitizers their run-time needs descriptors of its own, and
# reports its own failure to get one.
if [ -n "${OMNISUM_SANITIZED-}" ]; then
  echo "skipped part: descriptors running out: the sanitizers' run-time needs descriptors of its own"
else
  # Descriptors running out drop no line: each run prints every line, or fails
  # naming the cause. A batch lets its folder go once digested, so 300
  # folders pass under a limit of 16 descriptors.
  for attempt in 1 2 3 4 5; do
    run bash -c 'ulimit -n 6 && exec "$0" -q -j 4 -n 1 flat' "$shard"
    if [ "$status" = 0 ]; then
      right "-j 4 -n 1 under 6 descriptors, run $attempt" "$work/flat.expected"
    else
      failed_cleanly "-j 4 -n 1 under 6 descriptors, run $attempt" 1 'Too many open files'
    fi
  done
  run bash -c 'ulimit -n 16 && exec "$0" -q -j 1 folders' "$shard"
  right "300 folders under 16 descriptors" "$work/folders.expected"
  # The same behind a file of 64 MiB at the head, while the other worker
  # digests the folders that wait in the window for it.
  mkdir "$work/folders/+"
  head -c $((64 << 20)) /dev/zero >"$work/folders/+/zeros"
  (cd "$work/folders" && "$bin/omnisum" sha256sum '*/*') >"$work/folders.expected"
  run bash -c 'ulimit -n 24 && exec "$0" -q -j 2 -n 1 folders' "$shard"
  right "300 folders behind a long file under 24 descriptors" "$work/folders.expected"

  # -o streamed while the walk fails mid-tree: the lines of a/ (more than a
  # write's worth) went into the new file, the walk then fails in a chain of
  # folders deeper than the descriptors allow: the old file stays whole and
  # the new one is gone. (The worker may meet the shortage first.)
  mkdir -p "$work/mid/a" "$work/mid/z$(printf '/d%.0s' $(seq 40))"
  echo x >"$work/mid/a/0"
  python3 -c '
import os, sys
for i in range(8000):
    os.link(sys.argv[1] + "/0", "%s/%s%d" % (sys.argv[1], "m" * 150, i))' "$work/mid/a"
  echo old >"$work/old.manifest"
  run bash -c 'ulimit -n 24 && exec "$0" -q -j 1 -o old.manifest mid' "$shard"
  failed_cleanly "-o while the walk fails past 1 MiB of lines" 1 'mid/.*: Too many open files'
  [ "$(cat "$work/old.manifest")" = old ] || fail "-o's old file changed by a failed run"
fi

# Threads that cannot start: stacks of 1 GiB under an address space of
# 1.5 GiB start the thread that waits for signals but no worker, and the
# run digests in its own thread; under 0.85 GiB not even that one starts:
# status 3 and the cause; under 2.7 GiB one worker of four starts.
if [ -n "$limits" ]; then
  echo "skipped part: threads that cannot start: $limits"
else
  run prlimit --stack=1073741824 --as=1610612736 -- "$shard" -j 4 flat
  right "no worker thread could start" "$work/flat.expected"
  run prlimit --stack=1073741824 --as=900000000 -- "$shard" -j 4 flat
  failed_cleanly "no thread could start" 3 'starting the thread that waits for signals: '
  run prlimit --stack=1073741824 --as=2900000000 -- "$shard" -j 4 -n 1 flat
  right "one worker thread of four started" "$work/flat.expected"
fi

# Memory running out: 100,000 names of 250 bytes in one folder under 32 MiB
# of address space, where a small tree runs: status 3, no line, no -o file.
if [ -n "$limits" ]; then
  echo "skipped part: memory running out: $limits"
else
  python3 - "$work/many" <<'PY'
import os, sys
folder = sys.argv[1]
os.mkdir(folder)
stem = 'n' * 240
for source in range(2):
    open(os.path.join(folder, str(source)), 'w').close()
for i in range(100000):
    os.link(os.path.join(folder, str(i // 50000)), os.path.join(folder, '%s%08d' % (stem, i)))
PY
  run prlimit --stack=1048576 --as=33554432 -- "$shard" -q -j 2 flat
  right "a small tree under 32 MiB" "$work/flat.expected"
  run prlimit --stack=1048576 --as=33554432 -- "$shard" -q -j 2 many
  failed_cleanly "a large folder under 32 MiB, to standard output" 3 ''
  run prlimit --stack=1048576 --as=33554432 -- "$shard" -q -j 2 -o old.manifest many
  failed_cleanly "a large folder under 32 MiB, with -o" 3 ''
  [ "$(cat "$work/old.manifest")" = old ] || fail "-o's old file changed by a run out of memory"
  rm -rf "$work/many"
fi

# A regular file whose read would block (as /proc/kmsg's does) cannot be
# read: no line and "unreadable:" under -c, never waited on. The first read
# of flat/f7 is made to answer EAGAIN.
if ! command -v strace >/dev/null || [ -n "${OMNISUM_SANITIZED-}${OMNISUM_EMULATED-}" ]; then
  echo "skipped part: a read that would block: strace is missing, or traces no program here"
else
  cp "$work/flat.expected" "$work/flat.manifest"
  grep -v '  f7$' "$work/flat.expected" >"$work/without-f7"
  block=(strace -f -qq -o /dev/null -P "$work/flat/f7" -e trace=read
         -e inject=read:error=EAGAIN:when=1)
  run "${block[@]}" "$shard" -j 2 flat
  right "a read of flat/f7 that would block" "$work/without-f7"
  run "${block[@]}" "$shard" -j 2 -c flat.manifest flat
  [ "$status" = 1 ] && [ "$(cat "$work/out")" = "unreadable: f7" ] ||
    fail "-c with a read that would block: status $status: $(cat "$work/out" "$work/err")"
fi

# Standard output's lines past 16 MiB go to a temporary file in TMPDIR,
# which nothing names: 50,000 lines of 380 bytes come out whole and leave
# TMPDIR empty. A TMPDIR that is missing, read-only or full fails the run
# with status 2 and the cause, with nothing on standard output.
mkdir -p "$work/big/d" "$work/tmp"
echo z >"$work/big/d/0"
python3 -c '
import os, sys
for i in range(50000):
    os.link(sys.argv[1] + "/0", "%s/%s%06d" % (sys.argv[1], "b" * 240, i))' "$work/big/d"
run "$shard" -a sha512sum -q -o big.manifest big
[ "$status" = 0 ] && [ "$(wc -c <"$work/big.manifest")" -gt $((16 << 20)) ] ||
  fail "the reference manifest of big: status $status"
run env TMPDIR="$work/tmp" "$shard" -a sha512sum -q big
right "standard output past 16 MiB" "$work/big.manifest"
[ -z "$(ls -A "$work/tmp")" ] || fail "the lines' temporary file left in TMPDIR"
run env TMPDIR="$work/no such folder" "$shard" -a sha512sum -q big
failed_cleanly "a missing TMPDIR" 2 'a temporary file in .*no such folder: No such file'
if [ "$(id -u)" = 0 ]; then private=(unshare --mount); else private=(unshare --user --map-root-user --mount); fi
if ! "${private[@]}" true 2>/dev/null; then
  echo "skipped part: a full and a read-only TMPDIR: no private mount namespace here"
else
  for how in "ro" "size=1m"; do
    run "${private[@]}" sh -c '
      mount -t tmpfs -o "$1" tmpfs "$2" || exit 99
      TMPDIR=$2 "$3" -a sha512sum -q big && status=0 || status=$?
      [ -z "$(ls -A "$2")" ] || { echo "left in TMPDIR: $(ls -A "$2")" >&2; exit 98; }
      exit "$status"' sh "$how" "$work/tmp" "$shard"
    [ "$status" != 99 ] || fail "mounting a tmpfs ($how): $(cat "$work/err")"
    failed_cleanly "a TMPDIR mounted $how" 2 'a temporary file in .*: (Read-only file system|No space left on device)'
  done
fi
echo "all parts passed"
