// The library back-end for OpenSSL 3. The usual EVP_MD_fetch path fills the
// library's name map with every cipher and digest name on first use, which
// costs several times what the rest of a short run does. Instead the default
// provider is loaded once and the chosen digest's functions are taken
// straight from its dispatch table: the same implementation, and the same
// assembly, without the name map. EVP_MD_fetch stays as the fallback should
// the provider not list a digest.
#include <openssl/core_dispatch.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <array>
#include <new>
#include <string_view>

#include "digest/backend.h"
#include "digest/evp_context.h"

namespace omnisum {
namespace {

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

struct ProviderState {
  const Implementation* implementation;
  void* context;  // The provider's context, or an EVP_MD_CTX for a fetched digest.
};

std::array<Implementation, kAlgorithms.size()> implementations;

bool PrepareLibrary() {
  // The program reads no configuration, libcrypto's included, and leaves
  // nothing for an exit handler to do: the process ends right after.
  static const bool ready =
      OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
  return ready;
}

OSSL_PROVIDER* DefaultProvider() {
  static OSSL_PROVIDER* const provider = OSSL_PROVIDER_load(nullptr, "default");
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
  OSSL_PROVIDER* provider = DefaultProvider();
  if (provider == nullptr) return false;
  int no_cache = 0;
  const OSSL_ALGORITHM* algorithm =
      OSSL_PROVIDER_query_operation(provider, OSSL_OP_DIGEST, &no_cache);
  for (; algorithm != nullptr && algorithm->algorithm_names != nullptr; ++algorithm) {
    if (!NamesHold(algorithm->algorithm_names, name)) continue;
    Implementation found;
    TakeDispatch(algorithm->implementation, &found);
    if (found.new_context == nullptr || found.init == nullptr || found.update == nullptr ||
        found.final == nullptr || found.free_context == nullptr || found.duplicate == nullptr) {
      return false;
    }
    found.provider_context = OSSL_PROVIDER_get0_provider_ctx(provider);
    *impl = found;
    return true;
  }
  return false;
}

const Implementation* Resolve(const AlgorithmRow& row) {
  // Rows are the elements of kAlgorithms, so a row's place is its index.
  Implementation& impl = implementations[static_cast<std::size_t>(&row - kAlgorithms.data())];
  if (impl.resolved) return &impl;
  if (!PrepareLibrary()) return nullptr;
  if (!FromProvider(row.provider_name, &impl)) {
    impl.fetched = EVP_MD_fetch(nullptr, row.provider_name, nullptr);
    if (impl.fetched == nullptr) return nullptr;
  }
  impl.resolved = true;
  return &impl;
}

void* NewContext(const Implementation& impl) {
  if (impl.fetched != nullptr) {
    return StartEvpContext(impl.fetched);
  }
  void* context = impl.new_context(impl.provider_context);
  if (context != nullptr && impl.init(context, nullptr) != 1) {
    impl.free_context(context);
    context = nullptr;
  }
  return context;
}

void FreeContext(const Implementation& impl, void* context) {
  if (impl.fetched != nullptr) {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
  } else {
    impl.free_context(context);
  }
}

void* Wrap(const Implementation& impl, void* context) {
  if (context == nullptr) return nullptr;
  auto* state = new (std::nothrow) ProviderState{&impl, context};
  if (state == nullptr) FreeContext(impl, context);
  return state;
}

void* Start(const AlgorithmRow& row) {
  const Implementation* impl = Resolve(row);
  return impl == nullptr ? nullptr : Wrap(*impl, NewContext(*impl));
}

bool Feed(void* opaque, const void* data, std::size_t size) {
  const auto* state = static_cast<ProviderState*>(opaque);
  if (state->implementation->fetched != nullptr) {
    return FeedEvpContext(static_cast<EVP_MD_CTX*>(state->context), data, size);
  }
  return state->implementation->update(state->context, static_cast<const unsigned char*>(data),
                                       size) == 1;
}

bool Finish(void* opaque, unsigned char* out) {
  const auto* state = static_cast<ProviderState*>(opaque);
  if (state->implementation->fetched != nullptr) {
    return FinishEvpContext(static_cast<EVP_MD_CTX*>(state->context), out);
  }
  std::size_t length = 0;
  return state->implementation->final(state->context, out, &length, kMaxDigestSize) == 1;
}

void* Copy(const void* opaque) {
  const auto* state = static_cast<const ProviderState*>(opaque);
  const Implementation& impl = *state->implementation;
  if (impl.fetched == nullptr) return Wrap(impl, impl.duplicate(state->context));
  return Wrap(impl, CopyEvpContext(static_cast<const EVP_MD_CTX*>(state->context)));
}

void Release(void* opaque) {
  const auto* state = static_cast<ProviderState*>(opaque);
  FreeContext(*state->implementation, state->context);
  delete state;
}

}  // namespace

const DigestBackend kLibraryBackend = {&Start, &Feed, &Finish, &Copy, &Release};

}  // namespace omnisum
