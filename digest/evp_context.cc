/*
 * Runs EVP digests on contexts the caller owns and must free: starting and copying each make a new
 * one, and free it and yield null when libcrypto cannot set it up.
 */
#include "digest/evp_context.h"

namespace omnisum {

EVP_MD_CTX* StartEvpContext(const EVP_MD* md) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context != nullptr && EVP_DigestInit_ex(context, md, nullptr) != 1) {
    EVP_MD_CTX_free(context);
    context = nullptr;
  }
  return context;
}

bool FeedEvpContext(EVP_MD_CTX* context, const void* data, std::size_t size) {
  return EVP_DigestUpdate(context, data, size) == 1;
}

bool FinishEvpContext(EVP_MD_CTX* context, unsigned char* out) {
  // EVP accepts a null length pointer when the size is not wanted.
  return EVP_DigestFinal_ex(context, out, nullptr) == 1;
}

EVP_MD_CTX* CopyEvpContext(const EVP_MD_CTX* context) {
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (copy != nullptr && EVP_MD_CTX_copy_ex(copy, context) != 1) {
    EVP_MD_CTX_free(copy);
    copy = nullptr;
  }
  return copy;
}

}  // namespace omnisum
