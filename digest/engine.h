// The one layer between the program and libcrypto: streaming and one-shot
// digests of the algorithms of HashNames. Each algorithm's row in
// digest/algorithm_table.cc says which back-end computes it; nothing here
// names a libcrypto type.
#ifndef OMNISUM_DIGEST_ENGINE_H_
#define OMNISUM_DIGEST_ENGINE_H_

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "digest/digest.h"

namespace omnisum {

struct DigestBackend;

// The causes of the engine's failures that no system call reports; libcrypto
// sets no errno. Allocations that fail are ENOMEM.
inline constexpr Error kNotInHashNames = EINVAL;
inline constexpr Error kLibraryRefused = ENOTSUP;  // No such digest, or a call failed.

// The longest digest of HashNames, in bytes.
inline constexpr std::size_t kMaxDigestSize = 64;

// A digest in progress. It owns its back-end state and releases it when it
// goes out of scope, however it is left.
struct DigestStream {
  std::size_t size = 0;  // Digest length in bytes.
  const DigestBackend* backend = nullptr;
  std::unique_ptr<void, void (*)(void*)> state{nullptr, nullptr};
};

// Yields the digest length in bytes of `algorithm`; kNotInHashNames for a
// name outside HashNames.
Result<std::size_t> DigestSize(AlgorithmName algorithm);

// Starts a fresh digest of `algorithm`. Fails with kNotInHashNames, or with
// kLibraryRefused when libcrypto cannot provide the digest.
[[nodiscard]] Error StartDigest(AlgorithmName algorithm, DigestStream* stream);

// Feeds `size` bytes to the stream; any size, zero included. Fails with
// kLibraryRefused.
[[nodiscard]] Error FeedDigest(DigestStream* stream, const void* data, std::size_t size);

// Finishes the stream, writing its `size` bytes of digest to `out`
// (kMaxDigestSize bytes of room), and releases its state. Fails with
// kLibraryRefused.
[[nodiscard]] Error FinishDigest(DigestStream* stream, unsigned char* out);

// Makes `copy` an independent stream in the same state as `stream`. Fails
// with ENOMEM or kLibraryRefused.
[[nodiscard]] Error CopyDigest(const DigestStream& stream, DigestStream* copy);

// Yields the raw digest of `bytes`; fails as StartDigest and FeedDigest do.
Result<std::string> OneShotDigest(AlgorithmName algorithm, std::string_view bytes);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_ENGINE_H_
