// The functions a digest back-end gives the engine. Each back-end is one
// file; the build chooses the library back-end (provider dispatch with
// OpenSSL 3, the classic getters elsewhere) and whether each direct route
// (libcrypto's low-level functions, the provider's linked SHA-3 tables) is
// there. Every state is a heap object of the back-end's own making, known to
// the engine only as a pointer.
#ifndef OMNISUM_DIGEST_BACKEND_H_
#define OMNISUM_DIGEST_BACKEND_H_

#include <cstddef>

#include "digest/algorithm_table.h"

namespace omnisum {

struct DigestBackend {
  // Yields a fresh state for `row`, or null when the digest cannot be had.
  void* (*start)(const AlgorithmRow& row);
  // Feeds `size` bytes (never 0). Yields false when the library fails.
  bool (*feed)(void* state, const void* data, std::size_t size);
  // Writes the row's digest size in bytes to `out`; the state is spent.
  // Yields false when the library fails.
  bool (*finish)(void* state, unsigned char* out);
  // Yields an independent state equal to `state`, or null on failure.
  void* (*copy)(const void* state);
  void (*release)(void* state);
};

// libcrypto's low-level functions, for the routes kMd5 to kSha512; every
// member is null where the library lacks them.
extern const DigestBackend kLowLevelBackend;

// The default provider's SHA-3 tables, for the routes kSha3_224 to kSha3_512;
// every member is null where the link cannot reach them.
extern const DigestBackend kLinkedTableBackend;

// The library's general interface, for every row.
extern const DigestBackend kLibraryBackend;

// Yields the back-end of `row`'s direct route, present in this build or not.
const DigestBackend& DirectBackend(const AlgorithmRow& row);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_BACKEND_H_
