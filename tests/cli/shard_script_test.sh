#!/usr/bin/env bash
# contrib/omnisum-shard as its user meets it when things go wrong: the names dealt by
# name to every job, a full disk or a file-size limit under its temporary folder, a
# digest process killed or missing, a folder it cannot read, its own output failing or
# closed, HUP, INT and TERM while its jobs run, process ids that wrap, a hostile
# environment, usage errors, folders named like options and -p with a command path
# holding blanks and shell characters. Each failure must give its status, a message,
# nothing on standard output, and leave no process and no temporary file behind.
#   shard_script_test.sh OMNISUM SOURCE_DIR
# A part that needs root, a namespace or GNU parallel says "skipped part:" without
# them, and fails instead under CI=true, unless OMNISUM_NO_ENGINES says why the
# machine cannot give them (a chroot, whose root is no mount point).
set -euo pipefail
omnisum=$(realpath "$1") script=$(realpath "$2")/contrib/omnisum-shard

work=$(mktemp -d)
cleanup() {
  # Whatever a failed run left running in the test's folders goes too.
  local proc
  for proc in /proc/[0-9]*; do
    case $(readlink "$proc/cwd" 2>/dev/null) in "$work"/*) kill -KILL "${proc#/proc/}" 2>/dev/null || : ;; esac
  done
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
skip_part() {
  if [ -n "${OMNISUM_NO_ENGINES-}" ]; then
    echo "skipped part: $1 ($OMNISUM_NO_ENGINES)"
    return
  fi
  [ "${CI-}" != true ] || fail "$1 (under CI=true this part may not skip)"
  echo "skipped part: $1"
}
chmod 755 "$work"

mkdir "$work/bin" "$work/tmp"
ln "$omnisum" "$work/bin/sha256sum" 2>/dev/null || cp "$omnisum" "$work/bin/sha256sum"
export PATH=$work/bin:$PATH TMPDIR=$work/tmp LC_ALL=C
unset CDPATH

# A tree of a few hundred names, one holding a line feed and a few pattern characters.
tree=$work/tree
mkdir -p "$tree/sub" "$tree/a b"
for i in $(seq 100 399); do printf '%s\n' "$i" >"$tree/sub/f$i"; done
for name in $'x\ny' 'star*' '[c]' 'a b/ c' plain; do printf '%s\n' "$name" >"$tree/$name"; done

# One run's output over the tree in the folder $1 (default the tree).
one_run() {
  local list
  mapfile -d '' list < <(cd "${1:-$tree}" && find . -type f -printf '%P\0' | sed -z 's/[][*?\\]/\\&/g')
  (cd "${1:-$tree}" && sha256sum -- "${list[@]}")
}
one_run >"$work/expected"

# The processes of a run: every one of them works in the tree ($1).
in_folder() {
  local proc found=''
  for proc in /proc/[0-9]*; do
    [ ! "$proc/cwd" -ef "$1" ] || found+=" ${proc#/proc/}"
  done
  printf '%s' "$found"
}
# WHAT STATUS: the last run exited STATUS, printed nothing on standard output
# ($work/out), something on standard error ($work/err), and left no process in the
# tree ($2, default the tree) and nothing in its temporary folder.
failed_cleanly() {
  local what=$1 want=$2 folder=${3:-$tree}
  [ "$status" = "$want" ] || fail "$what: status $status, not $want: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$what: printed $(wc -l <"$work/out") lines"
  [ -n "${quiet-}" ] || [ -s "$work/err" ] || fail "$what: no message"
  [ -z "$(in_folder "$folder")" ] || fail "$what: processes left: $(in_folder "$folder")"
  [ -z "$(ls -A "$TMPDIR")" ] || fail "$what: left $(ls -A "$TMPDIR")"
  echo "$what: status $status, nothing printed, nothing left: $(head -1 "$work/err")"
}
# OPTIONS...: runs the script on the tree, its status in $status.
run() {
  status=0
  sh "$script" "$@" >"$work/out" 2>"$work/err" || status=$?
}
# WHAT [EXPECTED]: the last run printed one run's output (EXPECTED, default the tree's).
right() {
  [ "$status" = 0 ] || fail "$1: status $status: $(cat "$work/err")"
  cmp -s "${2:-$work/expected}" "$work/out" || fail "$1: the output differs from one run's"
}

# A command $1 in $work/$2 made of the lines that follow, running sha256sum after them.
wrapper() {
  mkdir -p "$work/$2"
  { echo '#!/bin/sh'; cat; echo "exec '$work/bin/sha256sum' \"\$@\""; } >"$work/$2/$1"
  chmod +x "$work/$2/$1"
}

# Dealt by name: every job gets its share, and the name holding a line feed stays whole.
wrapper sha256sum counting <<EOF
echo "\$((\$# - 1))" >>'$work/counts'
EOF
run -j 4 -a "$work/counting/sha256sum" "$tree"
right "four jobs"
total=$(find "$tree" -type f | wc -l)
sort -n "$work/counts" | tr '\n' ' ' >"$work/shares"
[ "$(wc -l <"$work/counts")" = 4 ] || fail "four jobs ran processes with these names: $(cat "$work/shares")"
while read -r count; do
  if [ "$count" -lt $((total / 4)) ] || [ "$count" -gt $(((total + 3) / 4)) ]; then
    fail "four jobs did not share the $total names: $(cat "$work/shares")"
  fi
done <"$work/counts"
echo "four jobs: one process each, with $(cat "$work/shares")names"
for options in "-j 3 -n 1" "-j 2 -n 7"; do
  # shellcheck disable=SC2086 # the options are words
  run $options "$tree"
  right "$options"
done

# The statuses: xargs' 123 for a digest process that failed or could not start, 125
# for one killed, 2 for usage errors.
wrapper sha256sum killing <<'EOF'
for name; do [ "$name" != plain ] || kill -KILL $$; done
EOF
# Both ways a job runs: one process straight into its file, and with -n several, each
# through the writer.
for options in "-j 2" "-j 2 -n 7"; do
  # shellcheck disable=SC2086 # the options are words
  run $options -a "$work/killing/sha256sum" "$tree"
  failed_cleanly "a digest process killed ($options)" 125
  grep -q 'signal 9' "$work/err" || fail "the killed process's signal is not named: $(cat "$work/err")"
  # shellcheck disable=SC2086 # the options are words
  run $options -a "$work/missing/sha256sum" "$tree"
  failed_cleanly "the digest command missing ($options)" 123
done
for words in "$tree $tree" "-j 0 $tree" "-n 0 $tree" "-j 08 $tree" "-n 01 $tree" "-j x $tree" "-q $tree"; do
  # shellcheck disable=SC2086 # the options are words
  run $words
  failed_cleanly "usage error: $words" 2
  grep -q '^usage: omnisum-shard' "$work/err" || fail "usage error $words: no usage: $(cat "$work/err")"
done

# A folder the walk cannot read, as a user who may not read it (root reads every folder).
as_user=()
[ "$(id -u)" != 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
if switched=$("${as_user[@]}" true 2>&1); then
  cp -a "$tree" "$work/closed"
  mkdir "$work/closed/hidden" "$work/user-tmp"
  : >"$work/closed/hidden/file"
  [ "$(id -u)" != 0 ] || chown -R 65534:65534 "$work/closed" "$work/user-tmp"
  chmod 000 "$work/closed/hidden"
  status=0
  "${as_user[@]}" env TMPDIR="$work/user-tmp" sh "$script" -j 2 "$work/closed" >"$work/out" 2>"$work/err" ||
    status=$?
  TMPDIR=$work/user-tmp failed_cleanly "an unreadable folder" 1 "$work/closed"
  grep -q 'Permission denied' "$work/err" || fail "the unreadable folder is not named: $(cat "$work/err")"
  chmod 755 "$work/closed/hidden"
else
  skip_part "an unreadable folder: could not run as user 65534: $switched"
fi

# Its own output: a full device, and a pipe whose reader is gone (128 + SIGPIPE).
status=0
sh "$script" -j 2 "$tree" >/dev/full 2>"$work/err" || status=$?
: >"$work/out"
failed_cleanly "standard output full" 2
grep -q 'No space left on device' "$work/err" || fail "a full standard output is not named: $(cat "$work/err")"
# A pipe whose read end is closed before the run starts.
status=0
python3 -c 'import os, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
r, w = os.pipe()
os.close(r)
os.dup2(w, 1)
os.execvp(sys.argv[1], sys.argv[1:])' sh "$script" -j 2 "$tree" 2>"$work/err" || status=$?
[ "$status" = 141 ] || fail "a closed standard output: status $status, not 141: $(cat "$work/err")"
if [ -n "$(in_folder "$tree")" ] || [ -n "$(ls -A "$TMPDIR")" ]; then
  fail "a closed standard output left $(in_folder "$tree") $(ls -A "$TMPDIR")"
fi
echo "a closed standard output: status 141, nothing left"

# A job whose names one command line cannot hold runs in several processes: a 512 KiB
# stack gives a 128 KiB ARG_MAX, and one job of 10,000 names of 6 bytes (60,000 bytes)
# needs 80,000 more for their pointers. Taken for one process, xargs would split the
# job by itself when the system refuses the command line, its runs in one file.
long=$work/long
mkdir "$long"
(cd "$long" && seq 10000 19999 | xargs touch)
one_run "$long" >"$work/expected.long"
rm -f "$work/counts"
status=0
prlimit --stack=524288 sh "$script" -j 1 -a "$work/counting/sha256sum" "$long" >"$work/out" 2>"$work/err" ||
  status=$?
right "a job longer than a command line" "$work/expected.long"
[ "$(wc -l <"$work/counts")" -ge 2 ] || fail "a job longer than a command line ran in one process"
echo "a job longer than a command line: $(wc -l <"$work/counts") processes, one run's output"

# The temporary folder on a full file system, and under a file-size limit: 2,000 files
# whose lines outgrow both. The lists of names still fit.
big=$work/big
mkdir "$big"
(cd "$big" && seq 1000 2999 | xargs touch)
status=0
prlimit --fsize=16384 sh "$script" -j 2 "$big" >"$work/out" 2>"$work/err" || status=$?
failed_cleanly "a file-size limit" 123 "$big"
# The tmpfs is seen only in the namespace: what the run left is listed there.
if error=$(unshare --mount sh -c "mount -t tmpfs -o size=64k tmpfs '$TMPDIR'" 2>&1); then
  status=0
  # shellcheck disable=SC2016 # expanded by the shell in the namespace
  unshare --mount sh -c 'mount -t tmpfs -o size=64k tmpfs "$TMPDIR" || exit 99
    status=0
    "$@" || status=$?
    ls -A "$TMPDIR" >&3
    exit "$status"' sh sh "$script" -j 2 "$big" >"$work/out" 2>"$work/err" 3>"$work/left" || status=$?
  failed_cleanly "a full file system" 123 "$big"
  [ ! -s "$work/left" ] || fail "a full file system: left $(cat "$work/left")"
  grep -q 'No space left on device' "$work/err" || fail "the full file system is not named: $(cat "$work/err")"
else
  skip_part "a full file system: could not mount a tmpfs in a mount namespace: $error"
fi

# HUP and TERM to the script, and INT to its whole group, while its jobs run: a
# digest command that stands still until killed, two jobs.
wrapper sha256sum blocking <<EOF
: >"$work/started/\$\$"
exec sleep infinity
EOF
for run_signal in "HUP -n 1" "TERM -n 1" "INT -n 1" "TERM" "INT"; do
  signal=${run_signal%% *} per_process=${run_signal#"$signal"}
  rm -rf "$work/started"
  mkdir "$work/started"
  # shellcheck disable=SC2086 # the options are words
  setsid env --default-signal=HUP,INT,TERM sh "$script" -j 2 $per_process -a "$work/blocking/sha256sum" \
    "$tree" >"$work/out" 2>"$work/err" &
  pid=$!
  for ((tries = 0; $(find "$work/started" -type f | wc -l) < 2; tries++)); do
    [ "$tries" -lt 1200 ] || fail "$signal: the jobs did not start in a minute"
    sleep 0.05
  done
  if [ "$signal" = INT ]; then kill -INT -- "-$pid"; else kill "-$signal" "$pid"; fi
  # A script that does not stop its jobs may wait for them for ever.
  for ((tries = 0; $(ps -o stat= -p "$pid" | grep -cv Z) > 0; tries++)); do
    [ "$tries" -lt 1200 ] || fail "$signal: the script did not end in a minute"
    sleep 0.05
  done
  status=0
  wait "$pid" || status=$?
  quiet=1 failed_cleanly "$run_signal while the jobs run" $((128 + $(kill -l "$signal")))
done

# The environment: a CDPATH with a decoy, aliases and functions for sh and bash, IFS,
# POSIXLY_CORRECT, GNU parallel's options and other locales change nothing.
mkdir -p "$work/decoy/tree" "$work/elsewhere"
: >"$work/decoy/tree/decoy"
cat >"$work/rc" <<'EOF'
find() { echo decoy; }
sort() { echo decoy; }
cd() { echo decoy; }
shopt -s expand_aliases 2>/dev/null
alias find='echo decoy' sort='echo decoy' xargs='echo decoy'
EOF
hostile=(CDPATH="$work/decoy:." ENV="$work/rc" BASH_ENV="$work/rc" IFS=':/-s0' POSIXLY_CORRECT=1
         GREP_OPTIONS=-v PARALLEL='--tag -n 1' LANGUAGE=de LC_ALL=C.UTF-8 LANG=en_US.UTF-8
         'BASH_FUNC_find%%=() { echo decoy; }' 'BASH_FUNC_sort%%=() { echo decoy; }'
         'BASH_FUNC_xargs%%=() { echo decoy; }')
hostile_runs=("-j 2 tree" "-j 3 -n 2 tree")
! command -v parallel >/dev/null || hostile_runs+=("-p -j 2 tree")
for shell in sh bash; do
  for words in "${hostile_runs[@]}"; do
    status=0
    # shellcheck disable=SC2086 # the options are words
    (cd "$work" && env "${hostile[@]}" PARALLEL_HOME="$work/parallel-home" "$shell" "$script" $words) \
      >"$work/out" 2>"$work/err" || status=$?
    right "$shell with a hostile environment ($words)"
  done
done
echo "a hostile environment under sh and bash: one run's output"

# Folders named like options, and -p with a command path holding a blank and shell
# characters.
for name in - -P --help; do
  mkdir "$work/elsewhere/$name"
  cp -a "$tree/." "$work/elsewhere/$name"
  status=0
  (cd "$work/elsewhere" && sh "$script" -j 2 -- "$name") >"$work/out" 2>"$work/err" || status=$?
  right "the folder $name"
done
echo "folders named -, -P and --help: one run's output"
if command -v parallel >/dev/null; then
  export PARALLEL_HOME=$work/parallel-home
  odd="$work/my tools; \$(false) 'q'"
  mkdir "$odd"
  ln "$omnisum" "$odd/sha256sum" 2>/dev/null || cp "$omnisum" "$odd/sha256sum"
  for options in "-p" "-p -n 3" "-S 2/:"; do
    # shellcheck disable=SC2086 # the options are words
    run $options -j 2 -a "$odd/sha256sum" "$tree"
    right "$options with the command $odd/sha256sum"
  done
  run -p -j 2 -a "$work/killing/sha256sum" "$tree"
  if [ "$status" = 0 ] || [ -s "$work/out" ]; then fail "-p with a job killed: status $status"; fi
  echo "-p and -S with a command path holding a blank and shell characters: one run's output"
else
  skip_part "-p: GNU parallel is missing (apt-get install parallel)"
fi
# Process ids that wrap: a PID namespace whose pid_max is 1,000, one name a process.
if error=$(unshare --pid --fork --mount-proc sh -c 'echo 1000 >/proc/sys/kernel/pid_max' 2>&1); then
  one_run "$big" >"$work/expected.big"
  status=0
  unshare --pid --fork --mount-proc sh -c 'echo 1000 >/proc/sys/kernel/pid_max && exec "$@"' sh \
    sh "$script" -j 2 -n 1 "$big" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 0 ] || fail "ids that wrap: status $status: $(sort -u "$work/err" | head -5)"
  cmp -s "$work/expected.big" "$work/out" || fail "ids that wrap: the output differs from one run's"
  echo "ids that wrap: 2,000 digest processes in 1,000 ids, one run's output"
else
  skip_part "process ids that wrap: could not set pid_max in a PID namespace: $error"
fi

echo "omnisum-shard fails whole, cleans up, and is not steered"
