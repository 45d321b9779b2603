#!/usr/bin/env bash
# The black-box tests on machines set up otherwise than CI's, as a stranger's may be:
# - the build in a folder that only root may enter (a clone in /root, mode 700): the
#   tests that run the program as another user copy what that user runs to a folder the
#   user can reach, or skip saying why. cli_tests and the unprivileged install run from
#   such a folder, their executables copied into it;
# - /dev/shm read-only (a chroot's bare /dev): the link to another file system skips.
#
#   unusual_machine_test.sh CLI_TESTS OMNISUM SOURCE_DIR
set -euo pipefail
cli_tests=$(realpath "$1") omnisum=$(realpath "$2") source=$(realpath "$3")
fail() { echo "FAIL: $*"; exit 1; }
# 77 is the status CTest counts as skipped.
[[ -z ${OMNISUM_EMULATED:-} ]] ||
  { echo "skipped: under qemu-user a copied test executable runs only through CTest's emulator and its sysroot"; exit 77; }
[ "$(id -u)" = 0 ] ||
  { echo "skipped: a folder only root may enter, and a user to be stopped by it, need root; this run is uid $(id -u)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
private=$work/checkout
mkdir -m 700 "$private"
cp "$cli_tests" "$private/cli_tests"
cp "$omnisum" "$private/omnisum"

# Prints a "skipped part" line for each test of a GoogleTest run's output that skipped,
# with its reason (the lines after "Skipped", up to the first blank one), and for each
# part a test left out.
skipped_tests() {
  awk '
    /^skipped part: / { sub(/^skipped part: /, ""); print "skipped part: cli_tests from a private folder: " $0; next }
    / Skipped$/ { reading = 1; reason = ""; next }
    reading && /^$/ { reading = 0; next }
    reading && !/^\[/ { reason = (reason == "" ? $0 : reason "; " $0); next }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
      name = $4
      print "skipped part: cli_tests from a private folder: " name ": " (reason == "" ? "(no reason printed)" : reason)
      reason = ""; reading = 0
    }' "$1"
}

status=0
(cd "$private" && OMNISUM_TEST_EXECUTABLE=$private/omnisum ./cli_tests) >"$work/cli.log" 2>&1 ||
  status=$?
[ "$status" = 0 ] || { tail -n 60 "$work/cli.log"; fail "cli_tests from a folder only root may enter: status $status"; }
skipped_tests "$work/cli.log"
echo "cli_tests from a folder only root may enter: $(grep -c '^\[       OK \]' "$work/cli.log") passed"

status=0
(cd "$private" && bash "$source/tests/cli/unprivileged_install_test.sh" "$private/omnisum" "$source") \
  >"$work/install.log" 2>&1 || status=$?
case $status in
  0) echo "the unprivileged install from a folder only root may enter: passed" ;;
  77) echo "skipped part: the unprivileged install from a private folder: $(sed -n 's/^skipped: //p' "$work/install.log")" ;;
  *) cat "$work/install.log" && fail "the unprivileged install from a folder only root may enter: status $status" ;;
esac

# A read-only tmpfs over /dev/shm, in a mount namespace of its own.
test_name=InstallTest.AnotherFileSystemFailsEveryLink
if ! unshare_error=$(unshare --mount true 2>&1); then
  echo "skipped part: a read-only /dev/shm: the mount namespace could not be made:" \
    "${unshare_error:-unshare --mount failed without a message}"
elif [ ! -d /dev/shm ]; then
  echo "skipped part: a read-only /dev/shm: there is no /dev/shm to cover"
else
  status=0
  # shellcheck disable=SC2016 # expanded by the namespace's shell
  (cd "$private" && OMNISUM_TEST_EXECUTABLE=$private/omnisum unshare --mount --propagation private -- \
    sh -c 'mount -t tmpfs -o ro omnisum-shm /dev/shm && exec "$@"' sh \
    ./cli_tests --gtest_filter="$test_name") >"$work/shm.log" 2>&1 || status=$?
  [ "$status" = 0 ] || { cat "$work/shm.log"; fail "a read-only /dev/shm: status $status"; }
  if ! grep -q "^\[  SKIPPED \] $test_name (" "$work/shm.log" ||
    ! grep -q '^a folder could not be made in /dev/shm: Read-only file system$' "$work/shm.log"; then
    cat "$work/shm.log"
    fail "a read-only /dev/shm: $test_name did not skip with its reason"
  fi
  echo "a read-only /dev/shm: $test_name skips, saying why"
fi
