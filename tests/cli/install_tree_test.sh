#!/usr/bin/env bash
# cmake --install into a DESTDIR: the executable and omnisum-shard in bin, the
# nine names as hard links to it in libexec/omnisum (or where OMNISUM_LINKS_DIR
# says), the two manual pages, and an install manifest that lists everything
# (as many files as docs/install.md says); the installed omnisum-shard prints one
# run's output, whatever PATH holds; a reinstall
# moves the names to the new executable; an entry the install did not make
# stops it before anything changes; an absolute bindir works too.
#
#   install_tree_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mapfile -t names < <(cmake -P "$source/cmake/print_command_names.cmake" 2>&1)
[ "${#names[@]}" = 9 ] || { echo "FAIL: names: ${names[*]}"; exit 1; }
fail() { echo "FAIL: $*"; exit 1; }
install_to() {  # DESTDIR, then -D settings for cmake_install.cmake
  local dest=$1
  shift
  DESTDIR=$dest cmake -DCMAKE_INSTALL_PREFIX=/usr "$@" -P "$build/cmake_install.cmake"
}
check_links() {  # DESTDIR, links folder
  local inode
  inode=$(stat -c %i "$1/usr/bin/omnisum")
  for n in "${names[@]}"; do
    [ "$(stat -c %i "$2/$n")" = "$inode" ] || fail "$2/$n is not a hard link of omnisum"
  done
}

# The default layout shadows nothing: bin holds omnisum and omnisum-shard alone.
dest=$work/default
install_to "$dest" >/dev/null
[ "$(find "$dest/usr/bin" -mindepth 1 -printf '%f\n' | sort | tr '\n' ' ')" = "omnisum omnisum-shard " ] ||
  fail "bin holds: $(ls -A "$dest/usr/bin")"
[ "$(stat -c %a "$dest/usr/bin/omnisum-shard")" = 755 ] ||
  fail "omnisum-shard has mode $(stat -c %a "$dest/usr/bin/omnisum-shard")"
for page in omnisum omnisum-shard; do
  cmp -s "$source/docs/$page.1" "$dest/usr/share/man/man1/$page.1" || fail "no manual page $page.1"
done
check_links "$dest" "$dest/usr/libexec/omnisum"
[ "$(ls -A "$dest/usr/libexec/omnisum" | wc -l)" = 9 ] || fail "stray entries in libexec/omnisum"
[ "$(printf 'abc\n' | "$dest/usr/libexec/omnisum/sha256sum")" = \
  ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad ] || fail "bad digest"
# The manifest lists every file, as the installed system sees them, and the
# installing guide says how many.
manifest=$build/install_manifest.txt
said=$(grep -o 'leaves [0-9]* files' "$source/docs/install.md") || fail "docs/install.md says no file count"
[ "$said" = "leaves $(grep -c "" "$manifest") files" ] ||
  fail "docs/install.md says '$said', the install made $(grep -c "" "$manifest"): $(cat "$manifest")"
# omnisum-shard, installed, prints one run's output: a PATH whose sha256sum is
# another program's (or none) changes nothing, and names holding pattern
# characters are digested as they are.
mkdir -p "$work/tree/sub[1]" "$work/other"
for name in plain 'a[1].txt' 'star*' 'sub[1]/-x' 'with space'; do
  printf '%s\n' "$name" >"$work/tree/$name"
done
printf '#!/bin/sh\necho other\n' >"$work/other/sha256sum"
chmod +x "$work/other/sha256sum"
(cd "$work/tree" && "$dest/usr/libexec/omnisum/sha256sum" plain 'a\[1\].txt' 'star\*' \
  'sub\[1\]/-x' 'with space') >"$work/one"
[ "$(grep -c "" "$work/one")" = 5 ] || fail "one run: $(cat "$work/one")"
PATH=$work/other:/usr/bin:/bin "$dest/usr/bin/omnisum-shard" -j 2 "$work/tree" >"$work/sharded" ||
  fail "the installed omnisum-shard failed"
cmp -s "$work/one" "$work/sharded" || fail "the installed omnisum-shard printed: $(cat "$work/sharded")"
usage=$("$dest/usr/bin/omnisum-shard" --help 2>/dev/null) || fail "omnisum-shard --help failed"
[[ $usage == "usage: omnisum-shard "* ]] || fail "omnisum-shard --help printed: $usage"
# Installed again over itself (the executable up to date), the tree is the
# same: nothing beside the manifest's files, no stage left behind.
sort "$manifest" >"$work/first"
install_to "$dest" >/dev/null
sort "$manifest" | cmp -s - "$work/first" || fail "the second manifest differs: $(cat "$manifest")"
(cd "$dest" && find . ! -type d | sed 's|^\.||' | sort) | cmp -s - "$work/first" ||
  fail "the tree is not the manifest: $(cd "$dest" && find . ! -type d)"
[ "$(stat -c %h "$dest/usr/bin/omnisum")" = 10 ] ||
  fail "omnisum has $(stat -c %h "$dest/usr/bin/omnisum") links, not 10"
# Removing by the manifest leaves only the folders docs/install.md names.
sed "s|^|$dest|" "$manifest" | xargs rm
left=$(cd "$dest" && find . -mindepth 1 ! -type d)
[ -z "$left" ] || fail "left after removing the manifest: $left"
(cd "$dest" && find . -mindepth 1 -type d | sort | tr '\n' ' ') |
  grep -qx './usr ./usr/bin ./usr/libexec ./usr/libexec/omnisum ./usr/share ./usr/share/man ./usr/share/man/man1 ' ||
  fail "folders left: $(cd "$dest" && find . -mindepth 1 -type d)"
echo "default layout: omnisum in bin, the nine names in libexec/omnisum, manifest complete"
echo "omnisum-shard in bin, mode 755, with its manual page, prints one run's output"
echo "installed twice: the manifest's files alone; removed by it: only empty folders left"

# A new executable under the same name, as an upgrade leaves it: the names
# move to it.
install_to "$dest" >/dev/null
cp "$dest/usr/bin/omnisum" "$work/new" && mv "$work/new" "$dest/usr/bin/omnisum"
install_to "$dest" >/dev/null
check_links "$dest" "$dest/usr/libexec/omnisum"
echo "reinstall: the names moved to the new executable"

# Names in bin, where another package's command stands: the install stops
# before changing anything, and says so.
dest=$work/shadow
mkdir -p "$dest/usr/bin"
printf '#!/bin/sh\necho theirs\n' >"$dest/usr/bin/sha256sum"
if install_to "$dest" -DOMNISUM_LINKS_DIR=bin >"$work/log" 2>&1; then fail "install over a foreign sha256sum succeeded"; fi
grep -q "usr/bin/sha256sum already exists" "$work/log" || fail "message: $(cat "$work/log")"
grep -q "OMNISUM_LINKS_DIR" "$work/log" || fail "the message does not say how to choose"
[ "$(ls -A "$dest/usr/bin")" = sha256sum ] || fail "something was installed: $(ls -A "$dest/usr/bin")"
grep -q theirs "$dest/usr/bin/sha256sum" || fail "the foreign sha256sum changed"
mkdir "$dest/usr/bin/md5sum.d" && rm "$dest/usr/bin/sha256sum" && mv "$dest/usr/bin/md5sum.d" "$dest/usr/bin/md5sum"
if install_to "$dest" -DOMNISUM_LINKS_DIR=bin >/dev/null 2>&1; then fail "install over a directory succeeded"; fi
rmdir "$dest/usr/bin/md5sum"
install_to "$dest" -DOMNISUM_LINKS_DIR=bin >/dev/null
check_links "$dest" "$dest/usr/bin"
echo "foreign entries: the install stops and changes nothing; bin works when free"

# Absolute install folders, in a build of the program alone.
cmake -S "$source" -B "$work/absolute-build" -G Ninja -DOMNISUM_BUILD_TESTS=OFF \
  -DOMNISUM_SHARED_CRYPTO=ON -DCMAKE_INSTALL_BINDIR=/opt/omnisum/bin \
  -DOMNISUM_LINKS_DIR=/opt/omnisum/names >/dev/null
cmake --build "$work/absolute-build" --target omnisum omnisum-shard >/dev/null
dest=$work/absolute
DESTDIR=$dest cmake --install "$work/absolute-build" --prefix /usr >/dev/null
inode=$(stat -c %i "$dest/opt/omnisum/bin/omnisum")
for n in "${names[@]}"; do
  [ "$(stat -c %i "$dest/opt/omnisum/names/$n")" = "$inode" ] || fail "absolute: $n"
done
grep -qx /opt/omnisum/names/md5sum "$work/absolute-build/install_manifest.txt" ||
  fail "absolute: manifest"
echo "absolute folders: bindir and links folder honoured"
echo "install tree ok"
