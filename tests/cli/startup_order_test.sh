#!/usr/bin/env bash
# The symbol ordering file of the static link must name only functions the
# executable has: the linker passes over a name it does not find without a
# word, so a renamed or removed function of the program would silently drop
# out of the front pages. Library functions may be missing (another library
# version); the program's own (omnisum::) may not. Functions of an unnamed
# namespace are held only in a build by the compiler the list was written
# from (its "# compiler:" line): another compiler may inline them away.
#   startup_order_test.sh <executable> <order file> <ON if the link uses it> <compiler>
set -euo pipefail
binary=$1 order=$2 used=$3 compiler=$4
if [ "$used" != ON ]; then
  echo "skipped: this build does not link with the ordering file (shared libcrypto, sanitizers," \
       "or no lld: apt-get install lld, then reconfigure)"
  exit 77
fi
if ! command -v nm >/dev/null; then
  echo "skipped: nm is missing (apt-get install binutils)"
  exit 77
fi
written_by=$(sed -n 's/^# compiler: //p' "$order")
if [ "$written_by" = "$compiler" ]; then
  held='^_ZN7omnisum'
  scope="every function of the program"
else
  held='^_ZN7omnisum(?!12_GLOBAL__N_)'
  scope="every function of the program outside unnamed namespaces (the list is from"
  scope+=" $written_by, this build from $compiler)"
fi
missing=$(comm -23 <(grep -P "$held" "$order" | LC_ALL=C sort -u) \
                   <(nm --defined-only "$binary" | awk '{print $3}' | LC_ALL=C sort -u))
if [ -n "$missing" ]; then
  echo "the ordering file names functions of the program that $binary lacks;"
  echo "regenerate it (python3 bench/startup_order.py BUILD OUTPUT, see docs/architecture.md):"
  printf '  %s\n' $missing
  exit 1
fi
echo "$scope in $(basename "$order") is in the executable"
