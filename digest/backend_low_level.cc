// MD5, SHA-1 and SHA-2 through libcrypto's low-level functions, which each
// row that has them names (digest/algorithm_table.cc). The contexts are plain
// C structures in a state of the back-end's own.
#include <cerrno>
#include <cstddef>
#include <new>

#include "digest/backend.h"

namespace omnisum {
namespace {

struct LowLevelState {
  const LowLevelFunctions* functions;
  alignas(std::max_align_t) unsigned char context[kLowLevelContextRoom];
};

Result<void*> Start(std::size_t row) {
  const LowLevelFunctions& functions = kAlgorithms[row].low_level;
  auto* state = new (std::nothrow) LowLevelState{&functions, {}};
  if (state == nullptr) return {nullptr, ENOMEM};
  if (const Error error = CheckedAnswer(functions.init(state->context)); error != kNoError) {
    delete state;
    return {nullptr, error};
  }
  return {state, kNoError};
}

Error Feed(void* opaque, const void* data, std::size_t size) {
  auto* state = static_cast<LowLevelState*>(opaque);
  return CheckedAnswer(state->functions->update(state->context, data, size));
}

Error Finish(void* opaque, unsigned char* out) {
  auto* state = static_cast<LowLevelState*>(opaque);
  return CheckedAnswer(state->functions->final(out, state->context));
}

// Copying a plain C context copies the digest.
Result<void*> Copy(const void* opaque) {
  void* copy = new (std::nothrow) LowLevelState(*static_cast<const LowLevelState*>(opaque));
  return {copy, copy == nullptr ? ENOMEM : kNoError};
}

void Release(void* opaque) { delete static_cast<LowLevelState*>(opaque); }

}  // namespace

const DigestBackend kLowLevelBackend = {&Start, &Feed, &Finish, &Copy, &Release};

}  // namespace omnisum
