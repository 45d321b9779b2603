// Cleaning is idempotent and leaves no "//", no "." element and no final
// '/' but the root's; it keeps a path absolute or relative.
#include <cstdint>
#include <string>

#include "base/path.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  const std::string clean = omnisum::CleanPath(path);
  FUZZ_CHECK(!clean.empty());
  FUZZ_CHECK(omnisum::CleanPath(clean) == clean);
  FUZZ_CHECK(clean.find("//") == std::string::npos);
  FUZZ_CHECK(clean == "/" || clean.back() != '/');
  FUZZ_CHECK(clean == "." || ("/" + clean + "/").find("/./") == std::string::npos);
  FUZZ_CHECK((!path.empty() && path[0] == '/') == (clean[0] == '/'));
  return 0;
}
