// The nine algorithms, one row each: every fact the digest engine keeps about
// an algorithm stands in its row, in the order of HashNames.
#ifndef OMNISUM_DIGEST_ALGORITHM_TABLE_H_
#define OMNISUM_DIGEST_ALGORITHM_TABLE_H_

#include <openssl/evp.h>
#include <openssl/objects.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "digest/digest.h"

namespace omnisum {

// Where libcrypto's implementation of the algorithm can be had without the
// library's set-up (library context, provider loading, name maps), which is
// most of what a short run would otherwise cost: the low-level functions
// (MD5_Init, SHA256_Init, ...) for MD5, SHA-1 and SHA-2, the default
// provider's dispatch tables linked into the executable for SHA-3. The build
// finds out whether the library offers each; where not, the row goes to the
// library back-end.
enum class DirectRoute : std::uint8_t {
  kMd5,
  kSha1,
  kSha256,
  kSha384,
  kSha512,
  kSha3_224,
  kSha3_256,
  kSha3_384,
  kSha3_512,
};

// True for the routes through the provider's linked tables, false for the
// low-level functions.
constexpr bool IsLinkedTableRoute(DirectRoute route) { return route >= DirectRoute::kSha3_224; }

// Yields libcrypto's EVP_MD for the algorithm: the getters of OpenSSL 1.1.1
// and LibreSSL.
using ClassicGetter = const EVP_MD* (*)();

struct AlgorithmRow {
  std::string_view name;      // The command name, as in HashNames.
  std::size_t size;           // Digest length in bytes.
  const char* provider_name;  // The default provider's canonical name.
  ClassicGetter classic;      // Null where the library lacks the digest.
  DirectRoute direct;
};

// Libraries without SHA-3 (LibreSSL before 3.8) have no getters for it.
#if defined(NID_sha3_256)
#define OMNISUM_SHA3_GETTER(getter) &getter
#else
#define OMNISUM_SHA3_GETTER(getter) nullptr
#endif

inline constexpr std::array<AlgorithmRow, 9> kAlgorithms = {{
    {"md5sum", 16, "MD5", &EVP_md5, DirectRoute::kMd5},
    {"sha1sum", 20, "SHA1", &EVP_sha1, DirectRoute::kSha1},
    {"sha256sum", 32, "SHA2-256", &EVP_sha256, DirectRoute::kSha256},
    {"sha384sum", 48, "SHA2-384", &EVP_sha384, DirectRoute::kSha384},
    {"sha512sum", 64, "SHA2-512", &EVP_sha512, DirectRoute::kSha512},
    {"sha3sum224", 28, "SHA3-224", OMNISUM_SHA3_GETTER(EVP_sha3_224), DirectRoute::kSha3_224},
    {"sha3sum256", 32, "SHA3-256", OMNISUM_SHA3_GETTER(EVP_sha3_256), DirectRoute::kSha3_256},
    {"sha3sum384", 48, "SHA3-384", OMNISUM_SHA3_GETTER(EVP_sha3_384), DirectRoute::kSha3_384},
    {"sha3sum512", 64, "SHA3-512", OMNISUM_SHA3_GETTER(EVP_sha3_512), DirectRoute::kSha3_512},
}};

#undef OMNISUM_SHA3_GETTER

inline constexpr std::size_t kMaxDigestSize = 64;

namespace algorithm_table_internal {

constexpr bool RowsFollowHashNames() {
  if (kAlgorithms.size() != HashNames.size()) return false;
  for (std::size_t i = 0; i < kAlgorithms.size(); ++i) {
    if (kAlgorithms[i].name != HashNames[i] || kAlgorithms[i].size > kMaxDigestSize) return false;
  }
  return true;
}

}  // namespace algorithm_table_internal

static_assert(algorithm_table_internal::RowsFollowHashNames(),
              "one row per entry of HashNames, in its order");

// Yields the row of `algorithm`, or null for a text outside HashNames.
inline const AlgorithmRow* FindAlgorithm(AlgorithmName algorithm) {
  const int index = InArray(algorithm, HashNames);
  return index < 0 ? nullptr : &kAlgorithms[static_cast<std::size_t>(index)];
}

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_ALGORITHM_TABLE_H_
