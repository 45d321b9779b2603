#!/usr/bin/env bash
# cmake --install into a DESTDIR: the executable, the nine names as hard links
# to it, the manual page; a second install relinks the names to whatever
# executable is installed now.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
names=(md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512)

DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
bin=$dest/usr/bin
test -f "$dest/usr/share/man/man1/omnisum.1" || { echo "no manual page"; exit 1; }

check_links() {
  local inode
  inode=$(stat -c %i "$bin/omnisum")
  for n in "${names[@]}"; do
    [ "$(stat -c %i "$bin/$n")" = "$inode" ] || { echo "$n is not linked to omnisum"; exit 1; }
  done
  [ "$(ls -A "$bin" | wc -l)" = 10 ] || { echo "unexpected entries:"; ls -A "$bin"; exit 1; }
}
check_links
[ "$(printf 'abc\n' | "$bin/sha256sum")" = \
  ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad ] || { echo "bad digest"; exit 1; }

# A new executable under the same name (as a package upgrade leaves it).
cp "$bin/omnisum" "$bin/omnisum.new" && mv "$bin/omnisum.new" "$bin/omnisum"
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
check_links
echo "install tree ok"
