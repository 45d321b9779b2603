#!/usr/bin/env bash
# omnisum-shard -c as its user meets it: a tree of hostile names checked against
# a manifest made by one run and by omnisum-shard, then with one file changed, one
# removed, one added and one unreadable (as user 65534, who cannot read it), each
# reported once in path order, the same with -j 1, all cores and -n 1; a manifest
# of another algorithm, cut short, with a path twice, not one at all, on standard
# input, inside the tree; a folder it cannot read, a full or closed standard
# output, usage errors; the same output under a terminal.
#   shard_check_test.sh OMNISUM_SHARD OMNISUM
set -euo pipefail
umask 022
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# The user 65534 reaches the copies in the test's folder, not a build in /root.
chmod 755 "$work"
mkdir "$work/bin"
cp "$1" "$work/bin/omnisum-shard"
cp "$2" "$work/bin/omnisum"
shard=$work/bin/omnisum-shard omnisum=$work/bin/omnisum
export LC_ALL=C

# Root reads every file: a file or folder it cannot read is met as user 65534.
as_user=()
unreadable=true
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  if ! note=$("${as_user[@]}" true 2>&1); then
    echo "skipped part: an unreadable file and folder: could not run as user 65534: $note"
    as_user=()
    unreadable=false
  fi
fi

tree=$work/tree
mkdir -p "$tree/sub"
for name in plain 'with space' $'line\nfeed' 'colon: name' $'caf\xc3\xa9' $'\xff' sub/zz; do
  printf '%s\n' "$name" >"$tree/$name"
done
for i in $(seq 100 399); do printf '%s\n' "$i" >"$tree/sub/f$i"; done

# Runs the words, keeping standard output in $work/out, standard error in $work/err
# and the status in $status.
run() {
  status=0
  "$@" >"$work/out" 2>"$work/err" || status=$?
}
# expect WHAT STATUS OUTPUT [PATTERN]: the last run's status and output, and its
# standard error empty, or holding PATTERN.
expect() {
  [ "$status" = "$2" ] || fail "$1: status $status, not $2: $(cat "$work/err")"
  [ "$(cat "$work/out"; echo .)" = "$3." ] || fail "$1: printed $(od -c "$work/out" | head -20)"
  if [ -z "${4-}" ]; then
    [ ! -s "$work/err" ] || fail "$1: said $(cat "$work/err")"
  else
    grep -q -- "$4" "$work/err" || fail "$1: said $(cat "$work/err"), not $4"
  fi
  echo "ok: $1"
}

mapfile -d '' names < <(cd "$tree" && find . -type f -printf '%P\0')
(cd "$tree" && "$omnisum" sha256sum -- "${names[@]}") >"$work/one-run.sha256"
run "$shard" -o "$work/shard.sha256" "$tree"
expect "the manifest by omnisum-shard" 0 ""
cmp -s "$work/one-run.sha256" "$work/shard.sha256" || fail "omnisum-shard's manifest is not one run's"
[ "$(wc -l <"$work/shard.sha256")" = 308 ] || fail "the manifest does not have 307 files' lines"

for manifest in one-run shard; do
  run "$shard" -c "$work/$manifest.sha256" "$tree"
  expect "an unchanged tree against the $manifest manifest" 0 ""
done

# The changes, in path order, each once.
printf 'changed\n' >"$tree/"$'line\nfeed'
printf 'changed\n' >"$tree/sub/f250"
rm "$tree/colon: name" "$tree/sub/f123"
printf 'new\n' >"$tree/sub/new file"
changes=$'missing: colon: name\n\\changed: line\\nfeed\nmissing: sub/f123\nchanged: sub/f250\n'
changes+=$'new: sub/new file\n'
counts="2 changed, 2 missing, 1 new"
if [ "$unreadable" = true ]; then
  chmod 000 "$tree/with space"
  changes+=$'unreadable: with space\n'
  counts+=", 1 unreadable"
else
  counts+=", 0 unreadable"
fi
for manifest in one-run shard; do
  for jobs in "-j 1" "" "-n 1"; do
    # shellcheck disable=SC2086
    run "${as_user[@]}" "$shard" $jobs -c "$work/$manifest.sha256" "$tree"
    expect "the changes against the $manifest manifest ${jobs:-with every core}" 1 "$changes" \
      "^omnisum-shard: $counts\$"
  done
done

# The manifest on standard input, from a file and from a pipe.
run "${as_user[@]}" "$shard" -c - "$tree" <"$work/shard.sha256"
expect "the manifest on standard input" 1 "$changes" "$counts"
# shellcheck disable=SC2016
run "${as_user[@]}" sh -c 'cat "$1" | "$2" -c - "$3"' sh "$work/shard.sha256" "$shard" "$tree"
expect "the manifest through a pipe" 1 "$changes" "$counts"
# Shuffled, the records go through the index instead of being read beside
# the walk: the same report, from a file and from standard input.
python3 -c 'import random, re, sys
text = open(sys.argv[1], "rb").read()
records = re.findall(rb"[0-9a-f]{64}  .*?\n(?=[0-9a-f]{64}  |\Z)", text, re.S)
assert b"".join(records) == text
random.Random(7).shuffle(records)
sys.stdout.buffer.write(b"".join(records))' "$work/shard.sha256" >"$work/shuffled.sha256"
cmp -s "$work/shuffled.sha256" "$work/shard.sha256" && fail "the shuffled manifest is in order"
run "${as_user[@]}" "$shard" -c "$work/shuffled.sha256" "$tree"
expect "a shuffled manifest" 1 "$changes" "^omnisum-shard: $counts\$"
run "${as_user[@]}" "$shard" -c - "$tree" <"$work/shuffled.sha256"
expect "a shuffled manifest on standard input" 1 "$changes" "^omnisum-shard: $counts\$"
chmod 644 "$tree/with space"

# A manifest of another algorithm: usable only with its -a.
run "$shard" -a sha512sum -o "$work/512" "$tree"
run "$shard" -c "$work/512" "$tree"
expect "a manifest of sha512sum checked as sha256sum" 4 "" \
  ": line 1: a digest of 128 hex digits, as sha512sum and sha3sum512 give"
run "$shard" -a sha512sum -c "$work/512" "$tree"
expect "a manifest of sha512sum checked as sha512sum" 0 ""
run "$shard" -a md5sum -c "$work/one-run.sha256" "$tree"
expect "a manifest of sha256sum checked as md5sum" 4 "" \
  "line 1: a digest of 64 hex digits, as sha256sum and sha3sum256 give, where md5sum gives 32"

# Manifests it cannot use name their first bad line; the tree is not walked.
head -c -1 "$work/shard.sha256" >"$work/cut"
run "$shard" -c "$work/cut" "$tree"
expect "a manifest without its last line feed" 4 "" "cut: line 308: cut short"
head -c 100 "$work/shard.sha256" >"$work/cut"
run "$shard" -c "$work/cut" "$tree"
expect "a manifest cut in its second line" 4 "" "cut: line 2: cut short"
{ cat "$work/shard.sha256"; sed -n 2p "$work/shard.sha256"; } >"$work/twice"
run "$shard" -c "$work/twice" "$tree"
expect "a path twice" 4 "" "twice: line 309: colon: name again, first on line 2"
printf 'hello\n' >"$work/hello"
run "$shard" -c "$work/hello" "$tree"
expect "not a manifest" 4 "" "hello: line 1: not a record of sha256sum"
run "$shard" -c "$work/absent" "$tree"
expect "no manifest" 4 "" "absent: No such file or directory"
run "$shard" -c "$work/hello" "$work/no-tree"
expect "an unusable manifest before a missing tree" 4 "" "line 1: not a record"

# The manifest inside the tree is no new file; a copy of it is.
cp -a "$tree" "$work/tree2"
run "$shard" -o "$work/tree2/tree.sha256" "$work/tree2"
run "$shard" -c "$work/tree2/tree.sha256" "$work/tree2"
expect "the manifest inside its tree" 0 ""
run "$shard" -c - "$work/tree2" <"$work/tree2/tree.sha256"
expect "the manifest inside its tree, on standard input" 0 ""
if [ "$unreadable" = true ]; then
  chmod 000 "$work/tree2/plain"
  run "${as_user[@]}" "$shard" -c "$work/tree2/tree.sha256" "$work/tree2"
  expect "an unreadable file alone" 1 $'unreadable: plain\n' "0 changed, 0 missing, 0 new, 1 unreadable"
  chmod 644 "$work/tree2/plain"
fi
"$shard" "$work/tree2" >"$work/tree2/sub/redirected.sha256"
grep -q '  sub/redirected.sha256$' "$work/tree2/sub/redirected.sha256" ||
  fail "a manifest written into its tree has no record of itself"
run "$shard" -c "$work/tree2/sub/redirected.sha256" "$work/tree2"
expect "the manifest inside its tree, with a record of itself" 0 ""
rm "$work/tree2/sub/redirected.sha256"
cp "$work/tree2/tree.sha256" "$work/copy.sha256"
run "$shard" -c "$work/copy.sha256" "$work/tree2"
expect "a copy of the manifest inside the tree" 1 $'new: tree.sha256\n' "0 changed, 0 missing, 1 new"

# Names that a manifest's reader could take apart: one starting with a line
# feed (a first line of a digest alone), a line feed alone, a line feed
# before a record of another width, a carriage return. The tool's own
# manifest checks clean; the report escapes what a terminal acts on.
odd=$work/odd
mkdir "$odd"
sha512=$(printf x | "$omnisum" sha512sum)
for name in $'\nx' $'\n' $'a\n'"$sha512  b" $'\\\n'"$sha512  c" 'plain'; do
  printf '%s\n' "$name" >"$odd/$name"
done
run "$shard" -o "$work/odd.sha256" "$odd"
head -c 66 "$work/odd.sha256" | grep -q '^[0-9a-f]\{64\}  $' ||
  fail "the first record is not of a name starting with a line feed"
for manifest in "$work/odd.sha256" -; do
  run "$shard" -c "$manifest" "$odd" <"$work/odd.sha256"
  expect "names a reader could take apart ($manifest)" 0 ""
done
printf 'x\n' >"$odd/"$'\n'
printf 'x\n' >"$odd/"$'e\r'
printf 'x\n' >"$odd/"$'\e[31mred'
run "$shard" -c "$work/odd.sha256" "$odd"
expect "a carriage return and an escape in the report" 1 \
  $'\\changed: \\n\n\\new: \\x1b[31mred\n\\new: e\\r\n' "0 changed\\|1 changed, 0 missing, 2 new"

# Records that reach the manifest by another path than its own below the
# tree are files of the manifest like any other: missing.
mkdir -p "$work/own/d"
ln -s . "$work/own/link"
digest=$(printf x | "$omnisum" sha256sum)
for path in ../own/m "$work/own/m" d/../m link/m; do
  printf '%s  %s\n' "$digest" "$path" >"$work/own/m"
  run "$shard" -c "$work/own/m" "$work/own"
  expect "the manifest's record as $path" 1 "missing: $path"$'\n' "0 changed, 1 missing"
done
printf '%s  m\0x\n' "$digest" >"$work/own/m"
run "$shard" -c "$work/own/m" "$work/own"
expect "the manifest's record with a NUL" 1 $'\\missing: m\\x00x\n' "0 changed, 1 missing"
for path in m ./m; do
  printf '%s  %s\n' "$digest" "$path" >"$work/own/m"
  run "$shard" -c "$work/own/m" "$work/own"
  expect "the manifest's record of itself as $path" 0 ""
done

# A manifest that never ends is judged by its first bytes.
run "$shard" -c /dev/zero "$tree"
expect "a device that never ends" 4 "" "/dev/zero: line 1: not a record of sha256sum"
status=0
yes 2>/dev/null | "$shard" -c - "$tree" >"$work/out" 2>"$work/err" || status=$?
expect "a pipe that never ends" 4 "" "standard input: line 1: not a record of sha256sum"

# Lists that coreutils' own sha256sum writes: with "./" from find, with its
# binary marker, with its escaped lines for a line feed, a backslash and a
# carriage return. -e checks only the names listed.
if command -v sha256sum >/dev/null && sha256sum --version 2>/dev/null | grep -q coreutils; then
  pub=$work/pub
  mkdir -p "$pub/sub"
  for name in a sub/b $'line\nfeed' 'back\slash' $'cr\r' '*star'; do
    printf '%s\n' "$name" >"$pub/$name"
  done
  (cd "$pub" && find . -type f -exec sha256sum {} +) >"$work/find.sums"
  (cd "$pub" && find . -type f -exec sha256sum -b {} +) >"$work/binary.sums"
  (cd "$pub" && sha256sum -- * sub/b 2>/dev/null) >"$work/plain.sums" || true
  grep -q '^\\' "$work/find.sums" || fail "coreutils wrote no escaped line"
  grep -q ' \*\./sub/b$' "$work/binary.sums" || fail "coreutils wrote no binary marker"
  for list in find binary plain; do
    run "$shard" -c "$work/$list.sums" "$pub"
    expect "coreutils' $list list" 0 ""
    run "$shard" -c - "$pub" <"$work/$list.sums"
    expect "coreutils' $list list on standard input" 0 ""
  done
  (cd "$pub" && sha256sum ./a sub/b) >"$work/SHA256SUMS"
  run "$shard" -c "$work/SHA256SUMS" "$pub"
  expect "a published list without -e" 1 \
    $'new: *star\nnew: back\\slash\n\\new: cr\\r\n\\new: line\\nfeed\n' "0 changed, 0 missing, 4 new"
  run "$shard" -e -c "$work/SHA256SUMS" "$pub"
  expect "a published list with -e" 0 ""
  printf 'changed\n' >"$pub/a"
  rm "$pub/sub/b"
  if [ "$unreadable" = true ]; then chmod 000 "$pub/back\\slash"; fi
  run "${as_user[@]}" "$shard" -e -c "$work/SHA256SUMS" "$pub"
  expect "a published list with -e, one file changed and one gone" 1 \
    $'changed: a\nmissing: sub/b\n' "1 changed, 1 missing, 0 new, 0 unreadable"
  (cd "$pub" && sha256sum --tag a) >"$work/tagged.sums"
  run "$shard" -c "$work/tagged.sums" "$pub"
  expect "coreutils' --tag list, no record" 4 "" "tagged.sums: line 1: not a record of sha256sum"
else
  echo "skipped part: coreutils' lists: no coreutils sha256sum (apt-get install coreutils)"
fi

# A folder it cannot open (as user 65534) is one line, its records neither
# missing nor new, and the check goes on around it: the records before it,
# a folder whose name sorts after it, the files after it.
if [ "$unreadable" = true ]; then
  walled=$work/walled
  mkdir -p "$walled/closed/deep" "$walled/closed2" "$walled/closed-"
  for name in a b closed/x closed/deep/y closed2/w closed-/v; do
    printf '%s\n' "$name" >"$walled/$name"
  done
  "$shard" -o "$work/walled.sha256" "$walled"
  rm "$walled/b"
  printf 'new\n' >"$walled/z"
  printf 'changed\n' >"$walled/closed2/w"
  printf 'changed\n' >"$walled/closed-/v"
  chmod 000 "$walled/closed"
  for manifest in walled.sha256 shuffled-walled "walled.sha256 -l 4"; do
    [ "$manifest" != shuffled-walled ] || sort -r "$work/walled.sha256" >"$work/$manifest"
    # shellcheck disable=SC2086 # the manifest's name and the listers' option
    run "${as_user[@]}" "$shard" -c $work/$manifest "$walled"
    expect "a folder it cannot read ($manifest)" 1 \
      $'missing: b\nchanged: closed-/v\nunreadable: closed/\nchanged: closed2/w\nnew: z\n' \
      "^omnisum-shard: 2 changed, 1 missing, 1 new, 1 unreadable\$"
  done
  chmod 755 "$walled/closed"
fi

# A run that cannot finish prints nothing and says why, with a status of its own.
if [ "$unreadable" = true ]; then
  chmod 000 "$tree"
  run "${as_user[@]}" "$shard" -c "$work/shard.sha256" "$tree"
  expect "a tree it cannot read" 5 "" "tree: Permission denied"
  chmod 755 "$tree"
fi
run "$shard" -c "$work/shard.sha256" "$work/no-tree"
expect "no tree" 5 "" "no-tree: No such file or directory"
status=0
"$shard" -c "$work/shard.sha256" "$tree" >/dev/full 2>"$work/err" || status=$?
: >"$work/out"
expect "standard output full" 2 "" "standard output: No space left on device"
status=0
python3 -c 'import os, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
r, w = os.pipe()
os.close(r)
os.dup2(w, 1)
os.execv(sys.argv[1], sys.argv[1:])' "$shard" -c "$work/shard.sha256" "$tree" 2>"$work/err" || status=$?
expect "standard output closed" 141 ""

for words in "-c $work/shard.sha256 -o $work/x $tree" "-c $work/shard.sha256 -p $tree" \
  "-S :, -c $work/shard.sha256 $tree" "-c"; do
  # shellcheck disable=SC2086
  run "$shard" $words
  expect "usage error: $words" 2 "" "^omnisum-shard: omnisum-shard --help prints the usage$"
  ! grep -q '^usage:' "$work/err" || fail "usage error: $words: printed the whole usage"
done
run "$shard" -c "" "$tree"
expect "an empty manifest name" 2 "" "-c needs a manifest's name"

# Under a terminal the output is the same, and the terminal gets the summary.
if ! command -v script >/dev/null; then
  echo "skipped part: under a terminal: script is missing (apt-get install bsdutils)"
elif ! why=$(python3 "$(dirname "$0")/shard_hold.py" can-pty 2>&1); then
  echo "skipped part: under a terminal: $why"
else
  status=0
  script -qec "$shard -c $work/shard.sha256 $tree >$work/out" /dev/null >"$work/terminal" \
    </dev/null || status=$?
  [ "$status" = 1 ] || fail "under a terminal: status $status: $(cat "$work/terminal")"
  [ "$(cat "$work/out"; echo .)" = "${changes%$'unreadable: with space\n'}." ] ||
    fail "under a terminal: printed $(cat "$work/out")"
  grep -q "omnisum-shard: 2 changed, 2 missing, 1 new, 0 unreadable" "$work/terminal" ||
    fail "under a terminal: no summary in $(od -c "$work/terminal" | head)"
  echo "ok: under a terminal"
fi
echo "omnisum-shard -c: all passed"
