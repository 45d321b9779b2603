#!/usr/bin/env bash
# System-call faults, injected with strace and shown to change nothing they
# must not: EINTR on every kind of call, short writes, failed writes, a
# reader that goes away, reads that fail, a descriptor limit, and no /proc.
set -uo pipefail
exe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# 77 is the status CTest counts as skipped.
[[ -z ${OMNISUM_EMULATED:-} ]] || { echo "skipped: under qemu-user strace traces the emulator, not the program"; exit 77; }
command -v strace >/dev/null || { echo "skipped: strace is missing (apt-get install strace)"; exit 77; }

bin=$work/bin
mkdir -p "$bin" "$work/tree/a/b" "$work/tree/c" "$work/target"
# A copy where the system forbids linking another user's file.
for n in md5sum sha256sum sha3sum512 omnisum; do ln "$exe" "$bin/$n" 2>/dev/null || cp "$exe" "$bin/$n"; done
printf 'alpha' > "$work/tree/a.txt"
printf 'bravo' > "$work/tree/a/b/x.txt"
printf 'charlie' > "$work/tree/c/x.txt"
head -c 100000 /dev/urandom > "$work/tree/big.bin"
printf 'one\ntwo' > "$work/tree/line
feed"

# Runs a scenario and leaves its stdout, stderr and status in $work/out.NAME.
run() {
  local name=$1
  shift
  (cd "$work/tree" && "$@" >"$work/out.$name" 2>"$work/err.$name" <"$work/tree/a.txt")
  echo $? >"$work/status.$name"
}

same() {
  local a=$1 b=$2
  cmp -s "$work/out.$a" "$work/out.$b" || fail "$b: standard output differs from $a"
  cmp -s "$work/err.$a" "$work/err.$b" || fail "$b: standard error differs from $a"
  cmp -s "$work/status.$a" "$work/status.$b" || fail "$b: status differs from $a"
}

# EINTR on every odd-numbered call of each kind; each is repeated and the
# run comes out the same as a clean one. Calls are counted from the
# program's own first one: a dynamic executable's loader makes calls of the
# same kinds before main and gives up on an interrupted one. The loader's
# share is what a run with a bad option makes before the program's first
# call, the write of its message.
calls=(openat read write newfstatat getdents64 link linkat readlink)
strace -f -o "$work/trace.loader" -e trace="$(IFS=,; echo "${calls[*]}")" "$bin/md5sum" -x \
  2>/dev/null
declare -A before
for call in "${calls[@]}"; do before[$call]=0; done
while IFS= read -r line; do
  [[ $line == *'write(2, "flag provided'* ]] && break
  for call in "${calls[@]}"; do
    [[ $line =~ ^[0-9]+\ +$call\( ]] && before[$call]=$((before[$call] + 1))
  done
done <"$work/trace.loader"
injections=()
for call in "${calls[@]}"; do
  injections+=("--inject=$call:error=EINTR:when=$((before[$call] + 1))+2")
done
echo "loader calls before the program's first: $(for c in "${calls[@]}"; do printf '%s=%s ' "$c" "${before[$c]}"; done)"
scenarios=(
  "files|$bin/sha256sum * */*/* ./a.txt a/*/x.txt missing line*"
  "stdin|$bin/sha3sum512"
  "first-argument|$bin/omnisum md5sum big.bin a.txt"
  "install|$bin/omnisum -install $work/target"
  "usage|$bin/md5sum -x"
)
eintr_scenarios=("${scenarios[@]}")
for entry in "${eintr_scenarios[@]}"; do
  name=${entry%%|*}
  read -r -a cmd <<<"${entry#*|}"
  rm -f "$work"/target/*
  run "clean-$name" "${cmd[@]}"
  rm -f "$work"/target/*
  run "eintr-$name" strace -f -o "$work/trace.$name" "${injections[@]}" "${cmd[@]}"
  same "clean-$name" "eintr-$name"
  injected=$(grep -c 'INJECTED' "$work/trace.$name")
  [ "$injected" -gt 0 ] || fail "$name: nothing was injected"
  echo "eintr $name: $injected calls interrupted, same result"
done
[ -s "$work/out.clean-files" ] && [ -s "$work/out.clean-install" ] || fail "clean runs printed nothing"

# Short writes: standard output a non-blocking pipe of one page and lines
# longer than the pipe (4,129 bytes: a path just under PATH_MAX), so that no
# line fits and every one goes out in pieces. strace shows the partial writes.
long=$(printf './%.0s' $(seq 1 2046))
args=()
for i in 1 2 3 4 5 6 7 8; do
  printf '%s' "$i" >"$work/tree/s$i"
  args+=("${long}s$i")
done
(cd "$work/tree" && "$bin/md5sum" "${args[@]}") >"$work/out.expected-short"
python3 - "$bin/md5sum" "$work/tree" "$work/out.short" "$work/trace.short" "${args[@]}" <<'PY'
import fcntl, os, re, subprocess, sys, time
exe, cwd, out_path, trace, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
r, w = os.pipe()
fcntl.fcntl(w, 1031, 4096)  # F_SETPIPE_SZ
fcntl.fcntl(w, fcntl.F_SETFL, os.O_NONBLOCK)
proc = subprocess.Popen(["strace", "-o", trace, "-e", "trace=write", exe] + args, cwd=cwd, stdout=w)
os.close(w)
data = b""
while True:
    time.sleep(0.002)  # A slow reader keeps the pipe full.
    chunk = os.read(r, 1000)
    if not chunk:
        break
    data += chunk
proc.wait()
open(out_path, "wb").write(data)
writes = re.findall(r"^write\(1, .*, (\d+)\) = (\d+)$", open(trace).read(), re.M)
partial = [w for w in writes if int(w[1]) < int(w[0])]
assert partial, f"no partial write among {writes}"
print(f"short writes: {len(partial)} of {len(writes)} writes partial")
PY
[ $? = 0 ] || fail "short writes: no write was partial"
cmp -s "$work/out.expected-short" "$work/out.short" || fail "short writes: output differs"
[ "$(wc -l <"$work/out.short")" = 8 ] || fail "short writes: not eight lines"
[ "$(head -n 1 "$work/out.short" | wc -c)" -gt 4096 ] || fail "short writes: lines fit the pipe"
echo "short writes: completed"

# EAGAIN is waited on, never taken for a failure: standard output a full
# non-blocking pipe whose reader drains it only once the run waits on it.
# Every line arrives, the status is 0, and the installer still makes every
# link.
mkdir "$work/late"
python3 - "$bin/omnisum" "$work/tree" "$work/late" <<'PY' || fail "late reader"
import fcntl, os, subprocess, sys, time
exe, cwd, target = sys.argv[1:]
def run(argv):
    r, w = os.pipe()
    fcntl.fcntl(w, 1031, 4096)  # F_SETPIPE_SZ: one page.
    fcntl.fcntl(w, fcntl.F_SETFL, os.O_NONBLOCK)
    os.write(w, b"x" * 4096)  # Full before the program starts.
    proc = subprocess.Popen(argv, cwd=cwd, stdout=w)
    os.close(w)
    for _ in range(6000):
        if proc.poll() is not None:
            break
        with open(f"/proc/{proc.pid}/wchan") as f:
            if "poll" in f.read():
                break
        time.sleep(0.01)
    data = b""
    while chunk := os.read(r, 65536):
        data += chunk
    return proc.wait(), data[4096:]
status, out = run([exe, "-install", target])
assert status == 0, status
assert out.count(b"\n") == 9 and b"\xe9\x94\x99" not in out, out  # No failure line.
assert len(os.listdir(target)) == 9, os.listdir(target)
status, out = run([exe, "md5sum", "a.txt", "big.bin", "a/b/x.txt"])
assert status == 0 and out.count(b"\n") == 3, (status, out)
PY
echo "late reader: every line arrives, every link made"

# A wait that fails ends as a failed read or write, never as a busy loop:
# once the run waits on a non-blocking pipe, its descriptor limit goes to 0,
# and poll refuses even one entry from then on. Standard input: one piece
# arrives, the next wait fails, and no line is printed. Standard output: the
# first long line goes out once the pipe is drained, the other seven are
# lost. Either way the run ends, with status 0.
# Lines of 3,837 bytes: each fits the one-page pipe, no two do.
wait_args=()
for i in 1 2 3 4 5 6 7 8; do
  wait_args+=("$(printf './%.0s' $(seq 1 1900))s$i")
done
python3 - "$bin/md5sum" "$work/tree" "${wait_args[@]}" <<'PY' || fail "failed wait"
import fcntl, os, resource, subprocess, sys, time
exe, cwd, args = sys.argv[1], sys.argv[2], sys.argv[3:]
def waiting(proc):
    for _ in range(1000):
        with open(f"/proc/{proc.pid}/wchan") as f:
            if "poll" in f.read():
                return
        time.sleep(0.01)
    raise AssertionError("the run never waited")
def no_descriptors(proc):
    waiting(proc)
    resource.prlimit(proc.pid, resource.RLIMIT_NOFILE, (0, 0))
def ended(proc, **kwargs):
    try:
        return proc.communicate(timeout=30, **kwargs)
    except subprocess.TimeoutExpired:
        proc.kill()  # Spinning instead of failing.
        proc.wait()
        raise
r, w = os.pipe()
os.set_blocking(r, False)
proc = subprocess.Popen([exe], cwd=cwd, stdin=r, stdout=subprocess.PIPE)
os.close(r)
no_descriptors(proc)
os.write(w, b"abc")
out, _ = ended(proc)
assert proc.returncode == 0 and out == b"", (proc.returncode, out)
os.close(w)
r, w = os.pipe()
fcntl.fcntl(w, 1031, 4096)  # F_SETPIPE_SZ: one page.
os.set_blocking(w, False)
os.write(w, b"x" * 4096)  # Full before the program starts.
proc = subprocess.Popen([exe] + args, cwd=cwd, stdout=w)
os.close(w)
no_descriptors(proc)
assert os.read(r, 4096) == b"x" * 4096
ended(proc)
assert proc.returncode == 0, proc.returncode
data = b""
while chunk := os.read(r, 65536):
    data += chunk
assert data.count(b"\n") == 1 and data.endswith(args[0].encode() + b"\n"), data[-100:]
PY
echo "failed wait: the read and the writes fail, the run ends"

# A wait before a write that fails loses the rest of the line, and the run
# goes on (here to its end, status 0) without trying the write again and
# again. Standard input is a pipe held open while the descriptor limit goes
# to 0 (the run waits in its read, which no limit touches), standard output
# a full non-blocking pipe that nobody drains. Closing standard input lets
# the run digest it and meet the full pipe, so its next call is the wait,
# which fails. A run that spins instead is known by the processor time it
# has spent, one that sleeps in poll by its wait channel; either is then let
# go by draining the pipe.
python3 - "$bin/sha256sum" "$work/tree" <<'PY' || fail "failed wait before a write"
import fcntl, os, re, resource, subprocess, sys, time
exe, cwd = sys.argv[1:]
def field(proc, name):
    with open(f"/proc/{proc.pid}/{name}") as f:
        return f.read()
def seconds_of_processor(proc):
    # utime and stime, the 14th and 15th fields, the name (2nd) aside.
    after_name = field(proc, "stat").rsplit(")", 1)[1].split()
    return (int(after_name[11]) + int(after_name[12])) / os.sysconf("SC_CLK_TCK")
stdin_r, stdin_w = os.pipe()
out_r, out_w = os.pipe()
fcntl.fcntl(out_w, 1031, 4096)  # F_SETPIPE_SZ: one page.
os.set_blocking(out_w, False)
os.write(out_w, b"x" * 4096)  # Full before the program starts.
proc = subprocess.Popen([exe], cwd=cwd, stdin=stdin_r, stdout=out_w)
os.close(stdin_r)
os.close(out_w)
os.write(stdin_w, b"abc")
# The kernel names the wait of a pipe read pipe_read (anon_pipe_read since
# 6.16, pipe_wait before 5.6).
for _ in range(6000):
    if re.search(r"pipe_(read|wait)", field(proc, "wchan")):
        break
    time.sleep(0.01)
else:
    raise AssertionError(f"the run never waited in its read: {field(proc, 'wchan')}")
resource.prlimit(proc.pid, resource.RLIMIT_NOFILE, (0, 0))
os.close(stdin_w)
def ended():  # Without reaping it, so that its times can still be read.
    return os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None
trouble = None
while not ended():
    if seconds_of_processor(proc) > 2:
        trouble = f"the failed wait was repeated: {seconds_of_processor(proc):.1f} s of processor"
        break
    if "poll" in field(proc, "wchan"):
        trouble = "the run waits on where its wait must fail"
        break
    time.sleep(0.01)
spent = seconds_of_processor(proc)
filler = os.read(out_r, 4096)  # Lets a run that spins or waits on go.
data = b""
while chunk := os.read(out_r, 65536):
    data += chunk
proc.wait()
assert trouble is None, trouble
assert proc.returncode == 0, proc.returncode
assert filler == b"x" * 4096 and data == b"", data  # Its one line is lost.
print(f"failed wait before a write: the line lost, status 0, {spent:.2f} s of processor in all")
PY

# A full device and a closed standard output lose the lines, but every file
# is still read and the status is 0.
for target in full closed; do
  if [ $target = full ]; then redirect=/dev/full; fi
  (cd "$work/tree" &&
    if [ $target = full ]; then
      strace -o "$work/trace.$target" -e trace=openat "$bin/md5sum" a.txt big.bin 'c/*' >/dev/full
    else
      strace -o "$work/trace.$target" -e trace=openat "$bin/md5sum" a.txt big.bin 'c/*' >&-
    fi)
  status=$?
  [ $status = 0 ] || fail "stdout $target: status $status"
  for f in a.txt big.bin c/x.txt; do
    grep -q "\"$f\"" "$work/trace.$target" || fail "stdout $target: $f was not read"
  done
  echo "stdout $target: status 0, every file read"
done

# A reader that has gone: SIGPIPE ends the run at the first failed write,
# whether the signal was default, ignored or blocked at start, and no later
# file is opened.
for state in default ignore block; do
  python3 - "$bin/md5sum" "$work/tree" "$state" "$work/trace.pipe-$state" <<'PY' || fail "sigpipe $state"
import os, signal, subprocess, sys
exe, cwd, state, trace = sys.argv[1:]
r, w = os.pipe()
os.close(r)
def prepare():
    if state == "ignore":
        signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    else:
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    if state == "block":
        signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGPIPE])
status = subprocess.run(["strace", "-o", trace, "-e", "trace=openat,write", exe, "a.txt", "big.bin"],
                        cwd=cwd, stdout=w, preexec_fn=prepare).returncode
text = open(trace).read()
assert status == -signal.SIGPIPE or status == 128 + signal.SIGPIPE, status
assert "+++ killed by SIGPIPE" in text, text[-300:]
assert '"big.bin"' not in text, "a file was opened after the failed write"
PY
  echo "sigpipe $state: killed at the first write"
done

# A read that fails after the open: no line for that file, the others go on.
# (a.txt takes the program's first two reads, the second yielding nothing;
# its fourth is the second read of big.bin.)
(cd "$work/tree" && strace -o /dev/null --inject=read:error=EIO:when=$((before[read] + 4)) \
  "$bin/md5sum" big.bin a.txt) >"$work/out.eio"
[ "$(cat "$work/out.eio")" = "$(cd "$work/tree" && "$bin/md5sum" a.txt)" ] ||
  fail "failed read: $(cat "$work/out.eio")"
echo "failed read: no line for the file, the next one printed"
# The same for standard input, failing after its first 64 KiB: no digest at all,
# not that of the bytes read before, and nothing on standard error.
stdin_eio=$(strace -o /dev/null --inject=read:error=EIO:when=$((before[read] + 2)) \
  "$bin/md5sum" <"$work/tree/big.bin" 2>&1)
status=$?
[ "$status" = 0 ] && [ -z "$stdin_eio" ] || fail "failed read of standard input: status $status, '$stdin_eio'"
echo "failed read of standard input: no digest"

# A run held by strace's signal=SIGSTOP injection waits for the test, not
# for a time: await polls for the condition that the run reached the held
# call (failing after a minute, which only a broken run takes), and resume
# lets the traced program go on and waits for the end.
await() {
  local what=$1
  shift
  for _ in $(seq 1 6000); do
    "$@" && return 0
    sleep 0.01
  done
  fail "$what never came"
  return 1
}
traced_by() {  # The program that strace (process $1) runs.
  local children
  children=$(cat "/proc/$1/task/$1/children" 2>/dev/null)
  echo "${children%% *}"
}
resume() {
  local traced
  traced=$(traced_by "$1")
  [ -z "$traced" ] || kill -CONT "$traced"
  wait "$1"
}

# The installer links into the directory it opened: the path replaced by a
# symbolic link to another folder after the first link still gets all nine,
# and the other folder none. strace stops the run at its first link until
# the swap is done.
mkdir -p "$work/swap/dir" "$work/swap/elsewhere"
strace -o /dev/null --inject=link,linkat:signal=SIGSTOP:when=1 \
  "$bin/omnisum" -install "$work/swap/dir" >"$work/out.swap" &
tracer=$!
if await "the first link" test -e "$work/swap/dir/md5sum"; then
  mv "$work/swap/dir" "$work/swap/opened" && ln -s elsewhere "$work/swap/dir"
fi
resume "$tracer"
[ "$(ls "$work/swap/opened" | wc -l)" = 9 ] || fail "swapped folder: $(ls "$work/swap/opened")"
[ -z "$(ls "$work/swap/elsewhere")" ] || fail "swapped folder: links in $(ls "$work/swap/elsewhere")"
[ "$(grep -c "^为 $work/swap/dir/.* 创建了硬链接\$" "$work/out.swap")" = 9 ] ||
  fail "swapped folder: $(cat "$work/out.swap")"
echo "swapped folder: every link in the folder opened"

# A folder handle refused for lack of permission (as where a handle needs
# read permission, on a folder its user may write but not read): the links
# are made by their paths, nine of them into a folder, a symbolic link to
# one followed, and nothing at all for a regular file. strace refuses the
# folder's open alone (-P), and shows each link made by its path.
mkdir -p "$work/refused/dir" "$work/refused/behind"
ln -s behind "$work/refused/via"
: >"$work/refused/file"
for entry in dir:9 via:9 file:0; do
  name=${entry%%:*} links=${entry#*:}
  folder=$work/refused/$name
  strace -o "$work/trace.refused-$name" -P "$folder" -P "$folder/md5sum" -e trace=openat,linkat \
    --inject=openat:error=EACCES "$bin/omnisum" -install "$folder" >"$work/out.refused-$name" \
    2>"$work/err.refused-$name"
  status=$?
  made=$(grep -c "^为 $folder/.* 创建了硬链接\$" "$work/out.refused-$name")
  [ "$status" = 0 ] && [ "$made" = "$links" ] &&
    [ "$(wc -l <"$work/out.refused-$name")" = "$links" ] ||
    fail "refused folder $name: status $status, $(cat "$work/out.refused-$name")"
  grep -q 'O_DIRECTORY) = -1 EACCES .*(INJECTED)' "$work/trace.refused-$name" ||
    fail "refused folder $name: the folder's open was not refused: $(cat "$work/trace.refused-$name")"
  if [ "$links" = 9 ]; then
    grep -q "linkat(AT_FDCWD, \"/proc/self/fd/[0-9]*\", AT_FDCWD, \"$folder/md5sum\"" \
      "$work/trace.refused-$name" ||
      fail "refused folder $name: no link by path: $(cat "$work/trace.refused-$name")"
  fi
done
for name in dir behind; do
  [ "$(ls "$work/refused/$name" | wc -l)" = 9 ] ||
    fail "refused folder: in $name: $(ls "$work/refused/$name")"
done
echo "refused folder handle: links made by path, a link to a folder followed, a file given nothing"

# A file that grows while it is read: strace stops the run after its first
# read (all the file held), the file grows meanwhile, and the line is the
# digest of everything, since only a read that yields nothing ends the file.
printf 'first part' >"$work/tree/growing"
(cd "$work/tree" && exec strace -o /dev/null --inject=read:signal=SIGSTOP:when=$((before[read] + 1)) \
  "$bin/md5sum" growing) >"$work/out.growing" &
tracer=$!
# The read is done once the program's descriptor of the file stands past the
# ten bytes.
read_done() {
  local traced fd file
  traced=$(traced_by "$tracer")
  file=$(readlink -f "$work/tree/growing")
  for fd in /proc/"$traced"/fd/*; do
    [ "$(readlink "$fd")" = "$file" ] &&
      grep -qs '^pos:[[:space:]]*10$' "/proc/$traced/fdinfo/${fd##*/}" && return 0
  done
  return 1
}
await "the first read" read_done && printf ', then more' >>"$work/tree/growing"
resume "$tracer"
[ "$(cat "$work/out.growing")" = "$(cd "$work/tree" && "$bin/md5sum" growing)" ] ||
  fail "growing file: $(cat "$work/out.growing")"
echo "growing file: the grown part is digested"

# No descriptor outlives its file: 10,000 files and 300 folders under a
# limit of 16 open descriptors.
mkdir "$work/many"
(cd "$work/many" && seq -f 'f%05g' 1 10000 | xargs touch && for i in $(seq 1 300); do
  mkdir "d$i" && printf '%s' "$i" >"d$i/x"; done)
lines=$(cd "$work/many" && prlimit --nofile=16 "$bin/md5sum" 'f*' 'd*/x' | wc -l)
[ "$lines" = 10300 ] || fail "descriptor limit: $lines lines, expected 10300"
echo "descriptors: 10300 lines under a limit of 16"

# No /proc: the own name is empty, and the first argument still chooses.
if unshare_error=$(unshare --mount true 2>&1); then
  noproc=$(cd "$work/tree" && unshare --mount -- sh -c \
    'mount -t tmpfs none /proc && exec "$@"' sh "$bin/sha256sum" md5sum a.txt)
  [ "$noproc" = "$(cd "$work/tree" && "$bin/md5sum" a.txt)" ] || fail "no /proc: '$noproc'"
  silent=$(cd "$work/tree" && unshare --mount -- sh -c \
    'mount -t tmpfs none /proc && exec "$@"' sh "$bin/sha256sum" a.txt)
  [ -z "$silent" ] || fail "no /proc, no algorithm argument: '$silent'"
  # Without its own path the installer has nothing to link: no line, no link.
  mkdir "$work/noproc-target"
  installed=$(unshare --mount -- sh -c \
    'mount -t tmpfs none /proc && exec "$@"' sh "$bin/omnisum" -install "$work/noproc-target")
  [ -z "$installed" ] && [ -z "$(ls "$work/noproc-target")" ] ||
    fail "no /proc, -install: '$installed'"
  echo "no /proc: first argument chooses, -install does nothing"
else
  echo "skipped part: no /proc: the mount namespace could not be made:" \
    "${unshare_error:-unshare --mount failed without a message}"
fi

# No configuration file is opened, libcrypto's included.
(cd "$work/tree" && strace -f -o "$work/trace.config" -e trace=%file "$bin/sha3sum512" a.txt &&
  strace -f -o "$work/trace.config-md5" -e trace=%file "$bin/md5sum" <a.txt) >/dev/null
if grep -h 'openssl\|\.cnf' "$work/trace.config" "$work/trace.config-md5"; then
  fail "a configuration file was opened"
else
  echo "configuration: none opened"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "fault injection ok"
