// Run at configure time: exits 0 only when the default provider's four SHA-3
// tables link, hold every function the linked-table back-end calls, and,
// called as that back-end calls them (no provider context), give FIPS 202's
// digests of "abc". The tables' names are the archive's own, not public
// interface; a library that changes them falls back to the provider.
#include <openssl/core_dispatch.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

extern "C" {
extern const OSSL_DISPATCH ossl_sha3_224_functions[];
extern const OSSL_DISPATCH ossl_sha3_256_functions[];
extern const OSSL_DISPATCH ossl_sha3_384_functions[];
extern const OSSL_DISPATCH ossl_sha3_512_functions[];
}

namespace {

struct Case {
  const OSSL_DISPATCH* table;
  std::size_t size;
  const char* hex;
};

bool Digests(const Case& c) {
  const OSSL_DISPATCH* found[OSSL_FUNC_DIGEST_DUPCTX + 1] = {};
  for (const OSSL_DISPATCH* entry = c.table; entry->function_id != 0; ++entry) {
    if (entry->function_id > 0 && entry->function_id <= OSSL_FUNC_DIGEST_DUPCTX) {
      found[entry->function_id] = entry;
    }
  }
  for (const int id : {OSSL_FUNC_DIGEST_NEWCTX, OSSL_FUNC_DIGEST_INIT, OSSL_FUNC_DIGEST_UPDATE,
                       OSSL_FUNC_DIGEST_FINAL, OSSL_FUNC_DIGEST_FREECTX, OSSL_FUNC_DIGEST_DUPCTX}) {
    if (found[id] == nullptr) return false;
  }
  const auto init = OSSL_FUNC_digest_init(found[OSSL_FUNC_DIGEST_INIT]);
  const auto update = OSSL_FUNC_digest_update(found[OSSL_FUNC_DIGEST_UPDATE]);
  const auto final = OSSL_FUNC_digest_final(found[OSSL_FUNC_DIGEST_FINAL]);
  const auto free_context = OSSL_FUNC_digest_freectx(found[OSSL_FUNC_DIGEST_FREECTX]);
  void* context = OSSL_FUNC_digest_newctx(found[OSSL_FUNC_DIGEST_NEWCTX])(nullptr);
  if (context == nullptr) return false;
  unsigned char out[64] = {};
  std::size_t length = 0;
  const bool done = init(context, nullptr) == 1 &&
                    update(context, reinterpret_cast<const unsigned char*>("abc"), 3) == 1 &&
                    final(context, out, &length, sizeof out) == 1;
  free_context(context);
  if (!done || length != c.size) return false;
  char hex[2 * sizeof out + 1] = {};
  for (std::size_t i = 0; i < length; ++i) {
    hex[2 * i] = "0123456789abcdef"[out[i] >> 4];
    hex[2 * i + 1] = "0123456789abcdef"[out[i] & 15];
  }
  return std::strcmp(hex, c.hex) == 0;
}

}  // namespace

int main() {
  const Case cases[] = {
      {ossl_sha3_224_functions, 28, "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
      {ossl_sha3_256_functions, 32,
       "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
      {ossl_sha3_384_functions, 48,
       "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf2"
       "28376d25"},
      {ossl_sha3_512_functions, 64,
       "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec576"
       "47e3934057340b4cf408d5a56592f8274eec53f0"},
  };
  for (const Case& c : cases) {
    if (!Digests(c)) return 1;
  }
  return 0;
}
