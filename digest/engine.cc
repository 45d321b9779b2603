// Digests come from libcrypto. With OpenSSL 3 the usual EVP_MD_fetch path
// fills the library's name map with every cipher and digest name on first use,
// which costs several times what the rest of a short run does. Instead the
// default provider is loaded once and the chosen digest's functions are taken
// straight from its dispatch table: the same implementation (and the same
// hardware-accelerated assembly) without the name map. EVP_MD_fetch stays as
// the fallback should the provider not list a digest; OpenSSL 1.1.1 and
// LibreSSL use the classic EVP_sha256()-style getters.
#include "digest/engine.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/opensslv.h>

#include <array>
#include <cstring>

#if OPENSSL_VERSION_NUMBER >= 0x30000000L && !defined(LIBRESSL_VERSION_NUMBER) && \
    !defined(OMNISUM_CLASSIC_EVP)
#define OMNISUM_PROVIDER_DISPATCH 1
#include <openssl/core_dispatch.h>
#include <openssl/provider.h>
#endif

namespace omnisum {
namespace {

constexpr std::array<std::size_t, HashNames.size()> kSizes = {16, 20, 32, 48, 64, 28, 32, 48, 64};

// The EVP interface: for a digest the provider does not list, and for
// libraries without providers.
void* EvpNew(const EVP_MD* md) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (context != nullptr && EVP_DigestInit_ex(context, md, nullptr) != 1) {
    EVP_MD_CTX_free(context);
    context = nullptr;
  }
  return context;
}

bool EvpUpdate(void* state, const void* data, std::size_t size) {
  return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state), data, size) == 1;
}

std::size_t EvpFinal(void* state, unsigned char* out) {
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state), out, &length) != 1) return 0;
  return length;
}

void* EvpCopy(void* state) {
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (copy != nullptr && EVP_MD_CTX_copy_ex(copy, static_cast<EVP_MD_CTX*>(state)) != 1) {
    EVP_MD_CTX_free(copy);
    copy = nullptr;
  }
  return copy;
}

void EvpFree(void* state) { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state)); }

#if defined(OMNISUM_PROVIDER_DISPATCH)

// The provider's canonical name of each entry of HashNames.
constexpr std::array<std::string_view, HashNames.size()> kProviderNames = {
    "MD5",      "SHA1",     "SHA2-256", "SHA2-384", "SHA2-512",
    "SHA3-224", "SHA3-256", "SHA3-384", "SHA3-512",
};

// One digest's functions: either the provider's own, or EVP's around a
// fetched EVP_MD when the provider lacked it.
struct Implementation {
  bool resolved = false;
  void* provider_context = nullptr;
  OSSL_FUNC_digest_newctx_fn* new_context = nullptr;
  OSSL_FUNC_digest_init_fn* init = nullptr;
  OSSL_FUNC_digest_update_fn* update = nullptr;
  OSSL_FUNC_digest_final_fn* final = nullptr;
  OSSL_FUNC_digest_freectx_fn* free_context = nullptr;
  OSSL_FUNC_digest_dupctx_fn* duplicate = nullptr;
  EVP_MD* fetched = nullptr;
};

std::array<Implementation, HashNames.size()> implementations;
OSSL_PROVIDER* default_provider = nullptr;
bool library_ready = false;

bool PrepareLibrary() {
  if (!library_ready) {
    // The program reads no configuration, libcrypto's included.
    library_ready = OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
  }
  return library_ready;
}

// True when `names`, a provider's "A:B:C" list, holds `name`.
bool NamesHold(const char* names, std::string_view name) {
  std::string_view rest(names);
  while (!rest.empty()) {
    std::size_t colon = rest.find(':');
    if (rest.substr(0, colon) == name) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return false;
}

void TakeDispatch(const OSSL_DISPATCH* entry, Implementation* impl) {
  for (; entry->function_id != 0; ++entry) {
    switch (entry->function_id) {
      case OSSL_FUNC_DIGEST_NEWCTX:
        impl->new_context = OSSL_FUNC_digest_newctx(entry);
        break;
      case OSSL_FUNC_DIGEST_INIT:
        impl->init = OSSL_FUNC_digest_init(entry);
        break;
      case OSSL_FUNC_DIGEST_UPDATE:
        impl->update = OSSL_FUNC_digest_update(entry);
        break;
      case OSSL_FUNC_DIGEST_FINAL:
        impl->final = OSSL_FUNC_digest_final(entry);
        break;
      case OSSL_FUNC_DIGEST_FREECTX:
        impl->free_context = OSSL_FUNC_digest_freectx(entry);
        break;
      case OSSL_FUNC_DIGEST_DUPCTX:
        impl->duplicate = OSSL_FUNC_digest_dupctx(entry);
        break;
      default:
        break;
    }
  }
}

bool FromProvider(std::string_view name, Implementation* impl) {
  if (default_provider == nullptr) default_provider = OSSL_PROVIDER_load(nullptr, "default");
  if (default_provider == nullptr) return false;
  int no_cache = 0;
  const OSSL_ALGORITHM* algorithm =
      OSSL_PROVIDER_query_operation(default_provider, OSSL_OP_DIGEST, &no_cache);
  for (; algorithm != nullptr && algorithm->algorithm_names != nullptr; ++algorithm) {
    if (!NamesHold(algorithm->algorithm_names, name)) continue;
    Implementation found;
    TakeDispatch(algorithm->implementation, &found);
    if (found.new_context == nullptr || found.init == nullptr || found.update == nullptr ||
        found.final == nullptr || found.free_context == nullptr || found.duplicate == nullptr) {
      return false;
    }
    found.provider_context = OSSL_PROVIDER_get0_provider_ctx(default_provider);
    *impl = found;
    return true;
  }
  return false;
}

const Implementation* Resolve(int index) {
  Implementation& impl = implementations[static_cast<std::size_t>(index)];
  if (impl.resolved) return &impl;
  if (!PrepareLibrary()) return nullptr;
  const std::string_view name = kProviderNames[static_cast<std::size_t>(index)];
  if (!FromProvider(name, &impl)) {
    impl.fetched = EVP_MD_fetch(nullptr, std::string(name).c_str(), nullptr);
    if (impl.fetched == nullptr) return nullptr;
  }
  impl.resolved = true;
  return &impl;
}

void* NewState(const Implementation& impl) {
  if (impl.fetched != nullptr) return EvpNew(impl.fetched);
  void* context = impl.new_context(impl.provider_context);
  if (context != nullptr && impl.init(context, nullptr) != 1) {
    impl.free_context(context);
    context = nullptr;
  }
  return context;
}

bool Update(const Implementation& impl, void* state, const void* data, std::size_t size) {
  if (impl.fetched != nullptr) return EvpUpdate(state, data, size);
  return impl.update(state, static_cast<const unsigned char*>(data), size) == 1;
}

std::size_t Final(const Implementation& impl, void* state, unsigned char* out) {
  if (impl.fetched != nullptr) return EvpFinal(state, out);
  std::size_t length = 0;
  if (impl.final(state, out, &length, kMaxDigestSize) != 1) return 0;
  return length;
}

void* Duplicate(const Implementation& impl, void* state) {
  if (impl.fetched != nullptr) return EvpCopy(state);
  return impl.duplicate(state);
}

void Free(const Implementation& impl, void* state) {
  if (impl.fetched != nullptr) {
    EvpFree(state);
  } else {
    impl.free_context(state);
  }
}

#else                      // OpenSSL 1.1.1 and LibreSSL.

struct Implementation {
  const EVP_MD* md;
};

std::array<Implementation, HashNames.size()> implementations;

const EVP_MD* Getter(int index) {
  switch (index) {
    case 0:
      return EVP_md5();
    case 1:
      return EVP_sha1();
    case 2:
      return EVP_sha256();
    case 3:
      return EVP_sha384();
    case 4:
      return EVP_sha512();
#if defined(NID_sha3_256)  // Libraries without SHA-3 provide no such digest.
    case 5:
      return EVP_sha3_224();
    case 6:
      return EVP_sha3_256();
    case 7:
      return EVP_sha3_384();
    case 8:
      return EVP_sha3_512();
#endif
    default:
      return nullptr;
  }
}

const Implementation* Resolve(int index) {
  Implementation& impl = implementations[static_cast<std::size_t>(index)];
  if (impl.md == nullptr) impl.md = Getter(index);
  return impl.md == nullptr ? nullptr : &impl;
}

void* NewState(const Implementation& impl) { return EvpNew(impl.md); }

bool Update(const Implementation&, void* state, const void* data, std::size_t size) {
  return EvpUpdate(state, data, size);
}

std::size_t Final(const Implementation&, void* state, unsigned char* out) {
  return EvpFinal(state, out);
}

void* Duplicate(const Implementation&, void* state) { return EvpCopy(state); }

void Free(const Implementation&, void* state) { EvpFree(state); }

#endif

}  // namespace

std::size_t DigestSize(AlgorithmName algorithm) {
  const int index = InArray(algorithm, HashNames);
  return index < 0 ? 0 : kSizes[static_cast<std::size_t>(index)];
}

bool StartDigest(AlgorithmName algorithm, DigestStream* stream) {
  const int index = InArray(algorithm, HashNames);
  if (index < 0) return false;
  const Implementation* impl = Resolve(index);
  if (impl == nullptr) return false;
  void* state = NewState(*impl);
  if (state == nullptr) return false;
  stream->algorithm = index;
  stream->state = state;
  return true;
}

bool FeedDigest(DigestStream* stream, const void* data, std::size_t size) {
  if (size == 0) return true;
  return Update(*Resolve(stream->algorithm), stream->state, data, size);
}

std::size_t FinishDigest(DigestStream* stream, unsigned char* out) {
  const Implementation& impl = *Resolve(stream->algorithm);
  const std::size_t length = Final(impl, stream->state, out);
  Free(impl, stream->state);
  stream->state = nullptr;
  return length;
}

bool CopyDigest(const DigestStream& stream, DigestStream* copy) {
  void* state = Duplicate(*Resolve(stream.algorithm), stream.state);
  if (state == nullptr) return false;
  copy->algorithm = stream.algorithm;
  copy->state = state;
  return true;
}

void DiscardDigest(DigestStream* stream) {
  if (stream->state == nullptr) return;
  Free(*Resolve(stream->algorithm), stream->state);
  stream->state = nullptr;
}

std::string OneShotDigest(AlgorithmName algorithm, std::string_view bytes) {
  DigestStream stream;
  if (!StartDigest(algorithm, &stream)) return {};
  if (!FeedDigest(&stream, bytes.data(), bytes.size())) {
    DiscardDigest(&stream);
    return {};
  }
  unsigned char out[kMaxDigestSize];
  const std::size_t length = FinishDigest(&stream, out);
  return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace omnisum
