// AppendManifestLine: the digest's hex digits, two spaces and the path.
#include "shard/manifest_output.h"

#include "base/hex.h"

namespace omnisum {

void AppendManifestLine(const DigestedFile& file, std::string* out) {
  for (std::size_t i = 0; i < file.digest_size; ++i) {
    out->push_back(kHexDigits[file.digest[i] >> 4]);
    out->push_back(kHexDigits[file.digest[i] & 0xF]);
  }
  out->append("  ").append(file.prefix).append(file.name).push_back('\n');
}

}  // namespace omnisum
