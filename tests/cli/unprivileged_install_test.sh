#!/usr/bin/env bash
# A user other than root, where fs.protected_hardlinks is 1, making the nine
# names from root's executable (as the package's /usr/bin/omnisum is): an
# -install from it fails for every name, and the README's way, a copy of the
# executable in a folder of the user's own, works. The README's line is run
# as written, with /usr/bin/omnisum standing for root's executable here.
#
#   unprivileged_install_test.sh EXECUTABLE SOURCE_DIR
set -euo pipefail
exe=$1
source=$2
fail() { echo "FAIL: $*"; exit 1; }
# 77 is the status CTest counts as skipped.
[ "$(id -u)" = 0 ] ||
  { echo "skipped: making a file of root's and running as another user needs root; this run is uid $(id -u)"; exit 77; }
protected=$(cat /proc/sys/fs/protected_hardlinks 2>&1) ||
  { echo "skipped: fs.protected_hardlinks could not be read: $protected"; exit 77; }
[ "$protected" = 1 ] ||
  { echo "skipped: fs.protected_hardlinks is $protected here, so any user may link root's file"; exit 77; }
user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
switched=$("${user[@]}" true 2>&1) ||
  { echo "skipped: could not run as user 65534: $switched"; exit 77; }

line=$(grep -F 'cp /usr/bin/omnisum ~/bin/omnisum' "$source/README.md") ||
  fail "the README has no line that copies /usr/bin/omnisum"
mapfile -t names < <(cmake -P "$source/cmake/print_command_names.cmake" 2>&1)
[ "${#names[@]}" = 9 ] || fail "names: ${names[*]}"

# What the user runs is copied here, whatever folder holds the build (a clone in
# /root, which only root may enter).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# shellcheck disable=SC2016 # expanded by that shell
entered=$(cd / && "${user[@]}" sh -c 'cd -- "$1"' sh "$work" 2>&1) ||
  { echo "skipped: user 65534 cannot enter $work (TMPDIR=${TMPDIR-}): $entered"; exit 77; }
mkdir "$work/usr-bin" "$work/home"
install -m 755 "$exe" "$work/usr-bin/omnisum"  # root's, as the package installs it
chown 65534:65534 "$work/home"
as_user() { (cd "$work/home" && "${user[@]}" env HOME="$work/home" sh -c "$1"); }

# The cause: nine failure lines, status 0, nothing made.
out=$(as_user "mkdir -p ~/plain && '$work/usr-bin/omnisum' -install ~/plain") ||
  fail "-install from root's file: status $?"
[ "$(grep -c '创建链接错误$' <<<"$out")" = 9 ] || fail "-install from root's file printed: $out"
[ -z "$(ls -A "$work/home/plain")" ] || fail "-install from root's file made: $(ls -A "$work/home/plain")"
echo "root's file: nine failures, as the README says"

# The README's way.
out=$(as_user "${line//\/usr\/bin\/omnisum/$work/usr-bin/omnisum}") || fail "the README's line: status $?"
[ "$(grep -c '创建了硬链接$' <<<"$out")" = 9 ] || fail "the README's line printed: $out"
inode=$(stat -c %i "$work/home/bin/omnisum")
for name in "${names[@]}"; do
  [ "$(stat -c '%i %u' "$work/home/bin/digests/$name")" = "$inode 65534" ] ||
    fail "~/bin/digests/$name is not a link of the user's copy"
done
[ "$(printf abc | as_user "~/bin/digests/sha256sum")" = \
  ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad ] || fail "sha256sum digest"
echo "the README's way: nine names, links of the user's copy"
