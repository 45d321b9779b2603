// The functions a digest back-end gives the engine. Each back-end is one
// file; a row's routes (digest/algorithm_table.h) say which back-end computes
// it, the library back-end (provider dispatch with OpenSSL 3, the classic
// getters elsewhere) where it has no direct route. Every state is a heap
// object of the back-end's own making, known to the engine only as a pointer.
#ifndef OMNISUM_DIGEST_BACKEND_H_
#define OMNISUM_DIGEST_BACKEND_H_

#include <cstddef>

#include "base/result.h"
#include "digest/algorithm_table.h"
#include "digest/engine.h"

namespace omnisum {

// Each member fails as the engine's operation of the same name does
// (digest/engine.h): ENOMEM for an allocation, kLibraryRefused otherwise.
struct DigestBackend {
  // Yields a fresh state for the row kAlgorithms[row].
  Result<void*> (*start)(std::size_t row);
  // Feeds `size` bytes (never 0).
  Error (*feed)(void* state, const void* data, std::size_t size);
  // Writes the row's digest size in bytes to `out`; the state is spent.
  Error (*finish)(void* state, unsigned char* out);
  // Yields an independent state equal to `state`.
  Result<void*> (*copy)(const void* state);
  void (*release)(void* state);
};

// libcrypto's digest functions, low-level, EVP and provider alike, yield 1 on
// success and report no cause: the cause of any other answer.
inline Error CheckedAnswer(int answer) { return answer == 1 ? kNoError : kLibraryRefused; }

// libcrypto's low-level functions, for the rows that have them.
extern const DigestBackend kLowLevelBackend;

// The default provider's tables linked into the executable, for the rows
// that have one. Every member is null where the build has none.
extern const DigestBackend kLinkedTableBackend;

// The library's general interface, for every row.
extern const DigestBackend kLibraryBackend;

// Yields the back-end that computes `row`: the first route the row has.
const DigestBackend& BackendFor(const AlgorithmRow& row);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_BACKEND_H_
