#!/usr/bin/env bash
# docs/performance.md gives the static executable's size, as built and stripped, for
# one platform's release build: on that platform the build must have those sizes.
#
#   size_figure_test.sh EXECUTABLE SOURCE_DIR "COMPILER_ID COMPILER_VERSION"
set -euo pipefail
exe=$1 guide=$2/docs/performance.md compiler=$3
fail() { echo "FAIL: $*"; exit 1; }
text=$(tr '\n' ' ' <"$guide")
figures='The static executable is ([0-9.]+) MB as built .* and ([0-9.]+) MB stripped .*, measured on Debian ([0-9]+), x86-64, with g\+\+ ([0-9]+)'
[[ $text =~ $figures ]] || fail "docs/performance.md gives no executable size"
built=${BASH_REMATCH[1]} stripped=${BASH_REMATCH[2]} debian=${BASH_REMATCH[3]} gxx=${BASH_REMATCH[4]}
here_debian=$(cut -d. -f1 /etc/debian_version 2>/dev/null || echo none)
here_gxx=${compiler#GNU } here_gxx=${here_gxx%%.*}
if [ "$here_debian" != "$debian" ] || [ "$here_gxx" != "$gxx" ] || [ "$(uname -m)" != x86_64 ]; then
  echo "skipped part: the sizes: docs/performance.md gives them for Debian $debian, x86-64, g++ $gxx;" \
    "this is Debian $here_debian, $(uname -m), $compiler"
  echo "size figures not compared"
  exit 0
fi
mb() { awk -v bytes="$1" 'BEGIN { printf "%.1f", bytes / 1e6 }'; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
strip -o "$work/stripped" "$exe"
[ "$(mb "$(stat -c %s "$exe")")" = "$built" ] ||
  fail "the executable is $(mb "$(stat -c %s "$exe")") MB as built, docs/performance.md says $built"
[ "$(mb "$(stat -c %s "$work/stripped")")" = "$stripped" ] ||
  fail "the executable is $(mb "$(stat -c %s "$work/stripped")") MB stripped, docs/performance.md says $stripped"
echo "the executable's sizes are those docs/performance.md gives: $built MB, $stripped MB stripped"
