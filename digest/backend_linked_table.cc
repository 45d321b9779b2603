// SHA-3 straight from the default provider's dispatch tables, where libcrypto
// is linked statically and its archive has them. There are no low-level SHA-3
// functions, and going through a loaded provider costs most of a short run:
// library context, property parser, provider activation. The tables are the
// provider's own, so the digest is the same code and the same assembly; what
// is skipped is only the look-up. The default provider's SHA-3 functions use
// no provider context and need no library set-up. The tables' names are the
// archive's, not public interface; what is called through them is the
// documented provider interface (provider-digest(7)). The build compiles
// this file only after a test program linked the four names, and the other
// back-end where it could not.
#include <openssl/core_dispatch.h>

#include "digest/backend.h"
#include "digest/dispatch_table.h"

extern "C" {
extern const OSSL_DISPATCH ossl_sha3_224_functions[];
extern const OSSL_DISPATCH ossl_sha3_256_functions[];
extern const OSSL_DISPATCH ossl_sha3_384_functions[];
extern const OSSL_DISPATCH ossl_sha3_512_functions[];
}

namespace omnisum {
namespace {

const OSSL_DISPATCH* TableFor(DirectRoute route) {
  switch (route) {
    case DirectRoute::kSha3_224:
      return ossl_sha3_224_functions;
    case DirectRoute::kSha3_256:
      return ossl_sha3_256_functions;
    case DirectRoute::kSha3_384:
      return ossl_sha3_384_functions;
    case DirectRoute::kSha3_512:
      return ossl_sha3_512_functions;
    default:
      return nullptr;
  }
}

Resolutions resolutions;

bool FromLinkedTable(const AlgorithmRow& row, DispatchedDigest* digest) {
  const OSSL_DISPATCH* table = TableFor(row.direct);
  return table != nullptr && TakeDispatch(table, nullptr, digest);
}

void* Start(const AlgorithmRow& row) { return StartResolved(row, &FromLinkedTable, &resolutions); }

}  // namespace

const DigestBackend kLinkedTableBackend = {&Start, &FeedDispatched, &FinishDispatched,
                                           &CopyDispatched, &ReleaseDispatched};

}  // namespace omnisum
