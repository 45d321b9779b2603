// The library back-end for OpenSSL 1.1.1 and LibreSSL (and, when asked for,
// OpenSSL 3): EVP contexts around the EVP_sha256()-style getters.
#include <openssl/crypto.h>

#include "digest/backend.h"
#include "digest/evp_context.h"

namespace omnisum {
namespace {

bool PrepareLibrary() {
  // The program reads no configuration, libcrypto's included: without this,
  // OpenSSL 3 would read openssl.cnf on the first digest, and a
  // configuration there could refuse it.
  static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  return ready;
}

void* Start(const AlgorithmRow& row) {
  if (row.classic == nullptr || !PrepareLibrary()) return nullptr;
  return StartEvpContext(row.classic());
}

bool Feed(void* state, const void* data, std::size_t size) {
  return FeedEvpContext(static_cast<EVP_MD_CTX*>(state), data, size);
}

bool Finish(void* state, unsigned char* out) {
  return FinishEvpContext(static_cast<EVP_MD_CTX*>(state), out);
}

void* Copy(const void* state) { return CopyEvpContext(static_cast<const EVP_MD_CTX*>(state)); }

void Release(void* state) { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state)); }

}  // namespace

const DigestBackend kLibraryBackend = {&Start, &Feed, &Finish, &Copy, &Release};

}  // namespace omnisum
