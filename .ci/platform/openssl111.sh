#!/usr/bin/env bash
# OpenSSL 1.1.1: Debian 11's libssl-dev and libssl1.1 unpacked into a prefix
# laid out as an own build of OpenSSL installs itself (include/, lib/), kept
# in the cache folder (OMNISUM_CI_CACHE, /var/cache/omnisum-ci); then the
# default configuration against it, and the tests. The build must choose the
# classic back-end by itself.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/lib.sh

export OMNISUM_OPENSSL_ROOT=$cache_root/openssl111/prefix
if [[ ! -e $OMNISUM_OPENSSL_ROOT/.omnisum-ready ]]; then
  work=$cache_root/openssl111
  rm -rf "$work/debs" "$work/unpacked" "$OMNISUM_OPENSSL_ROOT"
  mkdir -p "$work/debs" "$work/unpacked" "$OMNISUM_OPENSSL_ROOT/lib"
  fetch_debs "$work/debs" bullseye amd64 libssl-dev libssl1.1
  unpack_debs "$work/debs" "$work/unpacked"
  # Debian keeps opensslconf.h in the architecture's own include folder.
  cp -a "$work/unpacked/usr/include" "$OMNISUM_OPENSSL_ROOT/"
  cp -a "$work/unpacked/usr/include/x86_64-linux-gnu/openssl/." \
        "$OMNISUM_OPENSSL_ROOT/include/openssl/"
  rm -rf "$OMNISUM_OPENSSL_ROOT/include/x86_64-linux-gnu"
  cp -a "$work/unpacked/usr/lib/x86_64-linux-gnu/." "$OMNISUM_OPENSSL_ROOT/lib/"
  touch "$OMNISUM_OPENSSL_ROOT/.omnisum-ready"
fi

rm -rf build/openssl111
cmake --workflow --preset openssl111 | tee build/openssl111.log
grep -q 'Found OpenSSL: .*(found suitable version "1\.1\.1' build/openssl111.log &&
  grep -q "back-ends: backend_classic.cc, low-level functions for MD5, SHA-1, SHA-2, no linked tables" \
    build/openssl111.log || {
  echo "openssl111.sh: not built against OpenSSL 1.1.1 with the classic back-end" >&2
  exit 1
}
