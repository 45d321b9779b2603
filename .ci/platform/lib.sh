# shellcheck shell=bash
# Shared by the platform stages: the Debian mirror this machine is set up
# for, the cache of prepared roots, and packages fetched from another suite or
# architecture without touching the machine's own apt configuration.

cache_root=${OMNISUM_CI_CACHE:-/var/cache/omnisum-ci}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# Prints the first Debian archive (not the security archive) named in the
# machine's apt sources, one-line or deb822; fails when there is none.
debian_mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
            /etc/apt/sources.list.d/*.sources 2>/dev/null |
        sed -nE -e 's/^deb (\[[^]]*\] )?([^ ]+) .*/\2/p' -e 's/^URIs: *([^ ]+).*/\1/p' |
        grep -E '/debian/?$' | head -n 1)
  [[ -n $uri ]] || { echo "no Debian archive in /etc/apt/sources.list*" >&2; return 1; }
  echo "${uri%/}"
}

# fetch_debs <dir> <suite> <arch> <package>... downloads the packages of
# <suite> for <arch> into <dir> through an apt configuration of its own,
# kept under <dir>/apt.
fetch_debs() {
  local dir=$1 suite=$2 arch=$3 mirror
  shift 3
  mirror=$(debian_mirror)
  mkdir -p "$dir/apt/lists/partial" "$dir/apt/archives/partial" "$dir/apt/etc/preferences.d"
  echo "deb [arch=$arch signed-by=$keyring] $mirror $suite main" >"$dir/apt/etc/sources.list"
  local opts=(-o "Dir::Etc::sourcelist=$dir/apt/etc/sources.list" -o "Dir::Etc::sourceparts=-"
              -o "Dir::Etc::preferencesparts=$dir/apt/etc/preferences.d"
              -o "Dir::State=$dir/apt" -o "Dir::State::status=/dev/null"
              -o "Dir::Cache=$dir/apt" -o "APT::Architecture=$arch" -o "APT::Architectures=$arch"
              -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" -qq update
  (cd "$dir" && apt-get "${opts[@]}" -qq download "$@")
}

# unpack_debs <dir> <root>: every .deb of <dir> unpacked into <root>.
unpack_debs() {
  local deb
  for deb in "$1"/*.deb; do
    dpkg-deb -x "$deb" "$2"
  done
}
