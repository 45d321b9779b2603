#!/usr/bin/env bash
# cross.sh <arm64|s390x>: the release configuration cross-built with Debian's
# cross compiler against the target's own packages (libssl-dev, libgtest-dev,
# libicu-dev of this machine's Debian release, unpacked into a folder kept in
# the cache, OMNISUM_CI_CACHE or /var/cache/omnisum-ci), its tests run under
# qemu-user. arm64 has an unsigned char, s390x is big-endian. Needs root (to
# register qemu with binfmt_misc, so that the tests can start the program),
# g++-<processor>-linux-gnu and qemu-user-static.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/lib.sh

arch=${1:?usage: cross.sh arm64|s390x}
case $arch in
  arm64) processor=aarch64 ;;
  s390x) processor=s390x ;;
  *) echo "cross.sh: no toolchain for $arch" >&2; exit 2 ;;
esac
for tool in "$processor-linux-gnu-g++" "qemu-$processor-static"; do
  command -v "$tool" >/dev/null || { echo "cross.sh: $tool is missing" >&2; exit 1; }
done

# The target's libraries. A multiarch install would do, but the archive's
# versions of one package differ between architectures at times, and then
# apt refuses it; unpacked packages never conflict.
export OMNISUM_SYSROOT=$cache_root/cross-$arch/root
if [[ ! -e $OMNISUM_SYSROOT/.omnisum-ready ]]; then
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  debs=$cache_root/cross-$arch/debs
  rm -rf "$debs" "$OMNISUM_SYSROOT"
  mkdir -p "$debs" "$OMNISUM_SYSROOT"
  fetch_debs "$debs" "$suite" "$arch" libssl-dev libssl3 libgtest-dev libicu-dev "$(
    apt-cache depends libicu-dev | sed -n 's/^ *Depends: \(libicu[0-9]*\)$/\1/p')"
  unpack_debs "$debs" "$OMNISUM_SYSROOT"
  touch "$OMNISUM_SYSROOT/.omnisum-ready"
fi

# Programs of the target architecture, started by any test, run under qemu.
binfmt=/proc/sys/fs/binfmt_misc
[[ -e $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt"
[[ -e $binfmt/qemu-$processor ]] || cat "/usr/lib/binfmt.d/qemu-$processor.conf" >"$binfmt/register"

cmake --workflow --preset "$arch"
