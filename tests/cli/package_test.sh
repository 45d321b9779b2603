#!/usr/bin/env bash
# The Debian package: built with CPack from a configured build folder, it
# holds the two executables, omnisum and omnisum-shard, each with its manual page, and
# nothing under a path of coreutils, and its
# maintainer scripts make and remove the nine names. With --install (root
# only) it is installed for real, checked, and purged again, also when a
# check fails.
#
#   package_test.sh BUILD_DIR [--install]
set -uo pipefail
build=$(cd "$1" && pwd)
install=${2:-}
# What CPack's Debian generator runs: dpkg-deb for the listing here; for a
# dynamic executable file and dpkg-shlibdeps, which compute its dependencies.
shared=no
grep -q '^OMNISUM_SHARED_CRYPTO:BOOL=ON' "$build/CMakeCache.txt" && shared=yes
tools=(dpkg-deb:dpkg readelf:binutils)
[ $shared = yes ] && tools+=(file:file dpkg-shlibdeps:dpkg-dev)
for entry in "${tools[@]}"; do
  command -v "${entry%%:*}" >/dev/null ||
    { echo "skipped: ${entry%%:*} is missing (apt-get install ${entry#*:})"; exit 77; }
done
work=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
installed=no
cleanup() {
  if [ $installed = yes ]; then dpkg --purge omnisum >/dev/null 2>&1; fi
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/omnisum_*_*.deb 2>/dev/null)
[ -n "$deb" ] || { echo "FAIL: no omnisum_<version>_<arch>.deb in: $(ls "$work")"; exit 1; }
echo "built $(basename "$deb")"

contents=$(dpkg-deb -c "$deb")
paths=$(awk '{print $NF}' <<<"$contents")
executables=$(grep '^-rwx' <<<"$contents" | awk '{print $NF}' | tr '\n' ' ')
[ "$executables" = "./usr/bin/omnisum ./usr/bin/omnisum-shard " ] ||
  fail "executables in the archive: $executables"
grep -q '^-rwxr-xr-x .* \./usr/bin/omnisum-shard$' <<<"$contents" || fail "no /usr/bin/omnisum-shard, mode 755"
grep -q '^-rw-r--r-- .* \./usr/share/man/man1/omnisum-shard\.1\.gz$' <<<"$contents" ||
  fail "no manual page for omnisum-shard"
# Each command's page is its own: the header of the page that man opens.
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
for page in omnisum omnisum-shard; do
  header=$(gzip -dc "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 | grep -m1 '^\.Dt ')
  [ "$header" = ".Dt ${page^^} 1" ] || fail "$page.1.gz holds the page $header"
done
# Each executable is linked and stripped alike: none names the compilers
# that built it (.comment), and in a static build none asks for the dynamic
# loader, since the package then declares no dependency.
for exe in omnisum omnisum-shard; do
  sections=$(readelf -SW "$work/root/usr/bin/$exe" 2>&1)
  grep -q '\] \.comment ' <<<"$sections" && fail "/usr/bin/$exe keeps .comment, naming its compilers"
  if [ $shared = no ]; then
    readelf -lW "$work/root/usr/bin/$exe" | grep -q ' INTERP ' &&
      fail "/usr/bin/$exe is dynamic in a static build's package, which declares no dependency"
  fi
done
grep -q ' \./usr/libexec/omnisum/$' <<<"$contents" || fail "no /usr/libexec/omnisum/"
grep -q '^-rw-r--r-- .* \./usr/share/man/man1/omnisum\.1\.gz$' <<<"$contents" || fail "no compressed manual page"
grep -q ' \./usr/share/doc/omnisum/copyright$' <<<"$contents" || fail "no copyright file"
grep -q ' \./usr/share/doc/omnisum/changelog\.gz$' <<<"$contents" || fail "no changelog"
if dpkg-query -W coreutils >/dev/null 2>&1; then
  while read -r path; do
    [ -f "$path" ] || continue
    grep -qxF ".$path" <<<"$paths" && fail "the archive holds coreutils' $path"
  done < <(dpkg -L coreutils)
fi
info=$(dpkg-deb -I "$deb")
# A dynamic executable's dependencies come from dpkg-shlibdeps; a static
# one has none.
if [ $shared = yes ]; then
  grep -q '^ Depends: .*libc6.*libssl' <<<"$info" || fail "no computed dependencies"
else
  grep -q '^ Depends:' <<<"$info" && fail "a static executable with dependencies: $info"
fi
# docs/install.md gives the package preset's installed size on one platform: a
# build of that preset there must match it.
said=$(grep -o 'Installed-Size *# [0-9]* on Debian [0-9]* ([a-z0-9-]*)' "$(dirname "$0")/../../docs/install.md") ||
  fail "docs/install.md gives no installed size"
read -r said_size said_debian said_arch <<<"$(sed 's/.*# \([0-9]*\) on Debian \([0-9]*\) (\(.*\))/\1 \2 \3/' <<<"$said")"
[ "$said_arch" = x86-64 ] && said_arch=amd64
if [ $shared = yes ] && grep -q '^OMNISUM_STATIC_CXX_RUNTIME:BOOL=ON' "$build/CMakeCache.txt"; then
  here="Debian $(cut -d. -f1 /etc/debian_version 2>/dev/null) ($(dpkg --print-architecture))"
  size=$(dpkg-deb -f "$deb" Installed-Size)
  if [ "$here" = "Debian $said_debian ($said_arch)" ]; then
    [ "$size" = "$said_size" ] || fail "Installed-Size is $size, docs/install.md says $said_size"
  else
    echo "skipped part: the installed size: docs/install.md gives it for Debian $said_debian ($said_arch), this is $here"
  fi
fi
postinst=$(dpkg-deb -I "$deb" postinst)
grep -q -- '-install "$dir"' <<<"$postinst" || fail "postinst does not make the names"
echo "contents: one executable and omnisum-shard, each page its command's, no coreutils path, maintainer scripts make the names"

if [ "$install" = --install ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "skipped part: install: apt-get install needs root, and this run is uid $(id -u)"
  else
    coreutils_before=$(dpkg --verify coreutils 2>&1)
    # As docs/install.md says: apt-get fetches what the package depends on.
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" >"$work/dpkg.log" 2>&1 ||
      { cat "$work/dpkg.log"; fail "apt-get install $deb"; }
    installed=yes
    inode=$(stat -c %i /usr/bin/omnisum)
    mapfile -t names < <(cmake -P "$(dirname "$0")/../../cmake/print_command_names.cmake" 2>&1)
    for name in "${names[@]}"; do
      [ "$(stat -c %i "/usr/libexec/omnisum/$name" 2>/dev/null)" = "$inode" ] ||
        fail "/usr/libexec/omnisum/$name is not a hard link of /usr/bin/omnisum"
    done
    [ "$(printf abc | /usr/libexec/omnisum/sha256sum)" = \
      ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad ] || fail "sha256sum digest"
    [ "$(dpkg -S /usr/bin/sha256sum 2>/dev/null | cut -d: -f1)" = coreutils ] ||
      fail "/usr/bin/sha256sum is not coreutils' any more"
    /usr/bin/sha256sum --version >/dev/null 2>&1 || fail "/usr/bin/sha256sum --version"
    # omnisum-shard prints what the package's omnisum prints over the escaped
    # names, whatever PATH finds first.
    mkdir "$work/tree" && printf 'x\n' >"$work/tree/a[1]" && printf 'y\n' >"$work/tree/b"
    [ "$(cd "$work/tree" && PATH=/usr/bin:/bin omnisum-shard)" = \
      "$(cd "$work/tree" && /usr/libexec/omnisum/sha256sum 'a\[1\]' b)" ] || fail "omnisum-shard"
    # Each command opens a page of its own.
    if command -v man >/dev/null; then
      for page in omnisum omnisum-shard; do
        header=$(MANPAGER=cat MANWIDTH=80 man "$page" 2>&1 | sed -n '/[^[:space:]]/{p;q}')
        [[ $header == "${page^^}(1) "* ]] || fail "man $page opens: $header"
      done
    else
      echo "skipped part: man: the command is missing (apt-get install man-db)"
    fi
    [ "$(dpkg --verify coreutils 2>&1)" = "$coreutils_before" ] || fail "dpkg --verify coreutils"
    if command -v hardening-check >/dev/null; then
      # Debian 12 ships no CET-marked libraries, so no binary on it has
      # control-flow protection, and every libc call of the program either has
      # a length the compiler proves in bounds or a buffer it cannot size, so
      # there is no call that fortification would check at run time.
      hardening-check --nocfprotection --nofortify /usr/bin/omnisum || fail "hardening-check"
    else
      echo "skipped part: hardening-check: the command is missing (apt-get install devscripts)"
    fi
    echo "installed: nine names on one inode, SHA-256 right, omnisum-shard runs it, coreutils untouched"
    DEBIAN_FRONTEND=noninteractive apt-get purge -y omnisum >"$work/dpkg.log" 2>&1 ||
      { cat "$work/dpkg.log"; fail "apt-get purge omnisum"; }
    installed=no
    for path in /usr/bin/omnisum /usr/bin/omnisum-shard /usr/libexec/omnisum /usr/share/doc/omnisum \
                /usr/share/man/man1/omnisum.1.gz /usr/share/man/man1/omnisum-shard.1.gz; do
      [ -e "$path" ] && fail "$path is left after the purge"
    done
    [ "$(dpkg --verify coreutils 2>&1)" = "$coreutils_before" ] || fail "coreutils after the purge"
    echo "purged: nothing left"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "package ok"
