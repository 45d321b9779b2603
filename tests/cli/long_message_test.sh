#!/usr/bin/env bash
# Messages past 2^32 bits and past 2^32 bytes, where a length counter of 32
# bits would wrap: a sparse file a little over 4 GiB, with data at the start,
# around 2^29 bytes (2^32 bits), around 2^32 bytes and at the end, digested by
# all nine names and compared with OpenSSL's own command.
set -euo pipefail
omnisum=$1
# 77 is the status CTest counts as skipped.
[[ -z ${OMNISUM_EMULATED:-} ]] || { echo "skipped: nine digests of 4 GiB are too slow under qemu-user"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/long
: > "$file"
for offset in 0 $(((1 << 29) - 5)) $(((1 << 32) - 7)) $(((1 << 32) + 4093)); do
  printf 'omnisum' | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
done
size=$(stat -c %s "$file")
[ "$size" -gt $((1 << 32)) ] || { echo "file too short: $size"; exit 1; }
# The names from the install step's list; openssl's by rule: sha3sum256 is
# sha3-256, the others lose their "sum".
mapfile -t names < <(cmake -P "$(dirname "$0")/../../cmake/print_command_names.cmake" 2>&1)
openssl_names=()
for name in "${names[@]}"; do
  case $name in
    sha3sum*) openssl_names+=("sha3-${name#sha3sum}") ;;
    *) openssl_names+=("${name%sum}") ;;
  esac
done
for i in "${!names[@]}"; do
  ours=$("$omnisum" "${names[i]}" "$file")
  theirs=$(openssl dgst "-${openssl_names[i]}" -r "$file" | cut -d' ' -f1)
  [ "$ours" = "$theirs  $file" ] || { echo "${names[i]}: '$ours' but openssl says $theirs"; exit 1; }
  echo "${names[i]}: $theirs"
done
echo "long messages ok ($size bytes)"
