#!/usr/bin/env bash
# The manual page must format without a single warning.
set -euo pipefail
warnings=$(groff -z -ww -mdoc "$1" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
echo "manual page ok"
