// MD5, SHA-1 and SHA-2 through libcrypto's low-level functions, which each
// row that has them names (digest/algorithm_table.cc). The contexts are plain
// C structures in a state of the back-end's own.
#include <cstddef>
#include <new>

#include "digest/backend.h"

namespace omnisum {
namespace {

struct LowLevelState {
  const LowLevelFunctions* functions;
  alignas(std::max_align_t) unsigned char context[kLowLevelContextRoom];
};

void* Start(std::size_t row) {
  const LowLevelFunctions& functions = kAlgorithms[row].low_level;
  auto* state = new (std::nothrow) LowLevelState{&functions, {}};
  if (state != nullptr && functions.init(state->context) != 1) {
    delete state;
    state = nullptr;
  }
  return state;
}

bool Feed(void* opaque, const void* data, std::size_t size) {
  auto* state = static_cast<LowLevelState*>(opaque);
  return state->functions->update(state->context, data, size) == 1;
}

bool Finish(void* opaque, unsigned char* out) {
  auto* state = static_cast<LowLevelState*>(opaque);
  return state->functions->final(out, state->context) == 1;
}

// Copying a plain C context copies the digest.
void* Copy(const void* opaque) {
  return new (std::nothrow) LowLevelState(*static_cast<const LowLevelState*>(opaque));
}

void Release(void* opaque) { delete static_cast<LowLevelState*>(opaque); }

}  // namespace

const DigestBackend kLowLevelBackend = {&Start, &Feed, &Finish, &Copy, &Release};

}  // namespace omnisum
