#!/bin/sh
# Lists what the last CTest run of a build folder skipped, each with the
# reason it printed. A test that skips as a whole says why in GoogleTest's
# message after "Skipped", or in a "skipped: ..." line of a script that exits
# with 77. A test that runs but leaves a part out prints, GoogleTest or
# script, one line "skipped part: PART: WHAT FAILED" for each, and passes.
# Run by CTest after every test run of the build folder (CTestCustom.cmake's
# post-test command, which CMakeLists.txt writes), and by the target skip_report.
#
#   skip_report.sh BUILD_DIR
log=$1/Testing/Temporary/LastTest.log
# During the post-test command the run's log still bears the name it is written
# under, and is renamed LastTest.log once CTest ends.
if [ -f "$log.tmp" ] && { [ ! -f "$log" ] || [ "$log.tmp" -nt "$log" ]; }; then
  log=$log.tmp
fi
if [ ! -f "$log" ]; then
  echo "skip report: no test run in $1 yet"
  exit 0
fi
skips=$(awk '
  function add(text) { reason = (reason == "" ? text : reason "; " text) }
  function flush() {
    if (name != "" && (skipped || (passed && said_skipped)))
      print "  " name ": " (reason == "" ? "(no reason printed)" : reason)
    name = ""; reason = ""; skipped = passed = said_skipped = in_output = in_gtest = 0
  }
  /^[0-9]+\/[0-9]+ Testing: / { flush(); name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); next }
  /^Output:$/ { in_output = 1; getline; next }
  /^<end of output>$/ { in_output = 0; next }
  in_output && /^skipped part: / { sub(/^skipped part: /, ""); print "  " name ", a part: " $0; next }
  in_output && /^skipped: / { sub(/^skipped: /, ""); add($0); said_skipped = 1; next }
  in_output && /: Skipped$/ { in_gtest = 1; said_skipped = 1; next }
  in_output && in_gtest && (/^$/ || /^\[  SKIPPED \]/) { in_gtest = 0; next }
  in_output && in_gtest { add($0); next }
  in_output { next }
  /^Skip regular expression found/ { skipped = 1; next }
  /^Test Passed\.$/ { passed = 1; next }
  END { flush() }
' "$log" | sort)
if [ -n "$skips" ]; then
  echo "Skipped tests and parts of tests, with their reasons:"
  printf '%s\n' "$skips"
else
  echo "No test and no part of a test was skipped."
fi
