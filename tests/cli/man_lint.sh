#!/usr/bin/env bash
# The manual page must format without a single warning, with groff or mandoc,
# and man-db's header must name omnisum and its version (groff 1.22 and 1.23
# make the header's middle in different ways).
#   man_lint.sh PAGE VERSION
set -euo pipefail
if command -v groff >/dev/null; then
  warnings=$(groff -z -ww -mdoc "$1" 2>&1)
elif command -v mandoc >/dev/null; then
  warnings=$(mandoc -T lint -W warning "$1" 2>&1 || true)
  echo "skipped part: man-db's header: groff is missing, so the page is not formatted as man-db does"
else
  echo "skipped: neither groff nor mandoc is installed (apt-get install groff-base)"
  exit 77
fi
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
# man-db formats with -mandoc, which loads the mdoc macros only at .Dd.
if command -v groff >/dev/null; then
  header=$(groff -mandoc -Tutf8 "$1" 2>/dev/null | sed -n '/[^[:space:]]/{p;q}')
  case $header in
    *BSD*) echo "the page's header names BSD: $header"; exit 1 ;;
    *"omnisum $2 General Commands Manual"*) ;;
    *) echo "the page's header does not name omnisum $2: $header"; exit 1 ;;
  esac
fi
echo "manual page ok"
