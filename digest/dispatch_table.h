// A digest as a provider's dispatch table gives it: the functions, and the
// state the back-ends that call them keep. A state is a heap object holding
// the implementation and the provider's own context.
#ifndef OMNISUM_DIGEST_DISPATCH_TABLE_H_
#define OMNISUM_DIGEST_DISPATCH_TABLE_H_

#include <openssl/core_dispatch.h>

#include <array>
#include <cstddef>

#include "base/result.h"
#include "digest/algorithm_table.h"

namespace omnisum {

struct DispatchedDigest {
  void* provider_context = nullptr;
  OSSL_FUNC_digest_newctx_fn* new_context = nullptr;
  OSSL_FUNC_digest_init_fn* init = nullptr;
  OSSL_FUNC_digest_update_fn* update = nullptr;
  OSSL_FUNC_digest_final_fn* final = nullptr;
  OSSL_FUNC_digest_freectx_fn* free_context = nullptr;
  OSSL_FUNC_digest_dupctx_fn* duplicate = nullptr;
};

// Fills `digest` from `table`. Fails with kLibraryRefused, leaving `digest` as
// it was, when the table lacks a function the back-ends call.
[[nodiscard]] Error TakeDispatch(const OSSL_DISPATCH* table, void* provider_context,
                                 DispatchedDigest* digest);

// What each row's digest resolved to, on the row's first start.
struct Resolution {
  bool tried = false;
  Error error = kNoError;  // Why there is no digest, once tried.
  DispatchedDigest digest;
};
using Resolutions = std::array<Resolution, kAlgorithms.size()>;

// Finds the functions of `row`'s digest; fails with kLibraryRefused when there
// are none.
using Resolver = Error (*)(const AlgorithmRow& row, DispatchedDigest* digest);

// Yields a fresh state of the digest of kAlgorithms[row], resolving it with
// `resolve` on the row's first start and keeping the answer in `resolutions`.
// Fails when the digest cannot be had or the provider refuses a state.
Result<void*> StartResolved(std::size_t row, Resolver resolve, Resolutions* resolutions);

// The other members of a DigestBackend, over the states StartResolved makes.
Error FeedDispatched(void* state, const void* data, std::size_t size);
Error FinishDispatched(void* state, unsigned char* out);
Result<void*> CopyDispatched(const void* state);
void ReleaseDispatched(void* state);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_DISPATCH_TABLE_H_
