// EVP digest contexts, for the back-ends that go through libcrypto's general
// interface.
#ifndef OMNISUM_DIGEST_EVP_CONTEXT_H_
#define OMNISUM_DIGEST_EVP_CONTEXT_H_

#include <openssl/evp.h>

#include <cstddef>

namespace omnisum {

// Yields a context started on `md`, or null on failure.
EVP_MD_CTX* StartEvpContext(const EVP_MD* md);

// Yields false when libcrypto fails.
bool FeedEvpContext(EVP_MD_CTX* context, const void* data, std::size_t size);
bool FinishEvpContext(EVP_MD_CTX* context, unsigned char* out);

// Yields an independent copy of `context`, or null on failure.
EVP_MD_CTX* CopyEvpContext(const EVP_MD_CTX* context);

}  // namespace omnisum

#endif  // OMNISUM_DIGEST_EVP_CONTEXT_H_
