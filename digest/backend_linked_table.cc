// SHA-3 straight from the default provider's dispatch tables, where libcrypto
// is linked statically and its archive has them: the row holds its table
// (digest/algorithm_table.cc). There are no low-level SHA-3 functions, and
// going through a loaded provider costs most of a short run: library context,
// property parser, provider activation. The tables are the provider's own, so
// the digest is the same code and the same assembly; what is skipped is only
// the look-up. The default provider's SHA-3 functions use no provider context
// and need no library set-up.
#include <openssl/core_dispatch.h>

#include "digest/backend.h"
#include "digest/dispatch_table.h"

namespace omnisum {
namespace {

Resolutions resolutions;

Error FromLinkedTable(const AlgorithmRow& row, DispatchedDigest* digest) {
  if (row.linked_table == nullptr) return kLibraryRefused;
  return TakeDispatch(static_cast<const OSSL_DISPATCH*>(row.linked_table), nullptr, digest);
}

Result<void*> Start(std::size_t row) { return StartResolved(row, &FromLinkedTable, &resolutions); }

}  // namespace

const DigestBackend kLinkedTableBackend = {&Start, &FeedDispatched, &FinishDispatched,
                                           &CopyDispatched, &ReleaseDispatched};

}  // namespace omnisum
