#!/usr/bin/env bash
# Each executable has each protection that the configuration applied, and the
# configuration applied each that the compiler takes: counted over the
# program's own functions (objdump -d), the functions that begin with endbr64
# (-fcf-protection), that read the stack canary (-fstack-protector-strong) and
# that probe a large frame page by page (-fstack-clash-protection); the
# program headers for read-only relocations (-Wl,-z,relro) and the dynamic
# section for binding at start (-Wl,-z,now). A flag the configuration drops
# or adds where it does nothing leaves an executable of the same size.
#
#   hardening_test.sh COMPILER PROCESSOR "APPLIED FLAGS" EXECUTABLE...
set -uo pipefail
cxx=$1 processor=$2 applied=" $3 "
shift 3
[ "$processor" = x86_64 ] ||
  { echo "skipped: the counts read x86-64 instructions, and this build is for $processor"; exit 77; }
for tool in objdump readelf; do
  command -v $tool >/dev/null || { echo "skipped: $tool is missing (apt-get install binutils)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf 'int main() { return 0; }\n' >"$work/probe.cc"
check() {  # FLAG KIND(compile|link) SEEN(yes|no|unknown) WHAT [WHY UNKNOWN]
  local flag=$1 kind=$2 seen=$3 what=$4 why=${5:-} taken=no
  if [ "$kind" = compile ]; then
    "$cxx" -Werror "$flag" -c -o "$work/probe.o" "$work/probe.cc" >/dev/null 2>&1 && taken=yes
  else
    "$cxx" -Werror "$flag" -o "$work/probe" "$work/probe.cc" >/dev/null 2>&1 && taken=yes
  fi
  case "$applied" in
    *" $flag "*)
      [ "$seen" = no ] && fail "$flag applied, but $exe has no $what"
      # Nothing to look for, which is no skip: the machine lacks nothing.
      [ "$seen" = unknown ] && echo "$flag in $(basename "$exe"): nothing to see, $why" ;;
    *)
      [ "$taken" = yes ] && fail "$flag: $cxx takes it, but the configuration did not apply it" ;;
  esac
}
some() { [ "$1" -gt 0 ] && echo yes || echo no; }
for exe in "$@"; do
  # Functions of the program's own (its namespace and main) that begin with
  # endbr64, that read the canary at %fs:0x28, that touch each page they move
  # the stack pointer down by (g++ ors 0 into it, clang moves 0 into it).
  read -r branch_targets canary_readers probers < <(
    objdump -d -C --no-show-raw-insn "$exe" | awk '
      /^[0-9a-f]+ <.*>:$/ { name = $0; own = name ~ /<(omnisum::|main>)/; first = 1; paged = 0; next }
      !own || NF < 2 { next }
      first { first = 0; if ($2 == "endbr64") ++branch }
      /%fs:0x28/ && !(name in canary) { canary[name]; ++canaries }
      paged && /(or|mov)q +\$0x0,\(%rsp\)/ && !(name in probe) { probe[name]; ++probes }
      { paged = /sub +\$0x1000,%rsp/ }
      END { print branch + 0, canaries + 0, probes + 0 }')
  headers=$(readelf -lW "$exe")
  dynamic=$(readelf -dW "$exe")
  echo "$(basename "$exe"): own functions: $branch_targets begin with endbr64, $canary_readers read the canary, $probers probe"

  check -fcf-protection compile "$(some "$branch_targets")" "function that begins with endbr64"
  check -fstack-protector-strong compile "$(some "$canary_readers")" "function that reads the canary"
  check -fstack-clash-protection compile "$(some "$probers")" "function that probes its frame"
  relro=no
  grep -q ' GNU_RELRO ' <<<"$headers" && relro=yes
  check -Wl,-z,relro link $relro "GNU_RELRO program header"
  now=unknown
  if grep -q 'There is no dynamic section' <<<"$dynamic"; then
    :
  elif grep -Eq '\((FLAGS|FLAGS_1)\) .*\b(BIND_NOW|NOW)\b' <<<"$dynamic"; then
    now=yes
  else
    now=no
  fi
  check -Wl,-z,now link $now "binding at start (BIND_NOW)" \
    "a static executable binds no symbol at run time"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "hardening ok"
