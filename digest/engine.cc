#include "digest/engine.h"

#include "digest/backend.h"

namespace omnisum {

const DigestBackend& DirectBackend(const AlgorithmRow& row) {
  return IsLinkedTableRoute(row.direct) ? kLinkedTableBackend : kLowLevelBackend;
}

namespace {

const DigestBackend& BackendFor(const AlgorithmRow& row) {
  const DigestBackend& direct = DirectBackend(row);
  return direct.start != nullptr ? direct : kLibraryBackend;
}

}  // namespace

std::size_t DigestSize(AlgorithmName algorithm) {
  const AlgorithmRow* row = FindAlgorithm(algorithm);
  return row == nullptr ? 0 : row->size;
}

bool StartDigest(AlgorithmName algorithm, DigestStream* stream) {
  const AlgorithmRow* row = FindAlgorithm(algorithm);
  if (row == nullptr) return false;
  const DigestBackend& backend = BackendFor(*row);
  void* state = backend.start(*row);
  if (state == nullptr) return false;
  stream->row = row;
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
  return done ? stream->row->size : 0;
}

bool CopyDigest(const DigestStream& stream, DigestStream* copy) {
  void* state = stream.backend->copy(stream.state.get());
  if (state == nullptr) return false;
  copy->row = stream.row;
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
