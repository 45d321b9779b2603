#!/usr/bin/env bash
# The whole suite of build/release, RUNS times in a row (5 unless told), while
# four CPU-bound processes spin and another build folder (build/load) is
# built with -j4 over and over: no test may depend on how fast the machine
# is. Prints each run's failures; the load is stopped on every way out.
#
#   bash tests/under_load.sh [RUNS]
set -euo pipefail
runs=${1:-5}
cd "$(dirname "$0")/.."
cmake --build --preset release >/dev/null
# OMNISUM_BUILD_JOBS=0: all four jobs at once, not one a core.
cmake --preset release -B build/load -DOMNISUM_BUILD_JOBS=0 >/dev/null
load=()
stop() { [ ${#load[@]} = 0 ] || kill -- "${load[@]}" 2>/dev/null || true; }
trap stop EXIT
for _ in 1 2 3 4; do
  sh -c 'while :; do :; done' &
  load+=("$!")
done
# Its own process group, so that the build in flight is stopped with it.
setsid sh -c 'while :; do cmake --build build/load -j4 --clean-first >/dev/null 2>&1; done' &
load+=("-$!")
failed=0
for run in $(seq 1 "$runs"); do
  start=$(date +%s)
  # In a process group of its own too, stopped with its tests when the script is.
  setsid ctest --test-dir build/release -j2 -LE 'slow|fuzzing' --output-on-failure \
    >"build/load-run-$run.log" 2>&1 &
  load+=("-$!")
  if wait "$!"; then
    status=passed
  else
    status=failed
    failed=$((failed + 1))
  fi
  echo "run $run: $status in $(($(date +%s) - start)) s, $(grep -E '^[0-9]+% tests passed' "build/load-run-$run.log")"
done
echo "$failed of $runs runs failed"
[ "$failed" = 0 ]
