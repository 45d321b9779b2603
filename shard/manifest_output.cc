// WriteManifest renders lines into one buffer and writes it when full.
#include "shard/manifest_output.h"

#include <string>

#include "base/hex.h"
#include "base/sys_io.h"

namespace omnisum {
namespace {

constexpr std::size_t kWriteSize = 1 << 20;

}  // namespace

Error WriteManifest(const TreeDigest& tree, int fd) {
  std::string out;
  out.reserve(kWriteSize + 4096);
  Error error = kNoError;
  ForEachFile(tree, [&](std::string_view prefix, std::string_view name, const unsigned char* digest,
                        Error file_error) {
    if (file_error != kNoError || error != kNoError) return;
    for (std::size_t i = 0; i < tree.digest_size; ++i) {
      out.push_back(kHexDigits[digest[i] >> 4]);
      out.push_back(kHexDigits[digest[i] & 0xF]);
    }
    out.append("  ").append(prefix).append(name).push_back('\n');
    if (out.size() >= kWriteSize) {
      error = WriteText(fd, out);
      out.clear();
    }
  });
  if (error == kNoError && !out.empty()) error = WriteText(fd, out);
  return error;
}

}  // namespace omnisum
