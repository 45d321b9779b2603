// TrimmedDigest: a digest of a stream with white space trimmed at both ends,
// in constant memory however long the white runs.
#include "digest/trimmed_digest.h"

#include <cstring>

#include "base/hex.h"
#include "base/utf8.h"
#include "digest/trim.h"

namespace omnisum {
namespace {

// Past this many bytes of held white space, the digest state before the run
// is copied instead, and the run is fed as it comes.
constexpr std::size_t kRunLimit = 4096;

// Keeps the first failure: the one that spoilt the digest.
void KeepFirstError(TrimmedDigest* digest, Error error) {
  if (digest->error == kNoError) digest->error = error;
}

void Feed(TrimmedDigest* digest, const void* bytes, std::size_t size) {
  KeepFirstError(digest, FeedDigest(&digest->text, bytes, size));
}

// The held run turned out to be inside the text.
void ReleaseRun(TrimmedDigest* digest) {
  if (digest->before_run) {
    digest->before_run.reset();
  } else if (!digest->run.empty()) {
    Feed(digest, digest->run.data(), digest->run.size());
    digest->run.clear();
  }
}

void HoldRun(TrimmedDigest* digest, const unsigned char* bytes, std::size_t size) {
  if (size == 0) return;
  if (!digest->before_run && digest->run.size() + size <= kRunLimit) {
    digest->run.append(reinterpret_cast<const char*>(bytes), size);
    return;
  }
  if (!digest->before_run) {
    DigestStream copy;
    if (const Error error = CopyDigest(digest->text, &copy); error != kNoError) {
      KeepFirstError(digest, error);
      return;
    }
    digest->before_run = std::move(copy);
    Feed(digest, digest->run.data(), digest->run.size());
    digest->run.clear();
    digest->run.shrink_to_fit();
  }
  Feed(digest, bytes, size);
}

// `bytes` ends at a character boundary, or at the end of the stream.
void AbsorbWhole(TrimmedDigest* digest, const unsigned char* bytes, std::size_t size) {
  if (!digest->started) {
    const std::size_t lead = LeadingWhiteSpace(bytes, size);
    bytes += lead;
    size -= lead;
    if (size == 0) return;
    digest->started = true;
  }
  const std::size_t body = size - TrailingWhiteSpace(bytes, size);
  if (body > 0) {
    ReleaseRun(digest);
    Feed(digest, bytes, body);
  }
  HoldRun(digest, bytes + body, size - body);
}

}  // namespace

Error StartTrimmedDigest(AlgorithmName algorithm, TrimmedDigest* digest) {
  *digest = TrimmedDigest{};
  return StartDigest(algorithm, &digest->text);
}

void AbsorbTrimmed(TrimmedDigest* digest, const unsigned char* bytes, std::size_t size) {
  // The pending bytes are one unfinished character: complete it byte by byte
  // until it is whole or shown not to be one. What is left unfinished then
  // begins at a byte of this piece, which takes it back, so that a piece of
  // lead bytes alone is still absorbed in one call, not a byte at a time.
  while (digest->pending_size > 0 && digest->pending_size < sizeof digest->pending && size > 0) {
    digest->pending[digest->pending_size++] = *bytes++;
    --size;
    const std::size_t tail = UnfinishedCharacter(digest->pending, digest->pending_size);
    if (tail == digest->pending_size) continue;
    AbsorbWhole(digest, digest->pending, digest->pending_size - tail);
    bytes -= tail;
    size += tail;
    digest->pending_size = 0;
  }
  if (size == 0) return;
  const std::size_t tail = UnfinishedCharacter(bytes, size);
  AbsorbWhole(digest, bytes, size - tail);
  std::memcpy(digest->pending, bytes + size - tail, tail);
  digest->pending_size = tail;
}

Result<std::string> FinishTrimmed(TrimmedDigest* digest) {
  if (digest->pending_size > 0) {
    AbsorbWhole(digest, digest->pending, digest->pending_size);
    digest->pending_size = 0;
  }
  DigestStream* result = digest->before_run ? &*digest->before_run : &digest->text;
  unsigned char out[kMaxDigestSize];
  const Error error = FinishDigest(result, out);
  const std::size_t size = result->size;
  digest->text.state.reset();
  digest->before_run.reset();
  KeepFirstError(digest, error);
  if (digest->error != kNoError) return {{}, digest->error};
  return {RenderHex(out, size), kNoError};
}

}  // namespace omnisum
