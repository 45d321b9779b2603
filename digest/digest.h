// The digest engine's chief header: the table of algorithm names and the
// digest modes. Where each is defined:
//   HashNames, InArray  here
//   StrHash             digest/str_hash.cc
//   HashStdin           digest/hash_stdin.cc
//   GetFileList         digest/file_list.cc
//   FileHash, HashFiles digest/file_hash.cc
#ifndef OMNISUM_DIGEST_DIGEST_H_
#define OMNISUM_DIGEST_DIGEST_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace omnisum {

// The nine algorithm names, in the order of lookups and of installed links.
// Each is at once a command name and an algorithm selector.
// Named like the operations, not like a constant: it is one of the engine's
// named parts, and callers know it by that name.
// NOLINTNEXTLINE(readability-identifier-naming)
inline constexpr std::array<std::string_view, 9> HashNames = {
    "md5sum",     "sha1sum",    "sha256sum",  "sha384sum",  "sha512sum",
    "sha3sum224", "sha3sum256", "sha3sum384", "sha3sum512",
};

// An entry of HashNames, carried as its text.
using AlgorithmName = std::string_view;

// Yields the index of the first entry of `table` equal to `text` (same bytes,
// case-sensitive), or -1 when none is.
template <std::size_t N>
int InArray(std::string_view text, const std::array<std::string_view, N>& table) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i] == text) return static_cast<int>(i);
  }
  return -1;
}

// Yields the digest of `bytes` as lowercase hexadecimal text; fails as the
// engine's one-shot digest does (digest/engine.h).
Result<std::string> StrHash(AlgorithmName algorithm, std::string_view bytes);

// Digests standard input with its white space trimmed at both ends and prints
// the bare digest line. Prints nothing when reading fails.
void HashStdin(AlgorithmName algorithm);

// Expands each pattern and yields all matches sorted by unsigned bytes, with
// equal texts once. Never fails: what cannot be expanded contributes nothing.
std::vector<std::string> GetFileList(const std::vector<std::string>& patterns);

// Prints "<hex>  <path>" for the file at `path`, or nothing when it cannot be
// opened or read, or is a directory (DigestFile, digest/file_digest.h, says
// why).
void FileHash(AlgorithmName algorithm, const std::string& path);

// Prints the digest line of every path that the patterns expand to, in order.
void HashFiles(AlgorithmName algorithm, const std::vector<std::string>& patterns);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_DIGEST_H_
