// MD5, SHA-1 and SHA-2 through libcrypto's low-level functions. They run the
// same assembly as the provider does, but need none of the library's
// set-up (library context, provider, name maps), which is most of what a
// short run would otherwise cost. Deprecated since OpenSSL 3.0, not removed;
// the build compiles this file only where the library has them.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include <openssl/md5.h>
#include <openssl/sha.h>

#include <new>

#include "digest/backend.h"

namespace omnisum {
namespace {

struct LowLevelState {
  DirectRoute route;
  union {
    MD5_CTX md5;
    SHA_CTX sha1;
    SHA256_CTX sha256;
    SHA512_CTX sha512;  // SHA-384 too.
  };
};

void* Start(const AlgorithmRow& row) {
  auto* state = new (std::nothrow) LowLevelState;
  if (state == nullptr) return nullptr;
  state->route = row.direct;
  int ok = 0;
  switch (row.direct) {
    case DirectRoute::kMd5:
      ok = MD5_Init(&state->md5);
      break;
    case DirectRoute::kSha1:
      ok = SHA1_Init(&state->sha1);
      break;
    case DirectRoute::kSha256:
      ok = SHA256_Init(&state->sha256);
      break;
    case DirectRoute::kSha384:
      ok = SHA384_Init(&state->sha512);
      break;
    case DirectRoute::kSha512:
      ok = SHA512_Init(&state->sha512);
      break;
    default:
      break;
  }
  if (ok != 1) {
    delete state;
    return nullptr;
  }
  return state;
}

bool Feed(void* opaque, const void* data, std::size_t size) {
  auto* state = static_cast<LowLevelState*>(opaque);
  switch (state->route) {
    case DirectRoute::kMd5:
      return MD5_Update(&state->md5, data, size) == 1;
    case DirectRoute::kSha1:
      return SHA1_Update(&state->sha1, data, size) == 1;
    case DirectRoute::kSha256:
      return SHA256_Update(&state->sha256, data, size) == 1;
    case DirectRoute::kSha384:
      return SHA384_Update(&state->sha512, data, size) == 1;
    case DirectRoute::kSha512:
      return SHA512_Update(&state->sha512, data, size) == 1;
    default:
      break;
  }
  return false;
}

bool Finish(void* opaque, unsigned char* out) {
  auto* state = static_cast<LowLevelState*>(opaque);
  switch (state->route) {
    case DirectRoute::kMd5:
      return MD5_Final(out, &state->md5) == 1;
    case DirectRoute::kSha1:
      return SHA1_Final(out, &state->sha1) == 1;
    case DirectRoute::kSha256:
      return SHA256_Final(out, &state->sha256) == 1;
    case DirectRoute::kSha384:
      return SHA384_Final(out, &state->sha512) == 1;
    case DirectRoute::kSha512:
      return SHA512_Final(out, &state->sha512) == 1;
    default:
      break;
  }
  return false;
}

// The contexts are plain C structures: copying one copies the digest.
void* Copy(const void* opaque) {
  return new (std::nothrow) LowLevelState(*static_cast<const LowLevelState*>(opaque));
}

void Release(void* opaque) { delete static_cast<LowLevelState*>(opaque); }

}  // namespace

const DigestBackend kLowLevelBackend = {&Start, &Feed, &Finish, &Copy, &Release};

}  // namespace omnisum
