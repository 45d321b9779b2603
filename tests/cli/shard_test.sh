#!/usr/bin/env bash
# The README's recipes for digesting a tree in shards (xargs -P, GNU parallel on this
# machine and over ssh, batch array tasks) and contrib/omnisum-shard, run as written
# over a tree of awkward names, each print exactly what one run over the same escaped
# names prints.
#   shard_test.sh OMNISUM SOURCE_DIR xargs|parallel
# The parallel mode exits 77 (skipped) without GNU parallel.
set -euo pipefail
omnisum=$(realpath "$1") source=$(realpath "$2") mode=$3
readme=$source/README.md script=$source/contrib/omnisum-shard

if [ "$mode" = parallel ] && ! command -v parallel >/dev/null; then
  echo "skipped: GNU parallel is not installed (apt-get install parallel)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The nine names as hard links (copies across file systems), first on PATH.
mkdir "$work/bin"
for name in md5sum sha256sum sha512sum; do
  ln "$omnisum" "$work/bin/$name" 2>/dev/null || cp "$omnisum" "$work/bin/$name"
done
# Stands in for ssh: drops the options and the host, and runs the command words as
# sshd would, through a shell in the login folder, here. sshd sets SHELL to the login
# shell, and parallel's remote side runs the command through it: without SHELL it runs
# nothing and still exits 0.
cat >"$work/bin/fake-ssh" <<'EOF'
#!/bin/sh
cd || exit 255
export SHELL=/bin/sh
while [ $# -gt 0 ]; do case $1 in -*) shift ;; *) break ;; esac; done
shift
[ "${1-}" != -- ] || shift
exec sh -c "$*"
EOF
# Stands in for Slurm's sbatch: runs every task of --array=A-B in turn, here.
cat >"$work/bin/sbatch" <<'EOF'
#!/bin/sh
first='' last='' wrap=''
while [ $# -gt 0 ]; do
  case $1 in
    --array=*) range=${1#--array=} first=${range%-*} last=${range#*-} ;;
    --wrap) wrap=$2; shift ;;
  esac
  shift
done
i=$first
while [ "$i" -le "$last" ]; do
  SLURM_ARRAY_TASK_ID=$i sh -c "$wrap" || exit 1
  i=$((i + 1))
done
EOF
chmod +x "$work/bin/fake-ssh" "$work/bin/sbatch"
export PATH=$work/bin:$PATH HOME=$work/home
mkdir "$HOME"
# A user's locale, whose collation is not byte order: the recipes must choose the
# C locale themselves. Built here, as a machine may have no such locale installed.
mkdir "$work/locale"
# localedef reads the compressed character map through its standard input.
if localedef -i en_US -f UTF-8 "$work/locale/en_US.UTF-8" </dev/null 2>/dev/null; then
  user_locale=(LOCPATH="$work/locale" LC_ALL=en_US.UTF-8)
else
  echo "note: localedef could not build en_US.UTF-8; C.UTF-8 collates by code point"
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

# The README block of the sharding section that holds $1.
readme_block() {
  awk -v want="$1" '
    /^## More than one core, more than one machine$/ { inside = 1; next }
    inside && /^## / { exit }
    inside && /^```sh$/ { block = ""; open = 1; next }
    open && /^```$/ { open = 0; if (index(block, want)) { printf "%s", block; found = 1; exit } next }
    open { block = block $0 "\n" }
    END { if (!found) exit 1 }' "$readme" || fail "no README block holding '$1'"
}
# $1 with every $2 replaced by $3, which must occur.
replace() {
  [[ $1 == *"$2"* ]] || fail "the README block no longer holds '$2'"
  printf '%s' "${1//"$2"/"$3"}"
}
same() {
  cmp -s "$work/one.$1" "$2" || {
    diff <(od -c "$work/one.$1") <(od -c "$2") | head -20 >&2
    fail "$3 differs from one run"
  }
}
run_block() {
  rm -rf "$HOME/shards" "$HOME/tree.sha256"
  (cd "$tree" && env "${user_locale[@]}" sh -c "$1") || fail "$2 failed"
  same sha256sum "$HOME/tree.sha256" "$2"
}

if [ "$mode" = xargs ]; then
  block=$(readme_block 'mktemp -d')
  # One name a process starts every process with a name such as -x.
  for n in 1 4; do run_block "$(replace "$block" '-n 1000' "-n $n")" "the xargs recipe with -n $n"; done
  # No names: no line, no complaint, and nothing read from standard input.
  mkdir "$work/none"
  errors=$(cd "$work/none" && echo stdin | env "${user_locale[@]}" sh -c "$block" 2>&1) ||
    fail "the xargs recipe over an empty folder failed"
  [ -z "$errors" ] || fail "the xargs recipe over an empty folder complained: $errors"
  [ ! -s "$HOME/tree.sha256" ] || fail "the xargs recipe over an empty folder printed: $(cat "$HOME/tree.sha256")"
  block=$(readme_block 'sbatch')
  run_block "$(replace "$block" '-l 1000' '-l 7')" "the array-task recipe"
  tasks=("$HOME"/shards/sum.*)
  [ ${#tasks[@]} -gt 5 ] || fail "the array recipe ran ${#tasks[@]} tasks"
  for options in "" "-n 1" "-n 3 -j 3" "-a md5sum" "-a sha512sum -n 5"; do
    # shellcheck disable=SC2086 # the options are words
    env "${user_locale[@]}" sh "$script" $options "$tree" >"$work/script.out" || fail "omnisum-shard $options failed"
    algorithm=sha256sum
    [[ $options == *"-a "* ]] && algorithm=${options#*-a } algorithm=${algorithm%% *}
    same "$algorithm" "$work/script.out" "omnisum-shard $options"
  done
  # Its temporary folder inside the tree is left out of the walk.
  mkdir "$work/tree/tmp"
  env "${user_locale[@]}" TMPDIR="$work/tree/tmp" sh "$script" -n 2 >"$work/script.out" || fail "omnisum-shard with TMPDIR in the tree"
  same sha256sum "$work/script.out" "omnisum-shard with TMPDIR in the tree"
  rmdir "$work/tree/tmp"
  out=$(echo stdin | env "${user_locale[@]}" sh "$script" "$work/none") || fail "omnisum-shard over an empty folder failed"
  [ -z "$out" ] || fail "omnisum-shard over an empty folder printed: $out"
else
  export PARALLEL_HOME=$HOME/.parallel
  # parallel takes options from $PARALLEL too: one name a job starts every job with
  # a name such as -x.
  run_block "export PARALLEL='-n 1'; $(readme_block 'parallel -0 -X')" "the parallel recipe"
  printf '1/node1\n2/node2\n' >"$HOME/hosts"
  block=$(readme_block '--slf')
  block=$(replace "$block" '/usr/libexec/omnisum/sha256sum' "$work/bin/sha256sum")
  block=$(replace "$block" '-n 1000' '-n 3')
  run_block "export PARALLEL_SSH=fake-ssh; $block" "the parallel recipe over ssh"
  export PARALLEL_SSH=fake-ssh
  for options in "-p" "-p -n 1 -a sha512sum" "-S 1/node1,2/node2 -n 4" "-S 2/: -n 1"; do
    # shellcheck disable=SC2086 # the options are words
    env "${user_locale[@]}" sh "$script" $options "$tree" >"$work/script.out" || fail "omnisum-shard $options failed"
    algorithm=sha256sum
    [[ $options == *"-a "* ]] && algorithm=sha512sum
    same "$algorithm" "$work/script.out" "omnisum-shard $options"
  done
fi
echo "shards merge to one run's output ($mode)"
