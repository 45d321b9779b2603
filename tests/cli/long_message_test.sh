#!/usr/bin/env bash
# Messages past 2^32 bits and past 2^32 bytes, where a length counter of 32
# bits would wrap: a sparse file a little over 4 GiB, with data at the start,
# around 2^29 bytes (2^32 bits), around 2^32 bytes and at the end, digested by
# all nine names and compared with OpenSSL's own command.
set -euo pipefail
omnisum=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
file=$dir/long
: > "$file"
for offset in 0 $(((1 << 29) - 5)) $(((1 << 32) - 7)) $(((1 << 32) + 4093)); do
  printf 'omnisum' | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
done
size=$(stat -c %s "$file")
[ "$size" -gt $((1 << 32)) ] || { echo "file too short: $size"; exit 1; }
openssl_names=(md5 sha1 sha256 sha384 sha512 sha3-224 sha3-256 sha3-384 sha3-512)
names=(md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512)
for i in "${!names[@]}"; do
  ours=$("$omnisum" "${names[i]}" "$file")
  theirs=$(openssl dgst "-${openssl_names[i]}" -r "$file" | cut -d' ' -f1)
  [ "$ours" = "$theirs  $file" ] || { echo "${names[i]}: '$ours' but openssl says $theirs"; exit 1; }
  echo "${names[i]}: $theirs"
done
echo "long messages ok ($size bytes)"
