#!/usr/bin/env bash
# Debian 13 as a new user meets it: a minbase root of trixie with the
# packages the README names, then the README's two commands as written and
# the clang build. The static executable must take MD5 ... SHA-2 from the
# low-level functions and SHA-3 from the linked tables. The root is kept in
# the cache folder (OMNISUM_CI_CACHE, /var/cache/omnisum-ci) for the next run.
# Needs root and debootstrap.
set -euo pipefail
cd "$(dirname "$0")/../.."
source .ci/platform/lib.sh

root=$cache_root/debian13
# The README's packages (the static archives its libcrypto.a links among
# them), the optional ones, and clang.
packages=(g++ cmake ninja-build libssl-dev zlib1g-dev libzstd-dev libgtest-dev python3 file lld
          strace groff-base libicu-dev parallel locales dpkg-dev clang)

if [[ ! -e $root/.omnisum-ready ]]; then
  rm -rf "$root.new"
  mkdir -p "$cache_root"
  debootstrap --variant=minbase trixie "$root.new" "$(debian_mirror)" >/dev/null
  touch "$root.new/.omnisum-ready"
  rm -rf "$root"
  mv "$root.new" "$root"
fi

mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" || true; done
}
trap cleanup EXIT
for fs in proc dev dev/pts; do
  mountpoint -q "$root/$fs" && continue
  if [[ $fs == proc ]]; then mount -t proc proc "$root/proc"; else mount --bind "/$fs" "$root/$fs"; fi
  mounts+=("$root/$fs")
done
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The sharding tests' ssh hosts and Slurm cluster need packages beyond the README's test line
# and mount namespaces, which a root that is no mount point cannot give: they skip there.
in_root() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 CI=true \
    OMNISUM_NO_ENGINES="the Debian 13 chroot holds the README's test packages only" "$@"
}

# A package already installed costs nothing; the lists are fetched only when
# one is missing.
status=$(in_root dpkg-query -W -f='${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
if (($(grep -c '^ii' <<<"$status") != ${#packages[@]})); then
  in_root apt-get -qq update
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${packages[@]}" >/dev/null
fi

# The working tree, without build folders, as a fresh clone would have it.
rm -rf "$root/src/omnisum"
mkdir -p "$root/src/omnisum"
tar -c --exclude=./build --exclude=./.git . | tar -x -C "$root/src/omnisum"

in_root bash -c 'set -eo pipefail
  cd /src/omnisum
  cmake --workflow --preset run
  cmake --workflow --preset test | tee /tmp/omnisum-test.log
  grep -q "back-ends: .*low-level functions for MD5, SHA-1, SHA-2, linked tables for SHA-3" /tmp/omnisum-test.log || {
    echo "the static build does not use the low-level and linked-table back-ends" >&2
    exit 1
  }
  cmake --workflow --preset clang'
