#!/usr/bin/env bash
# The recipes of docs/sharding.md for digesting a tree in shards (xargs -P, GNU parallel
# on this machine and over ssh, the array tasks of a Slurm job) and omnisum-shard (beside
# OMNISUM in the build), run as written (in bash, the program in $sha256 as the guide sets it, under a PATH whose sha256sum is another program) over a tree of
# awkward names on the real engines, each print exactly what one run over the same
# escaped names prints; a shard that fails (killed, the program missing, a list it cannot
# read) or a walk that fails makes each of them exit non-zero without a merged file.
#   shard_test.sh OMNISUM SOURCE_DIR xargs|parallel|ssh|slurm
# ssh starts two sshd, each in a network namespace of its own, slurm a one-node Slurm
# cluster (tests/cli/engines.sh). A mode exits 77 (skipped) when what it needs is
# missing, and fails instead under CI=true.
set -euo pipefail
omnisum=$(realpath "$1") source=$(realpath "$2") mode=$3
guide=$source/docs/sharding.md shard=$(dirname "$omnisum")/omnisum-shard
# shellcheck source=tests/cli/engines.sh
. "$source/tests/cli/engines.sh"

# Under CI=true a skip fails, unless OMNISUM_NO_ENGINES gives the reason why the ssh hosts
# and the Slurm cluster cannot be had there.
skip() {
  if [[ $mode == ssh || $mode == slurm ]] && [ -n "${OMNISUM_NO_ENGINES-}" ]; then
    echo "skipped: $1 ($OMNISUM_NO_ENGINES)"
    exit 77
  fi
  if [ "${CI-}" = true ]; then
    echo "FAIL: $1 (under CI=true this test may not skip)" >&2
    exit 1
  fi
  echo "skipped: $1"
  exit 77
}
# PACKAGE TOOL...: skips unless every TOOL is there.
need() {
  local tool
  for tool in "${@:2}"; do command -v "$tool" >/dev/null || skip "$tool is missing (apt-get install $1)"; done
}
case $mode in
  xargs) ;;
  parallel) need parallel parallel ;;
  ssh | slurm)
    [ "$(id -u)" = 0 ] || skip "the $mode engines run as root here, and this is $(id -un)"
    need util-linux unshare setpriv
    need parallel parallel
    if [ "$mode" = ssh ]; then
      need openssh-server sshd
      need openssh-client ssh ssh-keygen
      need iproute2 ip
    else
      need "slurm-wlm munge" munged munge slurmctld slurmd sbatch sinfo scancel
    fi
    unshare_error=$(unshare --mount true 2>&1) ||
      skip "the mount namespace could not be made: ${unshare_error:-unshare --mount failed without a message}"
    ;;
  *) echo "unknown mode $mode" >&2 && exit 2 ;;
esac

work=$(mktemp -d)
trap 'engines_stop; rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The nine names as hard links (copies across file systems), first on PATH.
mkdir "$work/bin" "$work/faulty" "$work/hidden" "$work/decoy" "$work/walk" "$work/tmp"
for name in md5sum sha256sum sha512sum; do
  ln "$omnisum" "$work/bin/$name" 2>/dev/null || cp "$omnisum" "$work/bin/$name"
done
# Planted failures: a sha256sum whose process is killed when it is handed the name
# plain; one in a folder that a node or host hides (the program missing there); and
# a find that walks the tree and then fails, as over a folder it cannot read.
cat >"$work/faulty/sha256sum" <<EOF
#!/bin/sh
for name; do [ "\$name" != plain ] || kill -KILL \$\$; done
exec "$work/bin/sha256sum" "\$@"
EOF
chmod +x "$work/faulty/sha256sum"
ln "$work/bin/sha256sum" "$work/hidden/sha256sum" 2>/dev/null || cp "$work/bin/sha256sum" "$work/hidden"
cat >"$work/walk/find" <<END
#!/bin/sh
$(command -v find) "\$@" || exit
echo "find: './unreadable': Permission denied" >&2
exit 1
END
chmod +x "$work/walk/find"
# The recipes run under a PATH whose digest commands are another program's, as
# coreutils' are under a user's default PATH: the recipes name the program by its path.
for name in md5sum sha256sum sha512sum; do
  printf '#!/bin/sh\necho "%s from PATH ran" >&2\nexit 1\n' "$name" >"$work/decoy/$name"
  chmod +x "$work/decoy/$name"
done
export PATH=$work/bin:$PATH HOME=$work/home TMPDIR=$work/tmp
mkdir "$HOME"
# A user's locale, whose collation is not byte order: the recipes must choose the
# C locale themselves. Built here, as a machine may have no such locale installed.
mkdir "$work/locale"
# localedef reads the compressed character map through its standard input.
if localedef_error=$(localedef -i en_US -f UTF-8 "$work/locale/en_US.UTF-8" </dev/null 2>&1); then
  user_locale=(LOCPATH="$work/locale" LC_ALL=en_US.UTF-8)
else
  echo "skipped part: a collation other than byte order (C.UTF-8 instead):" \
    "localedef could not build en_US.UTF-8: ${localedef_error:-no message} (apt-get install locales)"
  user_locale=(LC_ALL=C.UTF-8)
fi

# Names that sort differently under other orders or keys, that the program would read
# as options or patterns, or that a careless split or quote would break.
tree=$work/tree
mkdir "$tree" "$tree/sub[dir]" "$tree/ lead dir" "$tree/dir*?" "$tree/-d"
# shellcheck disable=SC1003,SC2016 # a backslash and a $ in names, as they are
names=(plain 'with space' ' leading space' '  two leading' $'tab\there' $'\tleading tab'
       'été' $'\xff\xfe invalid' $'\x80' 'star*' 'what?' '[class]' 'a[1].txt' 'a1.txt'
       'back\slash' 'brace]' 'mixed*?[\]' '-x' '--' '-author' '-install' '-h' '-' md5sum
       'sub[dir]/-x' 'sub[dir]/a[1].txt' ' lead dir/ x' 'dir*?/\' '-d/--help' "it's" '"q"'
       '$(false)')
# Names equal up to a blank, and many leading dashes, so that most processes start
# with one.
for i in 1 2 3 4 5 6; do names+=("same $i"); done
for i in $(seq -w 0 59); do names+=("-f$i" "sub[dir]/g$i"); done
for name in "${names[@]}"; do printf '%s\n' "$name" >"$tree/$name"; done
: >"$tree/empty"
cd "$tree"

escaped_list() { find . -type f -printf '%P\0' | LC_ALL=C sed -z 's/[][*?\\]/\\&/g'; }
# One run: the program once over the whole escaped list.
one_run() {
  local list
  mapfile -d '' list < <(escaped_list)
  "$1" -- "${list[@]}"
}
for name in md5sum sha256sum sha512sum; do one_run "$name" >"$work/one.$name"; done
# One run itself names every file once, by its raw name, in unsigned byte order.
cut -c67- "$work/one.sha256sum" >"$work/paths"
find . -type f -printf '%P\n' | LC_ALL=C sort | cmp -s - "$work/paths" ||
  fail "one run does not list every file by its name: $(cat "$work/paths")"

# The block of docs/sharding.md that holds $1.
guide_block() {
  awk -v want="$1" '
    /^```sh$/ { block = ""; open = 1; next }
    open && /^```$/ { open = 0; if (index(block, want)) { printf "%s", block; found = 1; exit } next }
    open { block = block $0 "\n" }
    END { if (!found) exit 1 }' "$guide" || fail "no block of docs/sharding.md holding '$1'"
}
# $1 with every $2 replaced by $3, which must occur.
replace() {
  [[ $1 == *"$2"* ]] || fail "the block of docs/sharding.md no longer holds '$2'"
  printf '%s' "${1//"$2"/"$3"}"
}
# The recipe $1 run in bash, as docs/sharding.md says, in the user's locale, under a
# PATH whose digest commands are another program's.
recipe() { env "${user_locale[@]}" PATH="$work/decoy:$PATH" bash -c "$1"; }
same() {
  cmp -s "$work/one.$1" "$2" || {
    diff <(od -c "$work/one.$1") <(od -c "$2") | head -20 >&2
    fail "$3 differs from one run"
  }
}
run_block() {
  rm -rf "$HOME/shards" "$HOME/tree.sha256"
  (cd "$tree" && recipe "$1") || fail "$2 failed"
  same sha256sum "$HOME/tree.sha256" "$2"
}
# The recipe $1, with the failure $2 planted, exits non-zero and writes no merged file.
fails() {
  local status=0
  rm -rf "$HOME/shards" "$HOME/tree.sha256"
  (cd "$tree" && recipe "$1") >"$work/failure.log" 2>&1 || status=$?
  [ "$status" != 0 ] || fail "$2: the recipe exited 0"
  [ ! -e "$HOME/tree.sha256" ] || fail "$2: the recipe (status $status) wrote ~/tree.sha256"
  echo "$2: status $status, no ~/tree.sha256"
}
# omnisum-shard with the options $1 prints one run's output of the command $2.
script_same() {
  # shellcheck disable=SC2086 # the options are words
  env "${user_locale[@]}" "$shard" $1 "$tree" >"$work/script.out" || fail "omnisum-shard $1 failed"
  same "$2" "$work/script.out" "omnisum-shard $1"
}
# omnisum-shard with the options $1, the failure $2 planted, exits non-zero and
# prints nothing.
script_fails() {
  local status=0
  # shellcheck disable=SC2086 # the options are words
  env "${user_locale[@]}" "$shard" $1 "$tree" >"$work/script.out" 2>"$work/failure.log" || status=$?
  [ "$status" != 0 ] || fail "omnisum-shard $1 ($2) exited 0"
  [ ! -s "$work/script.out" ] || fail "omnisum-shard $1 ($2, status $status) printed a merge"
  echo "omnisum-shard $1 ($2): status $status, nothing printed"
}
# The sessions the sshd of host $1 has started so far.
sessions() { grep -c '^Starting session: command' "$work/ssh/$1.log" || true; }
# The block $1, which names the program as "$sha256", after docs/sharding.md's
# line that sets it, here to $2.
program() {
  [[ $1 == *'"$sha256"'* ]] || fail "the block of docs/sharding.md no longer names \"\$sha256\""
  printf 'export sha256=%q && %s' "$2" "$1"
}

case $mode in
  xargs)
    block=$(program "$(guide_block 'mktemp -d')" "$work/bin/sha256sum")
    # One name a process starts every process with a name such as -x.
    for n in 1 4; do run_block "$(replace "$block" '-n 1000' "-n $n")" "the xargs recipe with -n $n"; done
    # No names: no line, no complaint, and nothing read from standard input.
    mkdir "$work/none"
    # A here-string, not a pipe from echo: under pipefail echo's SIGPIPE, when the
    # reader ends first, would fail the run.
    errors=$(cd "$work/none" && recipe "$block" 2>&1 <<<stdin) ||
      fail "the xargs recipe over an empty folder failed"
    [ -z "$errors" ] || fail "the xargs recipe over an empty folder complained: $errors"
    [ ! -s "$HOME/tree.sha256" ] || fail "the xargs recipe over an empty folder printed: $(cat "$HOME/tree.sha256")"
    block=$(replace "$block" '-n 1000' '-n 4')
    fails "$(replace "$block" "$work/bin/sha256sum" "$work/faulty/sha256sum")" "the xargs recipe, a shard killed"
    fails "$(replace "$block" "$work/bin/sha256sum" "$work/missing/sha256sum")" "the xargs recipe, the program missing"
    fails "PATH=$work/walk:\$PATH; $block" "the xargs recipe, the walk failing"
    for options in "" "-n 1" "-n 3 -j 3" "-a md5sum" "-a sha512sum -n 5"; do
      algorithm=sha256sum
      [[ $options == *"-a "* ]] && algorithm=${options#*-a } algorithm=${algorithm%% *}
      script_same "$options" "$algorithm"
    done
    out=$(env "${user_locale[@]}" "$shard" "$work/none" <<<stdin) || fail "omnisum-shard over an empty folder failed"
    [ -z "$out" ] || fail "omnisum-shard over an empty folder printed: $out"
    ;;
  parallel)
    export PARALLEL_HOME=$HOME/.parallel
    # parallel takes options from $PARALLEL too: one name a job starts every job with
    # a name such as -x.
    block=$(guide_block 'parallel -0 -X')
    run_block "export PARALLEL='-n 1'; $(program "$block" "$work/bin/sha256sum")" "the parallel recipe"
    fails "export PARALLEL='-n 4'; $(program "$block" "$work/faulty/sha256sum")" "the parallel recipe, a job killed"
    fails "$(program "$block" "$work/missing/sha256sum")" "the parallel recipe, the program missing"
    fails "PATH=$work/walk:\$PATH; $(program "$block" "$work/bin/sha256sum")" "the parallel recipe, the walk failing"
    script_same "-p" sha256sum
    script_same "-p -n 1 -a sha512sum" sha512sum
    script_same "-S 2/: -n 1" sha256sum
    script_fails "-p -n 4 -a $work/faulty/sha256sum" "a job killed"
    script_fails "-p -n 4 -a $work/missing/sha256sum" "the program missing"
    ;;
  ssh)
    export PARALLEL_HOME=$HOME/.parallel
    # Two hosts; node2 lacks the folder hidden, and shares the rest of the file system.
    engine_ssh_start "$work/ssh" node1 "node2:$work/hidden"
    export PARALLEL_SSH="ssh -F $engines_ssh_config"
    printf '1/node1\n1/node2\n' >"$HOME/hosts"
    block=$(replace "$(guide_block '--slf')" '-n 1000' '-n 8')
    before=("$(sessions node1)" "$(sessions node2)")
    run_block "$(program "$block" "$work/bin/sha256sum")" "the parallel recipe over ssh"
    jobs=$((($(wc -l <"$work/paths") + 7) / 8))
    ran=("$(($(sessions node1) - before[0]))" "$(($(sessions node2) - before[1]))")
    echo "the parallel recipe over ssh: ${ran[0]} jobs on node1, ${ran[1]} on node2, of $jobs"
    if [ "${ran[0]}" = 0 ] || [ "${ran[1]}" = 0 ]; then fail "the jobs did not run on both hosts"; fi
    [ $((ran[0] + ran[1])) = "$jobs" ] || fail "the hosts started ${ran[*]} sessions for $jobs jobs"
    fails "$(program "$block" "$work/hidden/sha256sum")" \
      "the parallel recipe over ssh, the program missing on node2"
    grep -q "$work/hidden/sha256sum: No such file" "$work/failure.log" ||
      fail "node2 did not report the missing program: $(cat "$work/failure.log")"
    fails "$(program "$block" "$work/faulty/sha256sum")" "the parallel recipe over ssh, a job killed"
    fails "PATH=$work/walk:\$PATH; $(program "$block" "$work/bin/sha256sum")" "the parallel recipe over ssh, the walk failing"
    script_same "-S 1/node1,1/node2 -n 8 -a $work/bin/sha256sum" sha256sum
    script_same "-S node1,:,node2 -n 5 -a $work/bin/sha512sum" sha512sum
    script_fails "-S 1/node1,1/node2 -n 8 -a $work/hidden/sha256sum" "the program missing on node2"
    ;;
  slurm)
    engine_slurm_start "$work/slurm" "$work/hidden"
    block=$(replace "$(guide_block 'sbatch')" '-l 1000' '-l 20')
    run_block "$(program "$block" "$work/bin/sha256sum")" "the Slurm recipe"
    tasks=("$HOME"/shards/log.*)
    [ ${#tasks[@]} -gt 5 ] || fail "the Slurm recipe ran ${#tasks[@]} tasks"
    # No names: no job, an empty manifest and status 0.
    rm -rf "$HOME/shards" "$HOME/tree.sha256"
    mkdir "$work/none"
    (cd "$work/none" && recipe "$(program "$block" "$work/bin/sha256sum")") >"$work/failure.log" 2>&1 ||
      fail "the Slurm recipe over an empty folder failed: $(cat "$work/failure.log")"
    if [ ! -e "$HOME/tree.sha256" ] || [ -s "$HOME/tree.sha256" ]; then
      fail "the Slurm recipe over an empty folder wrote: $(cat "$HOME/tree.sha256" 2>&1)"
    fi
    fails "PATH=$work/walk:\$PATH; $(program "$block" "$work/bin/sha256sum")" "the Slurm recipe, the walk failing"
    fails "$(program "$block" "$work/hidden/sha256sum")" "the Slurm recipe, the program missing on the node"
    # Root reads a file of any mode: a folder in place of a list, whose read fails.
    # shellcheck disable=SC2016 # the recipe's own words
    listless=$(replace "$block" 'n=$(' 'rm ~/shards/list.000001 && mkdir ~/shards/list.000001 && n=$(')
    fails "$(program "$listless" "$work/bin/sha256sum")" "the Slurm recipe, a list it cannot read"
    fails "$(program "$block" "$work/faulty/sha256sum")" "the Slurm recipe, a task's process killed"
    ;;
esac
echo "shards merge to one run's output, and a failed shard stops the merge ($mode)"
