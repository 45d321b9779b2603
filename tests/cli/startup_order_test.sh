#!/usr/bin/env bash
# The symbol ordering file of the static link must name only functions the
# executable has: the linker passes over a name it does not find without a
# word, so a renamed or removed function of the program would silently drop
# out of the front pages. Library functions may be missing (another library
# version); the program's own (omnisum::) may not. Which of them exist also
# depends on the compiler's inlining and on the digest back-ends, so the list
# is held in a build like the one it was written from, which its first line
# ("# build: ...") names.
#   startup_order_test.sh <executable> <order file> <ON if the link uses it> <build file>
set -euo pipefail
binary=$1 order=$2 used=$3 build_file=$4
if [ "$used" != ON ]; then
  echo "skipped: this build does not link with the ordering file (shared libcrypto, sanitizers," \
       "or no lld: apt-get install lld, then reconfigure)"
  exit 77
fi
if ! command -v nm >/dev/null; then
  echo "skipped: nm is missing (apt-get install binutils)"
  exit 77
fi
written_from=$(sed -n '1s/^# build: //p' "$order")
this_build=$(cat "$build_file")
if [ "$written_from" != "$this_build" ]; then
  echo "skipped: the list is from a build by $written_from; this one is by $this_build," \
       "whose inlining and back-ends give other functions"
  exit 77
fi
missing=$(comm -23 <(grep '^_ZN7omnisum' "$order" | LC_ALL=C sort -u) \
                   <(nm --defined-only "$binary" | awk '{print $3}' | LC_ALL=C sort -u))
if [ -n "$missing" ]; then
  echo "the ordering file names functions of the program that $binary lacks;"
  echo "regenerate it (python3 bench/startup_order.py BUILD OUTPUT, see docs/architecture.md):"
  printf '  %s\n' $missing
  exit 1
fi
echo "every function of the program in $(basename "$order") is in the executable"
