// Drops libcrypto's CPU capability overrides from the environment before
// libcrypto reads them. OPENSSL_ia32cap (and its kin on other processors)
// tells libcrypto's CPU set-up which instructions it may use; a value that
// claims an extension the processor lacks makes the digests die of SIGILL.
// The program reads no configuration, so no environment value may choose
// its code paths.
//
// The set-up runs before main: from libcrypto's own initialisation code in
// a static link, and from the shared library's constructor in a dynamic
// one. Functions in the executable's .preinit_array run before both, with
// the process's environment array as their third argument; the entries are
// removed from that array, which is the one getenv reads later.
namespace {

constexpr const char* kOverrides[] = {
    "OPENSSL_ia32cap=",  "OPENSSL_armcap=",     "OPENSSL_ppccap=",
    "OPENSSL_s390xcap=", "OPENSSL_sparcv9cap=", "OPENSSL_riscvcap=",
};

// All of this runs before a sanitizer's run-time is set up, and perhaps the
// C library's string functions too: nothing is instrumented or called out.
__attribute__((no_sanitize("address", "undefined"))) bool StartsWith(const char* entry,
                                                                     const char* prefix) {
  for (; *prefix != '\0'; ++entry, ++prefix) {
    if (*entry != *prefix) return false;
  }
  return true;
}

__attribute__((no_sanitize("address", "undefined"))) bool IsOverride(const char* entry) {
  for (const char* prefix : kOverrides) {
    if (StartsWith(entry, prefix)) return true;
  }
  return false;
}

__attribute__((no_sanitize("address", "undefined"))) void DropCpuOverrides(int, char**,
                                                                           char** environment) {
  if (environment == nullptr) return;
  char** kept = environment;
  for (char** entry = environment; *entry != nullptr; ++entry) {
    if (!IsOverride(*entry)) *kept++ = *entry;
  }
  *kept = nullptr;
}

__attribute__((section(".preinit_array"),
               used)) void (*const kDropCpuOverrides)(int, char**, char**) = DropCpuOverrides;

}  // namespace
