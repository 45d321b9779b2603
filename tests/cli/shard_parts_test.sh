#!/usr/bin/env bash
# omnisum-shard over the parts of a tree that a run leaves out: --exclude
# and -X, each row's output held byte for byte against one run of omnisum
# over the names find keeps with the same exclusions, also with -p and as a
# user who cannot read a folder left out; -c over a manifest that names
# excluded paths; and -x over a tmpfs and a proc mounted inside the tree, in
# a mount namespace of the test's own.
#   shard_parts_test.sh OMNISUM-SHARD OMNISUM
# A run that must stand still while the test acts is held by strace at one
# call (shard_hold.py), so no time decides anything. The namespace parts skip
# where none can be made; the -p rows without GNU parallel; the other user's
# part where 65534 cannot be had; the held runs under qemu-user
# (OMNISUM_EMULATED), in a sanitized build (OMNISUM_SANITIZED) and without
# strace.
set -euo pipefail
hold=$(dirname "$(realpath "$0")")/shard_hold.py

work=$(mktemp -d /tmp/shard-parts.XXXXXX)
cleanup() {
  chmod -R u+rwx "$work" 2>/dev/null || :
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Copies that any user reaches, whatever folder the build is in.
chmod 755 "$work"
bin=$work/bin
mkdir "$bin"
cp "$1" "$bin/omnisum-shard"
cp "$2" "$bin/omnisum"
ln "$bin/omnisum" "$bin/sha256sum"
shard=$bin/omnisum-shard
export PATH=$bin:$PATH LC_ALL=C
unset CDPATH
parallel=''
command -v parallel >/dev/null || parallel="GNU parallel is missing (apt-get install parallel)"
traced=''
if [ -n "${OMNISUM_EMULATED-}" ]; then
  traced="under qemu-user strace traces the emulator, not the program"
elif [ -n "${OMNISUM_SANITIZED-}" ]; then
  traced="the sanitizers' leak checker refuses ptrace"
elif ! command -v strace >/dev/null; then
  traced="strace is missing (apt-get install strace)"
fi

# FOLDER FIND-WORDS...: one run of omnisum over the regular files of FOLDER
# that find keeps with FIND-WORDS before its -type f (as the user of
# $as_user), their pattern characters escaped; the reference the guide
# gives.
as_user=()
reference() {
  local folder=$1 list
  shift
  mapfile -d '' list < <(cd "$folder" && "${as_user[@]}" find . "$@" -type f -printf '%P\0' |
    sed -z 's/[][*?\\]/\\&/g')
  [ "${#list[@]}" = 0 ] || (cd "$folder" && "${as_user[@]}" "$bin/sha256sum" -- "${list[@]}")
}
# WORDS...: the program as $as_user, its status in $status, its output in
# $work/out and $work/err.
run() {
  status=0
  (cd "$work" && "${as_user[@]}" "$shard" "$@") >"$work/out" 2>"$work/err" || status=$?
}
# WHAT EXPECTED: the last run succeeded with EXPECTED's bytes.
same() {
  [ "$status" = 0 ] || fail "$1: status $status: $(cat "$work/err")"
  cmp -s "$2" "$work/out" || fail "$1: not one run's output: $(diff "$2" "$work/out" | head -5)"
}

# The tree: a name at several depths and under a path from the top, one
# path from the top again deeper down, a class's names, a '*' and a name
# that a star matches, and a folder that holds a mode-000 folder.
tree=$work/tree
mkdir -p "$tree"/{a/cache,b/cache/x,var/cache/apt,var/log,x/var/cache,skip/locked,keep}
for name in cache a/cache/f b/cache/x/y var/cache/apt/z var/log/l x/var/cache/w f.o b/g.o \
  a1 b1 c1 '*' 'a*b' skip/s skip/locked/secret keep/k; do
  printf '%s\n' "$name" >"$tree/$name"
done
reference "$tree" >"$work/all"
[ "$(wc -l <"$work/all")" = 16 ] || fail "the reference run: $(cat "$work/all")"
# -c's manifest names every file, the excluded ones among them.
run -o all.manifest tree
cmp -s "$work/all" "$work/all.manifest" || fail "the whole tree: status $status: $(cat "$work/err")"
printf '%s\n' '*.o' 'var/cache' '' '[ab]1' >"$work/patterns"

# NAME WORDS... -- FIND-WORDS...: the program with WORDS prints one run's
# bytes over the names that find keeps with FIND-WORDS, with -p too, and -c
# of the whole tree's manifest with WORDS finds nothing missing.
row() {
  local name=$1 words=() find=()
  shift
  while [ "$1" != -- ]; do
    words+=("$1")
    shift
  done
  shift
  find=("$@")
  reference "$tree" "${find[@]}" -o >"$work/expected"
  cmp -s "$work/expected" "$work/all" && fail "$name: the row leaves nothing out"
  run -j 3 -n 1 "${words[@]}" tree
  same "$name" "$work/expected"
  if [ -z "$parallel" ]; then
    run -p -j 2 "${words[@]}" tree
    same "$name with -p" "$work/expected"
  fi
  run -c all.manifest "${words[@]}" tree
  [ "$status" = 0 ] && [ ! -s "$work/out" ] ||
    fail "$name: -c took excluded records for missing: status $status: $(head -3 "$work/out")"
  echo "$name: one run's output${parallel:+ (-p skipped)}; -c finds nothing missing"
}
row "a name at any depth" --exclude cache -- -name cache -prune
row "a path from DIR" --exclude var/cache -- -path ./var/cache -prune
row "a name at the top alone" --exclude /cache -- -path ./cache -prune
row "a star that stands for no '/'" --exclude '*/cache' -- \( -path './*/cache' ! -path './*/*/*' \) -prune
row "a class" --exclude '[ab]1' -- -name '[ab]1' -prune
row "an escaped star" --exclude '\*' -- -name '\*' -prune
row "the patterns' file and -x" -x -X patterns -- \
  \( -name '*.o' -o -path ./var/cache -o -name '[ab]1' \) -prune
row "--exclude= and -X together" --exclude=cache -Xpatterns -- \
  \( -name cache -o -name '*.o' -o -path ./var/cache -o -name '[ab]1' \) -prune
chmod 000 "$tree/skip/locked"
row "a folder not entered" --exclude skip -- -name skip -prune
row "a folder inside one not entered" --exclude skip/locked -- -path ./skip/locked -prune
chmod 755 "$tree/skip/locked"

# The folder not entered as a user who cannot read the folder inside it:
# without the exclusion the run fails, with it the run is one run's.
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi
if switched=$("${as_user[@]}" true 2>&1); then
  cp -a "$tree" "$work/user"
  [ "$(id -u)" != 0 ] || chown -R 65534:65534 "$work/user"
  chmod 000 "$work/user/skip/locked"
  run user
  [ "$status" = 1 ] && grep -q 'user/skip/locked: Permission denied' "$work/err" ||
    fail "the locked folder as $(${as_user[@]} id -un): status $status: $(cat "$work/err")"
  reference "$work/user" -name skip -prune -o >"$work/expected"
  run --exclude skip user
  same "a folder not entered, as $("${as_user[@]}" id -un)" "$work/expected"
  run -c all.manifest --exclude skip user
  [ "$status" = 0 ] && [ ! -s "$work/out" ] || fail "-c as $("${as_user[@]}" id -un): status $status"
  echo "a folder not entered as $("${as_user[@]}" id -un): one run's output; -c finds nothing missing"
else
  echo "skipped part: a folder not entered as another user: could not run as user 65534: $switched"
fi
as_user=()

# Patterns that are none are usage errors, not patterns that match nothing.
for words in "--exclude a[ tree" "--exclude / tree" "--exclude a//b tree" \
  "-X patterns.none tree" "--exclude"; do
  # shellcheck disable=SC2086 # the options are words
  run $words
  [ "$status" = 2 ] && [ ! -s "$work/out" ] && grep -q -- '--help' "$work/err" ||
    fail "$words: status $status, $(wc -c <"$work/out") bytes printed: $(head -1 "$work/err")"
done
echo "malformed patterns and a missing -X file: status 2, nothing printed"

# FOLDER WORDS...: runs the program over $work/FOLDER-TREE held at the
# opening of FOLDER, a folder of its top (its process id in $pid), until
# finish_held. The top is listed by then, FOLDER found a folder on the
# root's device.
start_held() {
  local folder=$1
  shift
  (cd "$work" && exec strace -D -f -o /dev/null -P "$folder" \
    --inject="openat:delay_enter=600000000" "$shard" "$@") >"$work/out" 2>"$work/err" &
  pid=$!
  python3 "$hold" held "$pid" "$folder" || fail "the run never reached $folder"
}
finish_held() {
  python3 "$hold" release "$pid"
  status=0
  wait "$pid" || status=$?
}

# A folder removed, or put a file in its place, between the listing of its
# folder and its opening is none of the tree, as a file gone is none: the
# run goes on, status 0, one run's bytes over what is left.
if [ -z "$traced" ]; then
  for what in removed replaced; do
    rm -rf "$work/live"
    cp -a "$tree" "$work/live"
    mkdir "$work/live/going"
    printf 'soon gone\n' >"$work/live/going/file"
    start_held going -j 2 live
    rm -rf "$work/live/going"
    [ "$what" = removed ] || printf 'a file now\n' >"$work/live/going"
    finish_held
    reference "$work/live" -name going -prune -o >"$work/expected"
    same "a folder $what while the walk goes" "$work/expected"
  done
  echo "a folder removed or replaced by a file before it is opened: passed over, status 0"
else
  echo "skipped part: a folder gone while the walk goes: $traced"
fi

# -x: a tmpfs and a proc mounted inside the tree, in a mount (and pid)
# namespace of the test's own, which takes its mounts with it when it ends.
# Without -x the tmpfs's files are the tree's; with -x neither they nor
# anything of proc is, as find -xdev keeps them, nor a file of the tmpfs
# mounted over a file of the tree; a folder of the tree mounted over another
# is the same file system, and taken twice.
mkdir "$tree/mnt" "$tree/proc" "$tree/same"
: >"$tree/bound"
# A pid namespace too for the proc; none for the held run, which
# shard_hold.py follows in this system's /proc.
mounts=(unshare --mount --propagation private)
[ "$(id -u)" = 0 ] || mounts+=(--map-root-user)
unshared=("${mounts[@]}" --pid --fork)
# The runs inside the namespace; each leaves its output, messages and status
# in $work/ns.NAME*.
cat >"$work/inside.sh" <<'EOF'
set -euo pipefail
tree=$1 work=$2 shard=$3
mount -t tmpfs -o size=1m none "$tree/mnt"
printf 'on the tmpfs\n' >"$tree/mnt/file"
mkdir "$tree/mnt/folder"
printf 'deeper\n' >"$tree/mnt/folder/file"
mount -t proc proc "$tree/proc"
# The namespace's own /proc too, where the sanitizers' run-time looks for
# the process by its number in this pid namespace.
mount -t proc proc /proc
# A file of the tmpfs over a file of the tree, and a folder of the tree over
# another: one is another file system's, the other the same one's.
mount --bind "$tree/mnt/file" "$tree/bound"
mount --bind "$tree/keep" "$tree/same"
cd "$tree"
reference() {
  local list
  mapfile -d '' list < <(find . "$@" -type f -printf '%P\0' | sed -z 's/[][*?\\]/\\&/g')
  "$work/bin/sha256sum" -- "${list[@]}"
}
reference -xdev -path ./bound -prune -o >"$work/ns.xdev"
reference -path ./proc -prune -o >"$work/ns.all"
# NAME WORDS...
runs() {
  local name=$1 status=0
  shift
  "$shard" "$@" >"$work/ns.$name" 2>"$work/ns.$name.err" || status=$?
  echo "$status" >"$work/ns.$name.status"
}
runs x -x .
runs o -x -j 1 -o "$work/ns.x.manifest" .
runs c -c "$work/ns.x.manifest" -x .
runs tmpfs --exclude proc .
if command -v parallel >/dev/null; then runs p -p -x .; fi
EOF
if why=$("${unshared[@]}" sh -c 'mount -t tmpfs none "$1" && mount -t proc proc "$2"' sh \
  "$tree/mnt" "$tree/proc" 2>&1); then
  "${unshared[@]}" bash "$work/inside.sh" "$tree" "$work" "$shard" ||
    fail "the runs in the mount namespace: status $?"
  # WHAT NAME [EXPECTED]: the run NAME succeeded, printing EXPECTED's bytes (default nothing).
  ns_same() {
    [ "$(cat "$work/ns.$2.status")" = 0 ] ||
      fail "$1: status $(cat "$work/ns.$2.status"): $(cat "$work/ns.$2.err")"
    cmp -s "${3:-/dev/null}" "$work/ns.$2" ||
      fail "$1: $(diff "${3:-/dev/null}" "$work/ns.$2" | head -5)"
  }
  grep -q '  mnt/folder/file$' "$work/ns.all" && grep -q '  same/k$' "$work/ns.xdev" &&
    ! grep -q '  mnt/\|  bound$' "$work/ns.xdev" || fail "the references: $(cat "$work/ns.xdev")"
  ns_same "-x over a tmpfs and a proc" x "$work/ns.xdev"
  ns_same "-x -o" o
  cmp -s "$work/ns.xdev" "$work/ns.x.manifest" || fail "-x -o: not find -xdev's one run"
  ns_same "-c -x of its own manifest" c
  ns_same "the tmpfs without -x" tmpfs "$work/ns.all"
  [ -n "$parallel" ] || ns_same "-p -x" p "$work/ns.xdev"
  # A file system mounted on a folder between the listing of its folder and
  # its opening, the run held at that opening: still left out.
  if [ -z "$traced" ]; then
    mkdir "$tree/late"
    cat >"$work/held.sh" <<'EOF'
set -euo pipefail
tree=$1 work=$2 shard=$3 hold=$4
(cd "$tree" && exec strace -D -f -o /dev/null -P late --inject="openat:delay_enter=600000000" \
  "$shard" -x -j 2 .) >"$work/ns.late" 2>"$work/ns.late.err" &
pid=$!
python3 "$hold" held "$pid" late
mount -t tmpfs -o size=1m none "$tree/late"
printf 'mounted while the run stood\n' >"$tree/late/file"
python3 "$hold" release "$pid"
status=0
wait "$pid" || status=$?
echo "$status" >"$work/ns.late.status"
cd "$tree"
mapfile -d '' list < <(find . -xdev -type f -printf '%P\0' | sed -z 's/[][*?\\]/\\&/g')
"$work/bin/sha256sum" -- "${list[@]}" >"$work/ns.late.expected"
EOF
    "${mounts[@]}" bash "$work/held.sh" "$tree" "$work" "$shard" "$hold" ||
      fail "the held run in a mount namespace: status $?"
    ns_same "-x over a folder mounted on before it is opened" late "$work/ns.late.expected"
    echo "-x over a folder mounted on between its listing and its opening: left out"
  else
    echo "skipped part: -x over a folder mounted on while the walk goes: $traced"
  fi
  with_p=" and -p"
  [ -z "$parallel" ] || with_p=" (-p skipped: $parallel)"
  echo "-x over a tmpfs, a proc and a file mounted inside the tree: find -xdev's one run, with" \
    "-o, -c$with_p; a bind mount of the same file system taken; without -x the tmpfs's files too"
else
  echo "skipped part: -x over other file systems: no mount namespace of the test's own: ${why//$'\n'/ }"
fi
echo "omnisum-shard leaves out what -x, --exclude and -X say, and only that"
