// Taking a digest's functions from a provider's dispatch table, and the
// states of the back-ends that call them.
#include "digest/dispatch_table.h"

#include <cerrno>
#include <new>

#include "digest/backend.h"
#include "digest/engine.h"

namespace omnisum {
namespace {

// The state behind the opaque pointers below. It borrows `digest`, which lies in the caller's
// Resolutions, so that table must outlive the states; it owns `context`, which ReleaseDispatched
// frees.
struct DispatchedState {
  const DispatchedDigest* digest;
  void* context;
};

// Takes over `context` in every case: a null one, from a refused start or copy, becomes
// kLibraryRefused, and one that cannot be wrapped is freed here, so callers have nothing to clean
// up.
Result<void*> Wrap(const DispatchedDigest& digest, void* context) {
  if (context == nullptr) return {nullptr, kLibraryRefused};
  auto* state = new (std::nothrow) DispatchedState{&digest, context};
  if (state == nullptr) {
    digest.free_context(context);
    return {nullptr, ENOMEM};
  }
  return {state, kNoError};
}

}  // namespace

Error TakeDispatch(const OSSL_DISPATCH* table, void* provider_context, DispatchedDigest* digest) {
  DispatchedDigest found;
  found.provider_context = provider_context;
  // The table carries no length: an entry with function id 0 ends it. Should an id occur twice,
  // the later entry wins.
  for (const OSSL_DISPATCH* entry = table; entry->function_id != 0; ++entry) {
    switch (entry->function_id) {
      case OSSL_FUNC_DIGEST_NEWCTX:
        found.new_context = OSSL_FUNC_digest_newctx(entry);
        break;
      case OSSL_FUNC_DIGEST_INIT:
        found.init = OSSL_FUNC_digest_init(entry);
        break;
      case OSSL_FUNC_DIGEST_UPDATE:
        found.update = OSSL_FUNC_digest_update(entry);
        break;
      case OSSL_FUNC_DIGEST_FINAL:
        found.final = OSSL_FUNC_digest_final(entry);
        break;
      case OSSL_FUNC_DIGEST_FREECTX:
        found.free_context = OSSL_FUNC_digest_freectx(entry);
        break;
      case OSSL_FUNC_DIGEST_DUPCTX:
        found.duplicate = OSSL_FUNC_digest_dupctx(entry);
        break;
      default:
        break;
    }
  }
  if (found.new_context == nullptr || found.init == nullptr || found.update == nullptr ||
      found.final == nullptr || found.free_context == nullptr || found.duplicate == nullptr) {
    return kLibraryRefused;
  }
  *digest = found;
  return kNoError;
}

Result<void*> StartResolved(std::size_t row, Resolver resolve, Resolutions* resolutions) {
  Resolution& resolution = (*resolutions)[row];
  if (!resolution.tried) {
    // Set whatever the outcome, so a failure is kept too: the row's next start returns the stored
    // error without calling `resolve` again.
    resolution.tried = true;
    resolution.error = resolve(kAlgorithms[row], &resolution.digest);
  }
  if (resolution.error != kNoError) return {nullptr, resolution.error};
  const DispatchedDigest& digest = resolution.digest;
  void* context = digest.new_context(digest.provider_context);
  // A context that was made but cannot be initialised is freed and nulled, so that Wrap reports
  // both failures alike.
  if (context != nullptr && digest.init(context, nullptr) != 1) {
    digest.free_context(context);
    context = nullptr;
  }
  return Wrap(digest, context);
}

Error FeedDispatched(void* opaque, const void* data, std::size_t size) {
  const auto* state = static_cast<DispatchedState*>(opaque);
  return CheckedAnswer(
      state->digest->update(state->context, static_cast<const unsigned char*>(data), size));
}

Error FinishDispatched(void* opaque, unsigned char* out) {
  const auto* state = static_cast<DispatchedState*>(opaque);
  // The provider's function needs somewhere to put the length; the value is dropped, since the
  // stream takes its size from the algorithm's row.
  std::size_t length = 0;
  return CheckedAnswer(state->digest->final(state->context, out, &length, kMaxDigestSize));
}

Result<void*> CopyDispatched(const void* opaque) {
  const auto* state = static_cast<const DispatchedState*>(opaque);
  return Wrap(*state->digest, state->digest->duplicate(state->context));
}

void ReleaseDispatched(void* opaque) {
  const auto* state = static_cast<DispatchedState*>(opaque);
  // The context goes first, since it and its free function are both reached through the state.
  state->digest->free_context(state->context);
  delete state;
}

}  // namespace omnisum
