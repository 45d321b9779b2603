// The rows of kAlgorithms. Which routes a row has is the build's finding
// about the library: OMNISUM_HAVE_LOW_LEVEL where it has the low-level
// functions, OMNISUM_HAVE_LINKED_TABLES where the static link reaches the
// default provider's SHA-3 tables, OMNISUM_CLASSIC_EVP where the classic
// getters are the library back-end.
#include "digest/algorithm_table.h"

// The low-level functions are deprecated since OpenSSL 3.0, not removed.
#define OPENSSL_SUPPRESS_DEPRECATED 1

#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/objects.h>
#include <openssl/sha.h>

#include <cstddef>

#include "digest/engine.h"

#if OMNISUM_HAVE_LINKED_TABLES
#include <openssl/core_dispatch.h>

// Global symbols of OpenSSL 3's static archive, not exported by the shared
// library; what is called through them is the documented provider interface
// (provider-digest(7)).
extern "C" {
extern const OSSL_DISPATCH ossl_sha3_224_functions[];
extern const OSSL_DISPATCH ossl_sha3_256_functions[];
extern const OSSL_DISPATCH ossl_sha3_384_functions[];
extern const OSSL_DISPATCH ossl_sha3_512_functions[];
}
#define OMNISUM_LINKED_TABLE(table) static_cast<const void*>(table)
#else
#define OMNISUM_LINKED_TABLE(table) nullptr
#endif

#if OMNISUM_HAVE_LOW_LEVEL
#define OMNISUM_LOW_LEVEL(Context, init, update, final) \
  UntypedLowLevel<Context, &(init), &(update), &(final)>()
#else
#define OMNISUM_LOW_LEVEL(Context, init, update, final) kNoLowLevel
#endif

// Libraries without SHA-3 (LibreSSL before 3.8) have no getters for it.
#if OMNISUM_CLASSIC_EVP && defined(NID_sha3_256)
#define OMNISUM_CLASSIC_SHA3(getter) OMNISUM_CLASSIC(getter)
#else
#define OMNISUM_CLASSIC_SHA3(getter) nullptr
#endif
#if OMNISUM_CLASSIC_EVP
#define OMNISUM_CLASSIC(getter) []() -> const void* { return getter(); }
#else
#define OMNISUM_CLASSIC(getter) nullptr
#endif

namespace omnisum {
namespace {

template <typename Context, int (*kInit)(Context*),
          int (*kUpdate)(Context*, const void*, std::size_t),
          int (*kFinal)(unsigned char*, Context*)>
constexpr LowLevelFunctions UntypedLowLevel() {
  static_assert(sizeof(Context) <= kLowLevelContextRoom);
  static_assert(alignof(Context) <= alignof(std::max_align_t));
  return {
      [](void* context) { return kInit(static_cast<Context*>(context)); },
      [](void* context, const void* data, std::size_t size) {
        return kUpdate(static_cast<Context*>(context), data, size);
      },
      [](unsigned char* out, void* context) { return kFinal(out, static_cast<Context*>(context)); },
  };
}

constexpr LowLevelFunctions kNoLowLevel;

}  // namespace

constexpr std::array<AlgorithmRow, 9> kAlgorithms = {{
    {"md5sum", 16, "MD5", OMNISUM_CLASSIC(EVP_md5),
     OMNISUM_LOW_LEVEL(MD5_CTX, MD5_Init, MD5_Update, MD5_Final), nullptr},
    {"sha1sum", 20, "SHA1", OMNISUM_CLASSIC(EVP_sha1),
     OMNISUM_LOW_LEVEL(SHA_CTX, SHA1_Init, SHA1_Update, SHA1_Final), nullptr},
    {"sha256sum", 32, "SHA2-256", OMNISUM_CLASSIC(EVP_sha256),
     OMNISUM_LOW_LEVEL(SHA256_CTX, SHA256_Init, SHA256_Update, SHA256_Final), nullptr},
    {"sha384sum", 48, "SHA2-384", OMNISUM_CLASSIC(EVP_sha384),
     OMNISUM_LOW_LEVEL(SHA512_CTX, SHA384_Init, SHA384_Update, SHA384_Final), nullptr},
    {"sha512sum", 64, "SHA2-512", OMNISUM_CLASSIC(EVP_sha512),
     OMNISUM_LOW_LEVEL(SHA512_CTX, SHA512_Init, SHA512_Update, SHA512_Final), nullptr},
    {"sha3sum224", 28, "SHA3-224", OMNISUM_CLASSIC_SHA3(EVP_sha3_224), kNoLowLevel,
     OMNISUM_LINKED_TABLE(ossl_sha3_224_functions)},
    {"sha3sum256", 32, "SHA3-256", OMNISUM_CLASSIC_SHA3(EVP_sha3_256), kNoLowLevel,
     OMNISUM_LINKED_TABLE(ossl_sha3_256_functions)},
    {"sha3sum384", 48, "SHA3-384", OMNISUM_CLASSIC_SHA3(EVP_sha3_384), kNoLowLevel,
     OMNISUM_LINKED_TABLE(ossl_sha3_384_functions)},
    {"sha3sum512", 64, "SHA3-512", OMNISUM_CLASSIC_SHA3(EVP_sha3_512), kNoLowLevel,
     OMNISUM_LINKED_TABLE(ossl_sha3_512_functions)},
}};

namespace {

constexpr bool RowsFollowHashNames() {
  if (kAlgorithms.size() != HashNames.size()) return false;
  for (std::size_t i = 0; i < kAlgorithms.size(); ++i) {
    if (kAlgorithms[i].name != HashNames[i] || kAlgorithms[i].size > kMaxDigestSize) return false;
  }
  return true;
}

static_assert(RowsFollowHashNames(), "one row per entry of HashNames, in its order");

}  // namespace
}  // namespace omnisum
