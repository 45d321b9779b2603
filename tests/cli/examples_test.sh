#!/usr/bin/env bash
# Every example of the README's Usage block and of the manual pages' EXAMPLES
# prints something, with status 0, when typed in the top folder of the source
# tree: the README's with the nine names first on PATH and build/program/omnisum
# the program, the manual pages' as installed (omnisum, its names and
# omnisum-shard on PATH). An example whose output goes to a file must fill it.
# omnisum-shard's example over other machines is left out.
#
#   examples_test.sh EXECUTABLE SOURCE_DIR
set -euo pipefail
exe=$(realpath "$1") source=$(realpath "$2")
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/names" "$work/bin" "$work/home"
"$exe" -install "$work/names" >/dev/null
ln "$exe" "$work/bin/omnisum" 2>/dev/null || cp "$exe" "$work/bin/omnisum"
cp "$(dirname "$exe")/omnisum-shard" "$work/bin/omnisum-shard"

# The lines of the first ```sh block after the line $2 in the file $1.
markdown_block() {
  awk -v start="$2" '$0 == start { after = 1; next }
    after && /^```sh$/ { open = 1; next }
    open && /^```$/ { exit }
    open { print }' "$1"
}
# The lines of the literal displays of the manual page $1's section EXAMPLES.
manual_examples() {
  awk '/^\.Sh / { inside = ($0 == ".Sh EXAMPLES"); next }
    inside && /^\.Bd -literal/ { open = 1; next }
    inside && /^\.Ed/ { open = 0; next }
    open { gsub(/\\e/, "\\"); print }' "$1"
}
# Runs the example $1 (a shell line, its comment cut off) with the PATH $2 and
# checks that it printed something.
example() {
  local line=${1%%  #*} out
  [ -n "$line" ] || return 0
  out=$(cd "$source" && env HOME="$work/home" PATH="$2:$PATH" bash -c "$line" 2>&1) ||
    fail "'$line' exited with status $?: $out"
  if [[ $line =~ (\>|-o)\ ~/([^ ]*) ]]; then
    local file=$work/home/${BASH_REMATCH[2]}
    [ -s "$file" ] || fail "'$line' wrote nothing to ~/${BASH_REMATCH[2]}"
  else
    [ -n "$out" ] || fail "'$line' printed nothing"
  fi
  echo "ok: $line"
}

usage=$(markdown_block "$source/README.md" '## Usage')
[ -n "$usage" ] || fail "the README has no Usage block"
while IFS= read -r line; do
  example "${line//build\/program\/omnisum/$exe}" "$work/names"
done <<<"$usage"
for page in omnisum omnisum-shard; do
  lines=$(manual_examples "$source/docs/$page.1")
  [ -n "$lines" ] || fail "docs/$page.1 has no examples"
  while IFS= read -r line; do
    [[ $line == *node1* ]] && continue
    example "$line" "$work/bin:$work/names"
  done <<<"$lines"
done
echo "every example prints something"
