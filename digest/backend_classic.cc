// The library back-end for OpenSSL 1.1.1 and LibreSSL (and, when asked for,
// OpenSSL 3): EVP contexts around the EVP_sha256()-style getters.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>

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

// Yields `context`, or frees it and fails when `answer` is a failure.
Result<void*> Kept(EVP_MD_CTX* context, int answer) {
  if (const Error error = CheckedAnswer(answer); error != kNoError) {
    EVP_MD_CTX_free(context);
    return {nullptr, error};
  }
  return {context, kNoError};
}

Result<void*> Start(std::size_t row) {
  const auto getter = kAlgorithms[row].classic;
  if (getter == nullptr || !PrepareLibrary()) return {nullptr, kLibraryRefused};
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context == nullptr) return {nullptr, ENOMEM};
  return Kept(context, EVP_DigestInit_ex(context, static_cast<const EVP_MD*>(getter()), nullptr));
}

Error Feed(void* state, const void* data, std::size_t size) {
  return CheckedAnswer(EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state), data, size));
}

Error Finish(void* state, unsigned char* out) {
  return CheckedAnswer(EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state), out, nullptr));
}

Result<void*> Copy(const void* state) {
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (copy == nullptr) return {nullptr, ENOMEM};
  return Kept(copy, EVP_MD_CTX_copy_ex(copy, static_cast<const EVP_MD_CTX*>(state)));
}

void Release(void* state) { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state)); }

}  // namespace

const DigestBackend kLibraryBackend = {&Start, &Feed, &Finish, &Copy, &Release};

}  // namespace omnisum
