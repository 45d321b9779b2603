#!/usr/bin/env bash
# A test run where no pseudo-terminal can be made, as in a build chroot
# without /dev/pts: in a mount namespace of its own with an empty /dev/pts,
# the test must pass and say that it skipped its terminal part, with the
# reason.
#   without_pty_test.sh EXPECTED COMMAND...
# EXPECTED starts a line the run must print (the reason follows it); skips (77) without a mount
# namespace (root's).
set -euo pipefail
expected=$1
shift
if ! note=$(unshare -m --propagation private true 2>&1); then
  echo "skipped: no mount namespace to hide /dev/pts in: $note"
  exit 77
fi
status=0
out=$(unshare -m --propagation private sh -c 'mount -t tmpfs tmpfs /dev/pts && exec "$@"' sh "$@" 2>&1) ||
  status=$?
# The skips are this test's finding, not parts it skipped.
printf '%s\n' "${out//skipped part:/skipped, as it must be here:}"
[ "$status" = 0 ] || { echo "FAIL: without a pseudo-terminal: status $status" >&2; exit 1; }
while IFS= read -r line; do
  [[ $line != "$expected"* ]] || exit 0
done <<<"$out"
echo "FAIL: without a pseudo-terminal: no line starting $expected" >&2
exit 1
