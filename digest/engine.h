// The one layer between the program and libcrypto: streaming and one-shot
// digests of the algorithms of HashNames. Each algorithm's row in
// digest/algorithm_table.cc says which back-end computes it; nothing here
// names a libcrypto type.
#ifndef OMNISUM_DIGEST_ENGINE_H_
#define OMNISUM_DIGEST_ENGINE_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "digest/digest.h"

namespace omnisum {

struct DigestBackend;

// The longest digest of HashNames, in bytes.
inline constexpr std::size_t kMaxDigestSize = 64;

// A digest in progress. It owns its back-end state and releases it when it
// goes out of scope, however it is left.
struct DigestStream {
  std::size_t size = 0;  // Digest length in bytes.
  const DigestBackend* backend = nullptr;
  std::unique_ptr<void, void (*)(void*)> state{nullptr, nullptr};
};

// Yields the digest length in bytes of `algorithm`, or 0 for a name outside
// HashNames.
std::size_t DigestSize(AlgorithmName algorithm);

// Starts a fresh digest of `algorithm`. Yields false when the name is not in
// HashNames or libcrypto cannot provide the digest.
[[nodiscard]] bool StartDigest(AlgorithmName algorithm, DigestStream* stream);

// Feeds `size` bytes to the stream; any size, zero included. Yields false when
// libcrypto fails.
[[nodiscard]] bool FeedDigest(DigestStream* stream, const void* data, std::size_t size);

// Finishes the stream into `out` (kMaxDigestSize bytes of room) and releases
// its state. Yields the digest length, or 0 on failure.
[[nodiscard]] std::size_t FinishDigest(DigestStream* stream, unsigned char* out);

// Makes `copy` an independent stream in the same state as `stream`. Yields
// false on failure.
[[nodiscard]] bool CopyDigest(const DigestStream& stream, DigestStream* copy);

// Yields the raw digest of `bytes`, or nothing when libcrypto fails.
[[nodiscard]] std::optional<std::string> OneShotDigest(AlgorithmName algorithm,
                                                       std::string_view bytes);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_ENGINE_H_
