// The engine's operations over the rows: each row goes to the first back-end
// whose route the row has, the library back-end last.
#include "digest/engine.h"

#include "digest/algorithm_table.h"
#include "digest/backend.h"

namespace omnisum {

const DigestBackend& BackendFor(const AlgorithmRow& row) {
  if (row.low_level.init != nullptr) return kLowLevelBackend;
  if (row.linked_table != nullptr) return kLinkedTableBackend;
  return kLibraryBackend;
}

std::size_t DigestSize(AlgorithmName algorithm) {
  const int index = FindAlgorithm(algorithm);
  return index < 0 ? 0 : kAlgorithms[static_cast<std::size_t>(index)].size;
}

bool StartDigest(AlgorithmName algorithm, DigestStream* stream) {
  const int index = FindAlgorithm(algorithm);
  if (index < 0) return false;
  const auto row = static_cast<std::size_t>(index);
  const DigestBackend& backend = BackendFor(kAlgorithms[row]);
  void* state = backend.start(row);
  if (state == nullptr) return false;
  stream->size = kAlgorithms[row].size;
  stream->backend = &backend;
  stream->state = {state, backend.release};
  return true;
}

bool FeedDigest(DigestStream* stream, const void* data, std::size_t size) {
  return size == 0 || stream->backend->feed(stream->state.get(), data, size);
}

std::size_t FinishDigest(DigestStream* stream, unsigned char* out) {
  const bool done = stream->backend->finish(stream->state.get(), out);
  stream->state.reset();
  return done ? stream->size : 0;
}

bool CopyDigest(const DigestStream& stream, DigestStream* copy) {
  void* state = stream.backend->copy(stream.state.get());
  if (state == nullptr) return false;
  copy->size = stream.size;
  copy->backend = stream.backend;
  copy->state = {state, stream.backend->release};
  return true;
}

std::optional<std::string> OneShotDigest(AlgorithmName algorithm, std::string_view bytes) {
  DigestStream stream;
  if (!StartDigest(algorithm, &stream) || !FeedDigest(&stream, bytes.data(), bytes.size())) {
    return std::nullopt;
  }
  unsigned char out[kMaxDigestSize];
  const std::size_t length = FinishDigest(&stream, out);
  if (length == 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace omnisum
