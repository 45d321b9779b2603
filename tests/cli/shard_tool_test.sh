#!/usr/bin/env bash
# omnisum-shard as its user meets it: one run's bytes over hostile names with
# every way of sharing them out, files it must pass over or cannot read, files
# that grow or vanish while it runs, its output failing, signals while it
# works, -o, its progress line, -j's default and usage errors; with GNU
# parallel also -p and -S. Each failure must give its status, a message,
# nothing on standard output, and leave no process and no temporary file.
#   shard_tool_test.sh OMNISUM-SHARD OMNISUM
# A run that must stand still while the test acts is held by strace at one
# call, so no time decides anything; those parts skip under qemu-user
# (OMNISUM_EMULATED: strace would trace the emulator) and in a sanitized
# build (OMNISUM_SANITIZED: its leak checker refuses ptrace). The -p part
# skips without GNU parallel, and fails instead under CI=true.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
hold=$here/shard_hold.py

work=$(mktemp -d /tmp/shard-tool.XXXXXX)
# What a run left running in the test's folder goes too; strace's tracers,
# killed to let a held run go on, are no run's.
left_running() {
  local proc found=''
  for proc in $(find /proc -mindepth 2 -maxdepth 2 -name cwd \( -lname "$work" -o -lname "$work/*" \) \
    -printf '%h\n' 2>/dev/null); do
    [ "$(cat "$proc/comm" 2>/dev/null)" = strace ] || found+=" ${proc#/proc/}"
  done
  printf '%s' "$found"
}
cleanup() {
  local proc
  for proc in $(find /proc -mindepth 2 -maxdepth 2 -name cwd \( -lname "$work" -o -lname "$work/*" \) \
    -printf '%h\n' 2>/dev/null); do
    kill -KILL "${proc#/proc/}" 2>/dev/null || :
  done
  chmod -R u+rwx "$work" 2>/dev/null || :
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Whatever the machine's user may reach: the test's folder under /tmp, and
# copies of the executables in it (the build may be in a folder only root
# enters).
chmod 755 "$work"
bin=$work/bin
mkdir "$bin"
cp "$1" "$bin/omnisum-shard"
cp "$2" "$bin/omnisum"
for name in md5sum sha256sum sha512sum sha3sum256; do ln "$bin/omnisum" "$bin/$name"; done
shard=$bin/omnisum-shard
export PATH=$bin:$PATH LC_ALL=C
unset CDPATH

traced=''
if [ -n "${OMNISUM_EMULATED-}" ]; then
  traced="under qemu-user strace traces the emulator, not the program"
elif [ -n "${OMNISUM_SANITIZED-}" ]; then
  traced="the sanitizers' leak checker refuses ptrace"
elif ! command -v strace >/dev/null; then
  traced="strace is missing (apt-get install strace)"
fi
# PART: prints "skipped part" and yields 1 when no pseudo-terminal can be
# made (a build chroot without /dev/pts).
can_pty() {
  local why
  why=$(python3 "$hold" can-pty 2>&1) && return 0
  echo "skipped part: $1: $why"
  return 1
}
# PART: prints "skipped part" and yields 1 when runs cannot be held.
can_hold() {
  [ -z "$traced" ] && return 0
  echo "skipped part: $1: $traced"
  return 1
}

# The tree: hostile names, the order traps a-c, a.txt against a/ (one run
# sorts whole paths, '-' and '.' before '/'), links, a named pipe, a socket
# and 300 files for the workers to share.
tree=$work/tree
mkdir -p "$tree/a" "$tree/sub" "$tree/-d/--" "$tree"/$'\xff dir' "$tree/dir*?[x]"
names=('a b' ' lead' 'trail ' $'tab\there' $'line\nfeed' $'\xe9t\xe9' $'caf\xc3\xa9' '*' '?'
       '[ab]' ']' 'back\slash' '-x' '--' '-install' '-h' 'a-c' 'a/b' 'a.txt' 'a/c d'
       '-d/--/-n' $'\xff dir/\x80' 'dir*?[x]/*' 'dir*?[x]/[x]' 'a/-')
for name in "${names[@]}"; do printf '%s\n' "$name" >"$tree/$name"; done
for i in $(seq 100 399); do printf '%s\n' "$i" >"$tree/sub/f$i"; done
ln -s a.txt "$tree/link to a file"
ln -s a "$tree/link to a folder"
ln -s nowhere "$tree/dangling"
mkfifo "$tree/fifo"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$tree/socket"
[ -S "$tree/socket" ] && [ -p "$tree/fifo" ] || fail "no socket or named pipe in the tree"

# ALGORITHM [FOLDER]: one run's output over the regular files under FOLDER
# (default the tree), their pattern characters escaped.
one_run() {
  local list
  mapfile -d '' list < <(cd "${2:-$tree}" && find . -type f -printf '%P\0' | sed -z 's/[][*?\\]/\\&/g')
  [ "${#list[@]}" = 0 ] || (cd "${2:-$tree}" && "${as_user[@]}" "$1" -- "${list[@]}")
}
as_user=()
one_run sha256sum >"$work/expected"
[ "$(grep -c '  sub/f' "$work/expected")" = 300 ] || fail "the reference run: $(head -3 "$work/expected")"

# WORDS...: runs the program from the test's folder, its status in $status,
# its output in $work/out and $work/err.
run() {
  status=0
  (cd "$work" && "${as_user[@]}" "$shard" "$@") >"$work/out" 2>"$work/err" || status=$?
}
# WHAT [EXPECTED]: the last run printed one run's output (EXPECTED, default the tree's).
right() {
  [ "$status" = 0 ] || fail "$1: status $status: $(cat "$work/err")"
  cmp -s "${2:-$work/expected}" "$work/out" || fail "$1: the output differs from one run's"
}
# WHAT STATUS PATTERN: the last run exited STATUS with a message matching
# PATTERN (grep -E; "" for none), printed nothing and left nothing behind.
failed_cleanly() {
  local what=$1 want=$2 pattern=$3
  [ "$status" = "$want" ] || fail "$what: status $status, not $want: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$what: printed $(wc -c <"$work/out") bytes"
  if [ -n "$pattern" ]; then
    grep -Eq -- "$pattern" "$work/err" || fail "$what: no message saying $pattern: $(cat "$work/err")"
  fi
  nothing_left "$what"
  echo "$what: status $status, nothing printed, nothing left${pattern:+: $(head -1 "$work/err")}"
}
nothing_left() {
  local pids temporary
  pids=$(left_running)
  [ -z "$pids" ] || fail "$1: processes left: $pids: $(ps -o args= -p "${pids// /,}" 2>/dev/null)"
  # The test's own unreadable folders (mode 000, as an ordinary user) are
  # passed over, not a failed find that would end the test silently.
  temporary=$(find "$work" ! -readable -prune -o -name '.omnisum-shard.*' -print | head -3)
  [ -z "$temporary" ] || fail "$1: left $temporary"
}

# One run's bytes whatever the threads and their batches, for each algorithm.
for words in "" "-j 1" "-j 3 -n 2" "-j 2 -n 1" "-q -j 4 -n 1000" "-l 0 -r 0" "-l 1 -r 1 -j 2 -n 1" \
             "-l 256 -r 64 -j 3 -n 2"; do
  # shellcheck disable=SC2086 # the options are words
  run $words tree
  right "the tree with ${words:-the defaults}"
  run $words -- "$tree"
  right "the tree by its absolute path with ${words:-the defaults}"
done
for algorithm in md5sum sha512sum sha3sum256; do
  one_run "$algorithm" >"$work/expected.$algorithm"
  run -a "$algorithm" -j 3 -n 2 tree
  right "-a $algorithm" "$work/expected.$algorithm"
done
grep -q 'link\|fifo\|socket\|dangling' "$work/out" && fail "a link, the named pipe or the socket has a line"
echo "hostile names, links, a named pipe and a socket: one run's output, every way"

# An empty tree, a tree of folders only, and folders named like options.
mkdir -p "$work/empty" "$work/folders/a/b" "$work/elsewhere"
for folder in empty folders; do
  run "$folder"
  [ "$status" = 0 ] && [ ! -s "$work/out" ] && [ ! -s "$work/err" ] ||
    fail "the tree $folder: status $status: $(cat "$work/out" "$work/err")"
done
for name in - -P --help; do
  mkdir "$work/elsewhere/$name"
  cp -a "$tree/." "$work/elsewhere/$name"
  status=0
  (cd "$work/elsewhere" && "$shard" -j 2 -- "$name") >"$work/out" 2>"$work/err" || status=$?
  right "the folder $name"
done
echo "empty trees print nothing; folders named -, -P and --help after --: one run's output"

# Usage errors: status 2, the cause and one line pointing to --help (not the
# whole usage, which would scroll the cause away), nothing on standard
# output. A relative command path is refused, and nothing planted in DIR or
# here runs.
planted=$work/planted
mkdir -p "$planted/bin"
printf '#!/bin/sh\ntouch %s/ran\n' "$work" >"$planted/bin/sha256sum"
chmod +x "$planted/bin/sha256sum"
usage_cases=("tree tree" "''" "-j 0 tree" "-j 08 tree" "-n 01 tree" "-n 0 tree" "-j x tree"
             "-j 4097 tree" "-j" "-y tree" "-a nosuch tree" "-a $bin/sha256sum tree"
             "-p -a bin/sha256sum ." "-o '' tree" "-S '' tree" "--foo tree" "-q --quiet tree")
hint='omnisum-shard: omnisum-shard --help prints the usage'
for words in "${usage_cases[@]}"; do
  eval "set -- $words"
  status=0
  (cd "$planted" && "$shard" "$@") >"$work/out" 2>"$work/err" || status=$?
  failed_cleanly "usage error: $words" 2 '^omnisum-shard: '
  [ "$(wc -l <"$work/err")" = 2 ] && [ "$(tail -n 1 "$work/err")" = "$hint" ] ||
    fail "usage error: $words: not a cause and the pointer to --help: $(cat "$work/err")"
  [ ! -e "$work/ran" ] || fail "usage error: $words: the planted program ran"
done
for word in --foo --quiet; do
  run "$word" tree
  grep -qx -- "omnisum-shard: unknown option $word" "$work/err" || fail "$word: said $(cat "$work/err")"
done
run --help
[ "$status" = 0 ] && grep -q '^usage: omnisum-shard' "$work/out" || fail "--help: status $status"
run -q --version
[ "$status" = 0 ] && [[ $(cat "$work/out") =~ ^omnisum-shard\ [0-9]+\.[0-9]+\.[0-9]+$ ]] &&
  [ ! -s "$work/err" ] || fail "--version: status $status: $(cat "$work/out" "$work/err")"

# Files and folders that cannot be read, as a user who may not read them
# (root reads everything): unreadable files get no line and the status
# stays 0; an unreadable folder fails the run, and -o leaves its file as it
# was, or absent.
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
if switched=$("${as_user[@]}" true 2>&1); then
  closed=$work/closed
  cp -a "$tree" "$closed"
  mkdir "$work/user-out"
  printf 'secret\n' >"$closed/secret"
  printf 'secret\n' >"$closed/a/secret too"
  [ "$(id -u)" != 0 ] || chown -R 65534:65534 "$closed" "$work/user-out"
  chmod 000 "$closed/secret" "$closed/a/secret too"
  one_run sha256sum "$closed" >"$work/expected.closed"
  grep -q secret "$work/expected.closed" && fail "the reference run read the unreadable files"
  run -j 2 closed
  right "unreadable files" "$work/expected.closed"
  mkdir "$closed/a/locked"
  : >"$closed/a/locked/file"
  [ "$(id -u)" != 0 ] || chown 65534:65534 "$closed/a/locked"
  chmod 000 "$closed/a/locked"
  printf 'the last good manifest\n' >"$work/user-out/old"
  cp -p "$work/user-out/old" "$work/old.copy"
  # The folder fails the run alike whether a lister met it ahead of the walk
  # or the walk itself.
  for words in "-j 2 closed" "-j 1 -o user-out/old closed" "-o user-out/new closed" \
               "-l 0 -r 0 closed" "-l 256 -j 1 -n 1 closed"; do
    # shellcheck disable=SC2086 # the options are words
    run $words
    failed_cleanly "an unreadable folder ($words)" 1 \
      "closed/a/locked: Permission denied \\(--exclude PATTERN leaves a folder out of the run\\)"
  done
  cmp -s "$work/old.copy" "$work/user-out/old" || fail "a failed run changed the old manifest"
  [ ! -e "$work/user-out/new" ] || fail "a failed run made the manifest"
  # On a terminal, a failed run leaves its message and no summary.
  if can_pty "an unreadable folder on a terminal"; then
    status=0
    (cd "$work" && python3 "$hold" pty "$work/out" "$work/pty" -- "${as_user[@]}" "$shard" -j 2 closed) ||
      status=$?
    [ "$status" = 1 ] && grep -q 'closed/a/locked: Permission denied' "$work/pty.pty" ||
      fail "an unreadable folder on a terminal: status $status: $(od -An -c "$work/pty.pty" | head -5)"
    ! grep -q ' files\?, .* in ' "$work/pty.pty" ||
      fail "an unreadable folder on a terminal: a summary: $(od -An -c "$work/pty.pty" | head -5)"
  fi
  as_user=()
  echo "unreadable files: no line, status 0; an unreadable folder: -o's file as it was, or absent"
else
  as_user=()
  echo "skipped part: unreadable files and folders: could not run as user 65534: $switched"
fi

# Files not in memory: the readers take the small ones, and hand a large one
# back to the workers; one run's output whatever the readers. Where the
# system keeps the files in memory whatever is asked (tmpfs) or cannot say,
# the part skips.
cold=$work/cold
cp -a "$tree" "$cold"
head -c 300000 /dev/urandom >"$cold/large"
# The walk's last file is large: a reader may hold it as the walk ends.
head -c 300000 /dev/urandom >"$cold/"$'\xff dir/\xff large'
for i in $(seq 100 299); do mkdir -p "$cold/many/d$i/e"; printf '%s\n' "$i" >"$cold/many/d$i/f$i"; done
one_run sha256sum "$cold" >"$work/expected.cold"
# Drops the cold tree's files from memory; fails saying why where they stay.
evict() {
  sync
  python3 - "$cold" <<'EOF_PY'
import os, stat, sys
if not hasattr(os, "RWF_NOWAIT"):
    sys.exit("no RWF_NOWAIT to tell whether a file is in memory")
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        path = os.path.join(folder, name)
        if not stat.S_ISREG(os.lstat(path).st_mode):
            continue
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
fd = os.open(os.path.join(sys.argv[1], "large"), os.O_RDONLY)
try:
    os.preadv(fd, [bytearray(1)], 0, os.RWF_NOWAIT)
    sys.exit("the files stay in memory here")
except BlockingIOError:
    pass
EOF_PY
}
if why=$(evict 2>&1); then
  for words in "-r 64 -j 1 -n 1" "-r 1 -j 2" "-r 0 -j 2" "-l 3 -r 1024 -j 3 -n 2"; do
    evict
    # shellcheck disable=SC2086 # the options are words
    run $words cold
    right "files not in memory ($words)" "$work/expected.cold"
  done
  echo "files not in memory: one run's output whatever the readers"
else
  echo "skipped part: files not in memory: $why"
fi
# Under a limit of a few dozen descriptors, many listers and readers hold no
# more than it leaves: one run's output, the files out of memory where they
# can be.
for limit in 40 120; do
  evict >/dev/null 2>&1 || true
  status=0
  (cd "$work" && python3 -c 'import os, resource, sys
resource.setrlimit(resource.RLIMIT_NOFILE, (int(sys.argv[1]), int(sys.argv[1])))
os.execv(sys.argv[2], sys.argv[2:])' "$limit" "$shard" -l 256 -r 1024 -j 2 -n 1 cold) \
    >"$work/out" 2>"$work/err" || status=$?
  right "-l 256 -r 1024 under a limit of $limit descriptors" "$work/expected.cold"
done
echo "a limit of 40 or 120 descriptors with 256 listers and 1024 readers: one run's output"

# -o: the new manifest replaces the old one whole, keeping its mode whatever
# the umask, or a new file's; through a symbolic link, the link's target.
# Inside the tree itself, neither its own new file nor the file it replaces
# is a line: two runs give the same manifest.
mkdir "$work/o"
for mode in 640 664 606; do
  printf 'old\n' >"$work/o/kept"
  chmod "$mode" "$work/o/kept"
  status=0
  (cd "$work" && umask 022 && "$shard" -o o/kept -j 2 tree) >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 0 ] && [ ! -s "$work/out" ] || fail "-o over a file: status $status"
  cmp -s "$work/expected" "$work/o/kept" || fail "-o over a file: not one run's output"
  [ "$(stat -c %a "$work/o/kept")" = "$mode" ] ||
    fail "-o over a file of mode $mode: mode $(stat -c %a "$work/o/kept")"
done
status=0
(cd "$work" && umask 027 && "$shard" -o o/new tree) >"$work/out" 2>"$work/err" || status=$?
cmp -s "$work/expected" "$work/o/new" || fail "-o to a new file: status $status"
[ "$(stat -c %a "$work/o/new")" = 640 ] || fail "-o to a new file: mode $(stat -c %a "$work/o/new")"
printf 'old\n' >"$work/o/target"
chmod 604 "$work/o/target"
ln -s target "$work/o/link"
run -o o/link tree
[ "$status" = 0 ] && [ -L "$work/o/link" ] || fail "-o over a link: status $status, the link replaced"
cmp -s "$work/expected" "$work/o/target" || fail "-o over a link: the target not replaced"
[ "$(stat -c %a "$work/o/target")" = 604 ] || fail "-o over a link: mode $(stat -c %a "$work/o/target")"
cp -a "$tree" "$work/inside"
for round in first second; do
  run -o inside/manifest -j 2 inside
  cmp -s "$work/expected" "$work/inside/manifest" ||
    fail "-o inside the tree, the $round run: not the tree's one run"
done
nothing_left "-o"
echo "-o: replaced whole with the old mode, or a new file's; a link's target; inside the tree, no line"

# -o over what is no regular file is refused before anything is made, and
# the thing stays what it was: a named pipe, a socket, a folder, a device
# (as root), and a link to a named pipe.
mkfifo "$work/o/fifo"
ln -s fifo "$work/o/link to fifo"
mkdir "$work/o/folder"
refused=("o/fifo:a named pipe:-p" "tree/socket:a socket:-S" "o/folder:a folder:-d"
         "o/link to fifo:a named pipe:-p")
if mknod "$work/o/null" c 1 3 2>/dev/null; then
  refused+=("o/null:a device:-c")
else
  echo "skipped part: -o over a device: mknod needs root"
fi
for case in "${refused[@]}"; do
  file=${case%%:*} rest=${case#*:}
  kind=${rest%:*} test_kind=${rest##*:}
  run -o "$file" -j 2 tree
  failed_cleanly "-o over $kind" 2 "^omnisum-shard: -o $file: $kind, not a regular file"
  [ "$test_kind" "$work/$file" ] || fail "-o over $kind: no longer $kind"
done
[ -L "$work/o/link to fifo" ] || fail "-o over a link to a named pipe: the link replaced"

# Its own output failing: a full device, a file-size limit (a message and 2,
# not death by SIGXFSZ), closed, and a pipe whose reader has gone (128 + SIGPIPE).
status=0
(cd "$work" && "$shard" tree) >/dev/full 2>"$work/err" || status=$?
: >"$work/out"
failed_cleanly "standard output full" 2 "standard output: No space left on device"
# Standard output a regular file past its file-size limit: the limit is
# asked first and the file stays as it was, whether it was emptied for the
# run or is appended to.
for redirect in '>' '>>'; do
  printf 'kept\n' >"$work/cut"
  status=0
  (cd "$work" && eval "prlimit --fsize=4096 \"\$shard\" tree $redirect\"\$work/cut\"") \
    2>"$work/err" || status=$?
  : >"$work/out"
  failed_cleanly "a file-size limit ($redirect)" 2 "standard output: File too large"
  if [ "$redirect" = '>' ]; then expected_cut=''; else expected_cut=kept; fi
  [ "$(cat "$work/cut")" = "$expected_cut" ] ||
    fail "a file-size limit ($redirect): $(wc -c <"$work/cut") bytes in the file"
done
# Not a byte goes out: the limit is asked before the first write, not found
# by it and undone.
if [ -z "$traced" ]; then
  status=0
  (cd "$work" && prlimit --fsize=4096 strace -f -qq -e trace=write -o "$work/trace" \
    "$shard" tree) >"$work/cut" 2>"$work/err" || status=$?
  [ "$status" = 2 ] || fail "a file-size limit under strace: status $status: $(cat "$work/err")"
  ! grep -q '^[0-9]* *write(1,' "$work/trace" ||
    fail "a file-size limit: written before it was asked: $(grep -m 1 'write(1,' "$work/trace")"
fi
# A write that fails on the way (a full file system, as root in a mount
# namespace of its own) cuts the file back to the size it had.
if unshare -m true 2>/dev/null; then
  mkdir "$work/small"
  status=0
  unshare -m sh -c 'mount -t tmpfs -o size=16k tmpfs "$1" && printf "kept\n" >"$1/out" &&
    cd "$2" && "$3" tree >>"$1/out" 2>"$2/err"; status=$?; cat "$1/out" >"$2/cut"; exit $status' \
    sh "$work/small" "$work" "$shard" || status=$?
  : >"$work/out"
  failed_cleanly "a full file system under standard output" 2 "standard output: No space left"
  [ "$(cat "$work/cut")" = kept ] || fail "a full file system: $(wc -c <"$work/cut") bytes left"
else
  echo "skipped part: a full file system under standard output: no mount namespace (needs root)"
fi
# -o's new file past the limit: the old one stays whole.
cp -p "$work/o/kept" "$work/kept.copy"
status=0
(cd "$work" && prlimit --fsize=4096 "$shard" -o o/kept tree) >"$work/out" 2>"$work/err" || status=$?
failed_cleanly "-o past a file-size limit" 2 "writing .*/\.omnisum-shard\..*: File too large"
cmp -s "$work/kept.copy" "$work/o/kept" || fail "-o past a file-size limit: the old file changed"
status=0
(cd "$work" && "$shard" tree) >&- 2>"$work/err" || status=$?
failed_cleanly "standard output closed" 2 "standard output: Bad file descriptor"
: >"$work/out"
status=0
(cd "$work" && python3 -c 'import os, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
r, w = os.pipe()
os.close(r)
os.dup2(w, 1)
os.execv(sys.argv[1], sys.argv[1:])' "$shard" tree) 2>"$work/err" || status=$?
failed_cleanly "a pipe whose reader has gone" 141 ""

# A signal while the lines are written to a pipe that is full: they all go
# out once it is read, then the run dies by the signal itself (not an exit
# of 128 + N, which a calling shell's loop would not stop at); a second
# signal ends it at once.
mkdir "$work/long"
python3 -c 'import sys
for i in range(4000): open(f"{sys.argv[1]}/{i:04}" + "n" * 230, "w").close()' "$work/long"
one_run sha512sum "$work/long" >"$work/expected.long"
[ "$(stat -c %s "$work/expected.long")" -gt $((1 << 20)) ] || fail "the long manifest is too short"
if [ -r /proc/self/wchan ]; then
  for signals in TERM INT HUP TERM,TERM; do
    ended=$(cd "$work" && python3 "$hold" piped "$work/out" "$signals" -- "$shard" -q -a sha512sum long) ||
      fail "$signals while the lines are written to a pipe: $ended"
    [ "$ended" = "signal $(kill -l "${signals%%,*}")" ] ||
      fail "$signals while the lines are written to a pipe: $ended, not death by the signal"
    if [ "$signals" = "${signals%,*}" ]; then
      cmp -s "$work/expected.long" "$work/out" ||
        fail "$signals while the lines are written to a pipe: $(wc -c <"$work/out") bytes"
    fi
  done
  nothing_left "signals while the lines are written to a pipe"
  echo "a signal while the lines are written to a full pipe: all of them, then death by the signal"
else
  echo "skipped part: a signal while the lines are written to a pipe: no /proc/PID/wchan"
fi

# Held runs: strace -D keeps the program the test's child and holds one
# thread at one call (delay_enter), or the whole run (an injected SIGSTOP),
# until the test has acted.
delay=600000000  # 600 s, far past any wait: only the test lets the call go on.
# NAME HOW WORDS...: starts the program held at NAME's openat or read
# (HOW: "openat", "read:when=2", ...) in the background, its process id in $pid;
# a NAME ending in a star is a file whose name starts so, held at the first
# call of HOW on it.
start_held() {
  local name=$1 how=$2
  shift 2
  local path=(-P "$name") only=()
  [[ $name != *'*' ]] || path=()
  # With $signalled set, only the held call stops for strace (--seccomp-bpf):
  # the other threads, the one that takes signals among them, go on as they
  # would untraced. Such a run cannot go on without strace (its filter would
  # fail the traced calls), and must end by the signal.
  [ -z "${signalled-}" ] || only=(--seccomp-bpf -e trace="${how%%:*}")
  # With $ignored set, the run starts with those signals ignored, as under
  # nohup or as a shell's background job.
  (for ignore in ${ignored-}; do trap '' "$ignore"; done
   cd "$work" && exec strace -D -f "${only[@]}" -o /dev/null "${path[@]}" \
    --inject="${how%%:*}:delay_enter=$delay${how#"${how%%:*}"}" "$shard" "$@") \
    >"$work/out" 2>"$work/err" &
  pid=$!
  python3 "$hold" held "$pid" "$name" || fail "the run never reached $name"
}
# Lets the held run go on and waits for it: its status in $status.
finish_held() {
  python3 "$hold" release "$pid"
  status=0
  wait "$pid" || status=$?
}
cp -a "$tree" "$work/changing"
mkdir "$work/signals"
printf 'the last good manifest\n' >"$work/signals/old"
cp -p "$work/signals/old" "$work/old.copy"
# WHAT TREE [erased]: the terminal's transcript ends in one line, the summary
# of TREE's files, its bytes and the time (the terminal writes its line feed as
# CR LF), right after the progress line's erase (with "erased": which must be there).
summarised() {
  local files raw bytes
  files=$(find "$2" -type f -printf x | wc -c | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta')
  bytes=$(od -An -c "$work/pty.pty" | tr -s ' \n' ' ')
  [ "$(tail -c 1 "$work/pty.pty")" = "" ] || fail "$1: the transcript does not end in a line: $bytes"
  raw=$(cat "$work/pty.pty")
  local summary="omnisum-shard: $files files, [0-9.]+ (B|KiB|MiB) in [0-9]+\\.[0-9] s"$'\r'
  local erase=$'\r\033\\[K'
  if [ "${3-}" = erased ]; then
    [[ $raw =~ $erase$summary$ ]] || fail "$1: not the erased line, then $files files, bytes and time: $bytes"
  else
    [[ $raw =~ (^|$erase)$summary$ ]] || fail "$1: not $files files, bytes and time at the end: $bytes"
  fi
}

if can_hold "files that grow and vanish, signals, progress, -j's default"; then
  # A file that grows after its first read (of 128 KiB, a full one) is
  # digested as it is at its second; a file that vanishes before it is
  # opened has no line; the status stays 0.
  head -c 200000 /dev/zero >"$work/changing/growing"
  printf 'soon gone' >"$work/changing/vanishing"
  start_held "$work/changing/growing" "read:when=2" -j 2 changing
  printf ', then more' >>"$work/changing/growing"
  finish_held
  one_run sha256sum "$work/changing" >"$work/expected.changing"
  right "a file that grows while it is read" "$work/expected.changing"
  grep -q '  growing$' "$work/out" || fail "the grown file has no line"
  start_held vanishing openat -j 2 changing
  rm "$work/changing/vanishing"
  finish_held
  one_run sha256sum "$work/changing" >"$work/expected.changing"
  right "a file that vanishes before it is opened" "$work/expected.changing"
  echo "a file that grows: digested as at its second read; one that vanishes: no line; status 0"

  # A folder gone between its parent's listing and its own opening is passed
  # over alike, as a file gone is, whether the walk or a lister meets it:
  # held as it is opened.
  mkdir -p "$work/changing/hold here/zz gone"
  : >"$work/changing/hold here/zz gone/file"
  for words in "-l 0" "-l 1 -r 1" ""; do
    # shellcheck disable=SC2086 # the options are words
    start_held "zz gone" openat -j 2 $words changing
    mv "$work/changing/hold here/zz gone" "$work/zz gone"
    finish_held
    one_run sha256sum "$work/changing" >"$work/expected.changing"
    right "a folder gone before it is listed (${words:-the defaults})" "$work/expected.changing"
    mv "$work/zz gone" "$work/changing/hold here/zz gone"
  done
  rm -r "$work/changing/hold here"

  # Signals while a thread is held at a call and the others go on (the
  # thread that takes signals among them): 128 + N, nothing printed, nothing
  # left, -o's old file as it was. strace may not let go of a run that ends
  # while one of its threads is held: once the held thread has ended too, it
  # is let go.
  signal_held() {
    python3 "$hold" signal "$pid" "$1" || fail "$1: the run did not end"
    finish_held
  }
  printf 'held\n' >"$work/changing/held"
  # While a worker opens a file.
  for signal in HUP INT TERM; do
    for output in "" "-o signals/old" "-o signals/new"; do
      # shellcheck disable=SC2086 # the options are words
      signalled=1 start_held held openat -j 3 -n 2 $output changing
      signal_held "$signal"
      failed_cleanly "$signal while the workers run${output:+ ($output)}" \
        $((128 + $(kill -l "$signal"))) ""
    done
  done
  # A signal while the lines are written (held at the first write to
  # standard output): they all go out, then the signal ends the run. Every
  # thread is traced here: the run must go on once strace lets it go, and
  # strace 6.13's --seccomp-bpf kills its tracees when it ends.
  for signal in TERM HUP; do
    start_held "$work/out" write -q -a sha512sum -j 2 long
    python3 "$hold" deferred "$pid" "$signal" || fail "$signal while the lines are written: not taken"
    finish_held
    [ "$status" = $((128 + $(kill -l "$signal"))) ] ||
      fail "$signal while the lines are written: status $status: $(cat "$work/err")"
    cmp -s "$work/expected.long" "$work/out" ||
      fail "$signal while the lines are written: $(wc -c <"$work/out") bytes of $(wc -c <"$work/expected.long")"
    nothing_left "$signal while the lines are written"
  done
  echo "a signal while the lines are written: the whole manifest, then death by the signal"
  # A signal ignored on entry stays ignored: the run goes on to the next
  # one, which ends it.
  for case in HUP:TERM INT:TERM TERM:HUP "HUP INT:TERM"; do
    ignored=${case%:*} ending=${case#*:}
    # shellcheck disable=SC2086 # the options are words
    signalled=1 ignored=$ignored start_held held openat -j 3 -n 2 -o signals/old changing
    signal_held "${ignored// /,},$ending"
    failed_cleanly "$ignored ignored on entry, then $ending" $((128 + $(kill -l "$ending"))) ""
  done
  # At the tree's open, right after -o's temporary file appears, and while
  # it is flushed.
  for held in "changing:openat:" "$work/signals/.omnisum-shard.*:fchmod:-o signals/old" \
              "$work/signals/.omnisum-shard.*:fsync:-o signals/old" \
              "$work/signals/.omnisum-shard.*:fsync:-o signals/new"; do
    output=${held##*:} held=${held%:*}
    calls=${held##*:} at=${held%:*}
    # shellcheck disable=SC2086 # the options are words
    signalled=1 start_held "$at" "$calls" -j 2 $output changing
    signal_held TERM
    failed_cleanly "TERM at $calls${output:+ ($output)}" 143 ""
  done
  # At the start, while the thread that takes signals is being started: the
  # whole run stopped by an injected SIGSTOP, and let go on (again, should
  # the stop come only after the first SIGCONT).
  (cd "$work" && exec strace -D -f -o /dev/null --inject=clone,clone3:signal=SIGSTOP:when=1 \
    "$shard" -j 2 changing) >"$work/out" 2>"$work/err" &
  pid=$!
  python3 "$hold" stopped "$pid" || fail "the run never stopped at its first thread"
  kill -TERM "$pid"
  tries=0
  while [ "$(cut -d ' ' -f 3 "/proc/$pid/stat" 2>/dev/null || echo Z)" != Z ]; do
    [ $((tries += 1)) -le 6000 ] || fail "TERM at the start: the run did not end in a minute"
    kill -CONT "$pid" 2>/dev/null || :
    sleep 0.01
  done
  status=0
  wait "$pid" || status=$?
  failed_cleanly "TERM at the start" 143 ""
  cmp -s "$work/old.copy" "$work/signals/old" || fail "a signal changed the old manifest"
  [ ! -e "$work/signals/new" ] || fail "a signal made the manifest"

  # -o's folder moved away while the run is held: the new file goes with it,
  # removed there by a signal, renamed over the file there at the end.
  for ending in TERM ""; do
    mkdir "$work/moving"
    printf 'old\n' >"$work/moving/m"
    # shellcheck disable=SC2086 # the options are words
    signalled=${ending:+1} start_held held openat -j 2 -o moving/m changing
    mv "$work/moving" "$work/moved"
    if [ -n "$ending" ]; then
      signal_held "$ending"
      failed_cleanly "-o's folder moved, then $ending" 143 ""
      [ "$(cat "$work/moved/m")" = old ] || fail "-o's folder moved, then $ending: the old file changed"
    else
      finish_held
      one_run sha256sum "$work/changing" >"$work/expected.changing"
      [ "$status" = 0 ] && cmp -s "$work/expected.changing" "$work/moved/m" ||
        fail "-o's folder moved: status $status, the file there not replaced: $(cat "$work/err")"
      nothing_left "-o's folder moved"
    fi
    rm -rf "$work/moved"
  done
  echo "-o's folder moved away: the new file goes with it, removed or renamed there"

  # The new file's flush or its rename failing (EIO from a disk, EXDEV): status
  # 2, its message, the old file as it was and the new one gone.
  for case in "fsync:EIO:flushing" "/^rename:EXDEV:renaming"; do
    calls=${case%%:*} rest=${case#*:}
    status=0
    (cd "$work" && strace -f -qq -o /dev/null -e inject="$calls:error=${rest%%:*}" \
      "$shard" -j 2 -o signals/old changing) >"$work/out" 2>"$work/err" || status=$?
    failed_cleanly "-o when ${rest%%:*} fails $calls" 2 "^omnisum-shard: ${rest#*:} "
    cmp -s "$work/old.copy" "$work/signals/old" || fail "-o when $calls fails: the old file changed"
  done

  # -j's default: the processors of the affinity mask. Held at a folder, the
  # walk has started every worker and none has ended: the run's threads are
  # the walk's, the one waiting for signals', the workers and the listers (8
  # by default); no reader, since every file is in memory.
  mkdir "$work/changing/held folder"
  cpus=$(nproc)
  for case in "0:0:-l 0 -r 0" "0-1:0:-r 0 -l 0" "0:2:-j 3 -l 2 -r 5" "0:8:-j 1"; do
    mask=${case%%:*} words=${case#*:*:} others=${case#*:}
    others=${others%%:*}
    [ "$mask" = 0 ] || [ "$cpus" -ge 2 ] || { echo "skipped part: -j's default over 2 processors: only $cpus"; continue; }
    # shellcheck disable=SC2086 # the options are words
    (cd "$work" && exec taskset -c "$mask" strace -D -f -o /dev/null -P "held folder" \
      --inject=openat:delay_enter=$delay "$shard" $words changing) >"$work/out" 2>"$work/err" &
    pid=$!
    python3 "$hold" held "$pid" "held folder" || fail "the run never reached its held folder"
    threads=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 | wc -l)
    finish_held
    one_run sha256sum "$work/changing" >"$work/expected.changing"
    right "taskset -c $mask $words" "$work/expected.changing"
    workers=$(sed -n 's/^-j \([0-9]*\).*/\1/p' <<<"$words")
    [ -n "$workers" ] || workers=$(taskset -c "$mask" nproc)
    [ "$threads" = $((2 + workers + others)) ] ||
      fail "taskset -c $mask $words: $threads threads, not $((2 + workers + others))"
    echo "taskset -c $mask $words: $workers workers and $others listers, one run's output"
  done

  # -c: a manifest that shrinks while the walk is held, past its first page
  # and inside it, ends the check with status 4 and a message, not by
  # SIGBUS or with the cut part read as NUL bytes.
  "$shard" -q "$work/changing" >"$work/whole-manifest"
  [ "$(stat -c %s "$work/whole-manifest")" -gt 8192 ] || fail "the manifest to shrink is too small"
  for lines in 1000000 3; do
    head -n "$lines" "$work/whole-manifest" >"$work/shrinking"
    start_held "held folder" openat -j 2 -c shrinking changing
    truncate -s 10 "$work/shrinking"
    finish_held
    [ "$status" = 4 ] || fail "a manifest that shrinks: status $status, not 4: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "a manifest that shrinks: printed $(head -3 "$work/out")"
    grep -q 'the manifest shrank while it was read' "$work/err" ||
      fail "a manifest that shrinks: said $(cat "$work/err")"
  done
  echo "a manifest that shrinks under -c: status 4, its message, nothing printed"

  # The progress line on a terminal: drawn while a folder holds the walk,
  # redrawn with a carriage return and erased at the end; standard output
  # is one run's. Under -q, or with standard error no terminal, no line
  # and no thread that draws it.
  if can_pty "the progress line on a terminal"; then
    status=0
    python3 "$hold" pty "$work/out" "$work/pty" "held folder" files -- \
      strace -D -f -o /dev/null -P "held folder" --inject=openat:delay_enter=$delay \
      "$shard" -j 2 -l 0 -r 0 "$work/changing" || status=$?
    right "a progress line on a terminal" "$work/expected.changing"
    [ "$(cat "$work/pty")" = 5 ] || fail "a progress line: $(cat "$work/pty") threads, not 5"
    line=$(od -An -c "$work/pty.pty" | tr -s ' \n' ' ')
    grep -q $'^\romnisum-shard: [0-9,]* of [0-9,]*+\\? files, ' "$work/pty.pty" ||
      fail "a progress line: not drawn at the line's start: $line"
    # The walk asks for the sizes: the bytes found are more than none.
    grep -q 'files, [^,]* of [1-9]' "$work/pty.pty" || fail "a progress line: no bytes found: $line"
    summarised "a progress line" "$work/changing" erased
    for words in "-q -j 2 -l 0 -r 0" "-j 2 -q -l 0 -r 0"; do
      status=0
      # shellcheck disable=SC2086 # the options are words
      python3 "$hold" pty "$work/out" "$work/pty" "held folder" "" -- \
        strace -D -f -o /dev/null -P "held folder" --inject=openat:delay_enter=$delay \
        "$shard" $words "$work/changing" || status=$?
      right "$words on a terminal" "$work/expected.changing"
      [ ! -s "$work/pty.pty" ] || fail "$words: drew on the terminal: $(od -An -c "$work/pty.pty" | head -3)"
      [ "$(cat "$work/pty")" = 4 ] || fail "$words: $(cat "$work/pty") threads, not 4"
    done
    echo "progress: a line on a terminal, redrawn, erased and summarised; none under -q; standard output one run's"
  fi
elif can_pty "the progress line on a terminal"; then
  # Without a hold, a run may end before its first line is due: the
  # terminal shows the summary, after a line erased or alone, and -q nothing.
  status=0
  python3 "$hold" pty "$work/out" "$work/pty" -- "$shard" -j 2 "$tree" || status=$?
  right "-j 2 on a terminal"
  summarised "-j 2 on a terminal" "$tree"
  status=0
  python3 "$hold" pty "$work/out" "$work/pty" -- "$shard" -q -j 2 "$tree" || status=$?
  right "-q -j 2 on a terminal"
  [ ! -s "$work/pty.pty" ] || fail "-q -j 2: drew on the terminal: $(od -An -c "$work/pty.pty" | head -3)"
fi
run -j 2 tree
[ ! -s "$work/err" ] || fail "standard error no terminal: $(od -An -c "$work/err" | head -3)"

# A hostile environment changes nothing, here and through GNU parallel.
mkdir -p "$work/decoy/tree"
: >"$work/decoy/tree/decoy"
hostile=(CDPATH="$work/decoy:." ENV=/dev/null IFS=':/-s0' POSIXLY_CORRECT=1 PARALLEL='--tag -n 1'
         LANGUAGE=de LC_ALL=C.UTF-8 LANG=en_US.UTF-8 OPENSSL_CONF=/nonexistent)
hostile_runs=("-j 2 tree" "-j 3 -n 2 tree")

# -p and -S through GNU parallel: one run's output, with a command path
# holding a blank and shell characters; a killed digest process fails the
# run; TERM while the jobs run kills them all.
if command -v parallel >/dev/null; then
  export PARALLEL_HOME=$work/parallel-home
  odd="$work/my tools; \$(false) 'q'"
  mkdir "$odd" "$work/killing" "$work/blocking"
  ln "$bin/omnisum" "$odd/sha256sum"
  for options in "-p" "-p -n 3" "-p -j 1" "-S 2/:"; do
    # shellcheck disable=SC2086 # the options are words
    run $options -j 2 tree
    right "$options"
    # shellcheck disable=SC2086 # the options are words
    run $options -j 2 -a "$odd/sha256sum" tree
    right "$options with the command $odd/sha256sum"
  done
  run -p -a md5sum -j 2 tree
  right "-p -a md5sum" "$work/expected.md5sum"
  run -p empty
  [ "$status" = 0 ] && [ ! -s "$work/out" ] || fail "-p over an empty tree: status $status"
  printf '#!/bin/sh\nfor name; do [ "$name" != plain ] || kill -KILL $$; done\nexec %q "$@"\n' \
    "$bin/sha256sum" >"$work/killing/sha256sum"
  printf 'plain\n' >"$work/changing/plain"
  printf '#!/bin/sh\n: >"%s/started/$$"\nexec sleep infinity\n' "$work" >"$work/blocking/sha256sum"
  chmod +x "$work/killing/sha256sum" "$work/blocking/sha256sum"
  for options in "-p -j 2" "-p -j 2 -n 1" "-S 2/: -j 2"; do
    # shellcheck disable=SC2086 # the options are words
    run $options -a "$work/killing/sha256sum" changing
    failed_cleanly "a digest process killed ($options)" "$status" "parallel"
    [ "$status" != 0 ] || fail "a digest process killed ($options): status 0"
    # shellcheck disable=SC2086 # the options are words
    run $options -a "$work/missing/sha256sum" changing
    [ "$status" != 0 ] || fail "the digest command missing ($options): status 0"
    failed_cleanly "the digest command missing ($options)" "$status" "parallel"
  done
  # Three jobs that fail: parallel's own status (its count of failed jobs),
  # not a status of omnisum-shard's.
  mkdir "$work/failing" "$work/three"
  printf '#!/bin/sh\nfor name; do case $name in fail?) exit 9;; esac; done\nexec %q "$@"\n' \
    "$bin/sha256sum" >"$work/failing/sha256sum"
  chmod +x "$work/failing/sha256sum"
  for name in fail1 fail2 fail3 good; do printf '%s\n' "$name" >"$work/three/$name"; done
  run -p -j 2 -n 1 -a "$work/failing/sha256sum" three
  failed_cleanly "three failed jobs" 3 "parallel exited with status 3"
  for signal in TERM INT HUP; do
    rm -rf "$work/started"
    mkdir "$work/started"
    (cd "$work" && exec "$shard" -p -j 2 -n 1 -o signals/old -a "$work/blocking/sha256sum" changing) \
      >"$work/out" 2>"$work/err" &
    pid=$!
    for ((tries = 0; $(find "$work/started" -type f | wc -l) < 2; tries++)); do
      [ "$tries" -lt 6000 ] || fail "$signal: the jobs did not start in a minute"
      sleep 0.01
    done
    kill "-$signal" "$pid"
    status=0
    wait "$pid" || status=$?
    failed_cleanly "$signal while parallel's jobs run" $((128 + $(kill -l "$signal"))) ""
  done
  cmp -s "$work/old.copy" "$work/signals/old" || fail "a signal changed the old manifest"
  hostile_runs+=("-p -j 2 tree" "-S 2/: -n 3 tree")
  echo "-p and -S: one run's output; a killed job fails the run; signals end every job"
elif [ "${CI-}" = true ]; then
  fail "-p and -S: GNU parallel is missing (under CI=true this part may not skip)"
else
  echo "skipped part: -p and -S: GNU parallel is missing (apt-get install parallel)"
fi
for words in "${hostile_runs[@]}"; do
  status=0
  # shellcheck disable=SC2086 # the options are words
  (cd "$work" && env "${hostile[@]}" "$shard" $words) >"$work/out" 2>"$work/err" || status=$?
  right "a hostile environment ($words)"
done
echo "a hostile environment: one run's output"
nothing_left "the end"
echo "omnisum-shard prints one run's bytes or fails whole, and cleans up"
