// The nine algorithms, one row each: the command name, the digest length, and
// for every route to libcrypto what its back-end needs. The rows are defined
// in digest/algorithm_table.cc, the only file that names libcrypto's
// functions; here they are untyped, so no header of the engine carries a
// libcrypto type.
#ifndef OMNISUM_DIGEST_ALGORITHM_TABLE_H_
#define OMNISUM_DIGEST_ALGORITHM_TABLE_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "digest/digest.h"

namespace omnisum {

// Room for the largest low-level context (SHA512_CTX); the table checks that
// each of its contexts fits.
inline constexpr std::size_t kLowLevelContextRoom = 256;

// libcrypto's low-level functions (MD5_Init, MD5_Update, MD5_Final, ...) over
// a context of at most kLowLevelContextRoom bytes. They run the same assembly
// as the provider but need none of the library's set-up. All null where the
// library lacks them. Each yields 1 on success, as libcrypto's do.
struct LowLevelFunctions {
  int (*init)(void* context) = nullptr;
  int (*update)(void* context, const void* data, std::size_t size) = nullptr;
  int (*final)(unsigned char* out, void* context) = nullptr;
};

struct AlgorithmRow {
  std::string_view name;      // The command name, as in HashNames.
  std::size_t size;           // Digest length in bytes.
  const char* provider_name;  // The default provider's canonical name.
  // Yields the EVP_MD of the classic getters (EVP_sha256() and the like);
  // null where the build does not use them or the library lacks the digest.
  const void* (*classic)();
  LowLevelFunctions low_level;
  // The default provider's OSSL_DISPATCH table linked into the executable;
  // null where the link cannot reach it.
  const void* linked_table;
};

// One row per entry of HashNames, in its order.
extern const std::array<AlgorithmRow, 9> kAlgorithms;

// Yields the index into kAlgorithms of `algorithm`, or -1 for a text outside
// HashNames.
inline int FindAlgorithm(AlgorithmName algorithm) { return InArray(algorithm, HashNames); }

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_ALGORITHM_TABLE_H_
