// The library back-end for OpenSSL 3. The usual EVP_MD_fetch path fills the
// library's name map with every cipher and digest name on first use, which
// costs several times what the rest of a short run does. Instead the default
// provider is loaded once and the chosen digest's functions are taken
// straight from the table it answers a query with: the same implementation,
// and the same assembly, without the name map. The default provider of every
// OpenSSL 3 release has all nine digests; one it lacked could not be started.
#include <openssl/crypto.h>
#include <openssl/provider.h>

#include <string_view>

#include "digest/backend.h"
#include "digest/dispatch_table.h"

namespace omnisum {
namespace {

Resolutions resolutions;

OSSL_PROVIDER* DefaultProvider() {
  // The program reads no configuration, libcrypto's included, and leaves
  // nothing for an exit handler to do: the process ends right after.
  static OSSL_PROVIDER* const provider =
      OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr) == 1
          ? OSSL_PROVIDER_load(nullptr, "default")
          : nullptr;
  return provider;
}

// True when `names`, a provider's "A:B:C" list, holds `name`.
bool NamesHold(const char* names, std::string_view name) {
  std::string_view rest(names);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    if (rest.substr(0, colon) == name) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

Error FromProvider(const AlgorithmRow& row, DispatchedDigest* digest) {
  OSSL_PROVIDER* provider = DefaultProvider();
  if (provider == nullptr) return kLibraryRefused;
  int no_cache = 0;
  const OSSL_ALGORITHM* algorithm =
      OSSL_PROVIDER_query_operation(provider, OSSL_OP_DIGEST, &no_cache);
  for (; algorithm != nullptr && algorithm->algorithm_names != nullptr; ++algorithm) {
    if (NamesHold(algorithm->algorithm_names, row.provider_name)) {
      return TakeDispatch(algorithm->implementation, OSSL_PROVIDER_get0_provider_ctx(provider),
                          digest);
    }
  }
  return kLibraryRefused;
}

Result<void*> Start(std::size_t row) { return StartResolved(row, &FromProvider, &resolutions); }

}  // namespace

const DigestBackend kLibraryBackend = {&Start, &FeedDispatched, &FinishDispatched, &CopyDispatched,
                                       &ReleaseDispatched};

}  // namespace omnisum
