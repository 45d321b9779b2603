// The one layer between the program and libcrypto.
#ifndef OMNISUM_DIGEST_ENGINE_H_
#define OMNISUM_DIGEST_ENGINE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "digest/digest.h"

namespace omnisum {

inline constexpr std::size_t kMaxDigestSize = 64;

// A digest in progress. `state` is owned by the stream from StartDigest until
// FinishDigest or DiscardDigest.
struct DigestStream {
  int algorithm = -1;  // Index into HashNames.
  void* state = nullptr;
};

// Yields the digest length in bytes of `algorithm`, or 0 for a name outside
// HashNames.
std::size_t DigestSize(AlgorithmName algorithm);

// Starts a fresh digest of `algorithm`. Yields false when the name is not in
// HashNames or libcrypto cannot provide the digest.
bool StartDigest(AlgorithmName algorithm, DigestStream* stream);

// Feeds `size` bytes to the stream; any size, zero included. Yields false when
// libcrypto fails.
bool FeedDigest(DigestStream* stream, const void* data, std::size_t size);

// Finishes the stream into `out` (kMaxDigestSize bytes of room) and releases
// it. Yields the digest length, or 0 on failure.
std::size_t FinishDigest(DigestStream* stream, unsigned char* out);

// Makes `copy` an independent stream in the same state as `stream`. Yields
// false on failure.
bool CopyDigest(const DigestStream& stream, DigestStream* copy);

// Releases a stream without finishing it.
void DiscardDigest(DigestStream* stream);

// Yields the raw digest of `bytes`, or the empty text on failure.
std::string OneShotDigest(AlgorithmName algorithm, std::string_view bytes);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_ENGINE_H_
