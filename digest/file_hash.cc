// FileHash and HashFiles, of the chief header digest/digest.h.
#include "base/sys_io.h"
#include "digest/digest.h"
#include "digest/file_digest.h"

namespace omnisum {

void FileHash(AlgorithmName algorithm, const std::string& path) {
  Result<std::string> digest = DigestFile(algorithm, path);
  // A file without a digest is skipped in silence, so HashFiles goes on to the next path.
  if (digest.error != kNoError) return;
  std::string& output_line = digest.value;
  // The line grows in the digest's own string and is handed over in one call.
  output_line.append("  ").append(path).push_back('\n');
  WriteText(kStdout, output_line);
}

void HashFiles(AlgorithmName algorithm, const std::vector<std::string>& patterns) {
  for (const std::string& path : GetFileList(patterns)) FileHash(algorithm, path);
}

}  // namespace omnisum
