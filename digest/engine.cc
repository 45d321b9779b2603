// The engine's operations over the rows: each row goes to the first back-end
// whose route the row has, the library back-end last.
#include "digest/engine.h"

#include "digest/algorithm_table.h"
#include "digest/backend.h"

namespace omnisum {

// The order of the tests decides: a row with both a low-level init and a linked table goes to the
// low-level back-end, a row with neither to the library's.
const DigestBackend& BackendFor(const AlgorithmRow& row) {
  if (row.low_level.init != nullptr) return kLowLevelBackend;
  if (row.linked_table != nullptr) return kLinkedTableBackend;
  return kLibraryBackend;
}

Result<std::size_t> DigestSize(AlgorithmName algorithm) {
  const int index = FindAlgorithm(algorithm);
  if (index < 0) return {0, kNotInHashNames};
  return {kAlgorithms[static_cast<std::size_t>(index)].size, kNoError};
}

Error StartDigest(AlgorithmName algorithm, DigestStream* stream) {
  const int index = FindAlgorithm(algorithm);
  if (index < 0) return kNotInHashNames;
  const auto row = static_cast<std::size_t>(index);
  const DigestBackend& backend = BackendFor(kAlgorithms[row]);
  const Result<void*> state = backend.start(row);
  if (state.error != kNoError) return state.error;
  stream->size = kAlgorithms[row].size;
  stream->backend = &backend;
  // The state travels with the release function of the back-end that made it. A state the stream
  // still held is released by this assignment.
  stream->state = {state.value, backend.release};
  return kNoError;
}

Error FeedDigest(DigestStream* stream, const void* data, std::size_t size) {
  // Zero bytes never reach the back-end, so `data` may be null then, as an empty string_view's can
  // be.
  return size == 0 ? kNoError : stream->backend->feed(stream->state.get(), data, size);
}

Error FinishDigest(DigestStream* stream, unsigned char* out) {
  const Error error = stream->backend->finish(stream->state.get(), out);
  // Released on failure too. `size` stays set, and OneShotDigest reads it afterwards; the stream
  // must be started again before it takes more data.
  stream->state.reset();
  return error;
}

Error CopyDigest(const DigestStream& stream, DigestStream* copy) {
  const Result<void*> state = stream.backend->copy(stream.state.get());
  if (state.error != kNoError) return state.error;
  copy->size = stream.size;
  copy->backend = stream.backend;
  copy->state = {state.value, stream.backend->release};
  return kNoError;
}

Result<std::string> OneShotDigest(AlgorithmName algorithm, std::string_view bytes) {
  DigestStream stream;
  // Each step runs only if those before it succeeded; after a failure the stream's destructor
  // releases whatever state is left.
  Error error = StartDigest(algorithm, &stream);
  if (error == kNoError) error = FeedDigest(&stream, bytes.data(), bytes.size());
  unsigned char out[kMaxDigestSize];
  if (error == kNoError) error = FinishDigest(&stream, out);
  if (error != kNoError) return {{}, error};
  return {std::string(reinterpret_cast<const char*>(out), stream.size), kNoError};
}

}  // namespace omnisum
