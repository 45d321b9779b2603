// The library back-end for OpenSSL 1.1.1 and LibreSSL (and, when asked for,
// OpenSSL 3): EVP contexts around the EVP_sha256()-style getters.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "digest/backend.h"

namespace omnisum {
namespace {

bool PrepareLibrary() {
  // The program reads no configuration, libcrypto's included: without this,
  // OpenSSL 3 would read openssl.cnf on the first digest, and a
  // configuration there could refuse it.
  static const bool ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  return ready;
}

void* Start(std::size_t row) {
  const auto getter = kAlgorithms[row].classic;
  if (getter == nullptr || !PrepareLibrary()) return nullptr;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context != nullptr &&
      EVP_DigestInit_ex(context, static_cast<const EVP_MD*>(getter()), nullptr) != 1) {
    EVP_MD_CTX_free(context);
    context = nullptr;
  }
  return context;
}

bool Feed(void* state, const void* data, std::size_t size) {
  return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state), data, size) == 1;
}

bool Finish(void* state, unsigned char* out) {
  return EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state), out, nullptr) == 1;
}

void* Copy(const void* state) {
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (copy != nullptr && EVP_MD_CTX_copy_ex(copy, static_cast<const EVP_MD_CTX*>(state)) != 1) {
    EVP_MD_CTX_free(copy);
    copy = nullptr;
  }
  return copy;
}

void Release(void* state) { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state)); }

}  // namespace

const DigestBackend kLibraryBackend = {&Start, &Feed, &Finish, &Copy, &Release};

}  // namespace omnisum
