// The functions a digest back-end gives the engine. Each back-end is one
// file; the build chooses the library back-end (provider dispatch with
// OpenSSL 3, the classic getters elsewhere) and whether libcrypto's
// low-level functions are there. Every state is a heap object of the
// back-end's own making, known to the engine only as a pointer.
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

// libcrypto's low-level functions for the rows whose family is not kNone;
// every member is null where the library lacks them.
extern const DigestBackend kLowLevelBackend;

// The library's general interface, for every row.
extern const DigestBackend kLibraryBackend;

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_BACKEND_H_
