// Why a file has no line: the cause DigestFile yields for each way a file
// can fail, beside the digest of one that does not.
#include "digest/file_digest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/hex.h"
#include "base/sys_io.h"
#include "digest/engine.h"
#include "tests/scratch.h"

namespace omnisum {
namespace {

TEST(DigestFile, YieldsTheDigestOrTheCause) {
  const std::string root = testing_support::MakeScratchDirectory();
  testing_support::WriteFile(root + "/abc", "abc");
  testing_support::MakeDirectory(root + "/folder");
  ASSERT_EQ(symlink("nowhere", (root + "/dangling").c_str()), 0);
  const struct {
    std::string algorithm;
    std::string path;
    Error error;
  } rows[] = {
      {"md5sum", root + "/abc", kNoError},    {"md5sum", root + "/missing", ENOENT},
      {"md5sum", root + "/dangling", ENOENT}, {"md5sum", root + "/abc/below", ENOTDIR},
      {"md5sum", root + "/folder", EISDIR},   {"sha224sum", root + "/abc", kNotInHashNames},
  };
  for (const auto& row : rows) {
    const Result<std::string> digest = DigestFile(row.algorithm, row.path);
    EXPECT_EQ(digest.error, row.error)
        << row.path << ": " << std::strerror(digest.error) << " (" << digest.error << ")";
  }
  EXPECT_EQ(DigestFile("md5sum", root + "/abc").value, "900150983cd24fb0d6963f7d28e17f72");
  testing_support::RemoveTree(root);
}

// A size from the file's status ends the reads only at a short read that
// reaches it: a size that says less than the file holds (procfs's 0, or a
// stale one that a full read reaches) still reads the file to its end.
TEST(DigestContent, AKnownSizeEndsOnlyAShortReadThatReachesIt) {
  const std::string root = testing_support::MakeScratchDirectory();
  testing_support::WriteFile(root + "/six", "abcdef");
  // SHA-256 of "abcdef".
  const std::string whole = "bef57ec7f53a6d40beb640a780a639c83bc29ac8a9816f1fc6c5c6dcd93c4721";
  const struct {
    std::size_t buffer_size;
    std::uint64_t known_size;
  } rows[] = {{4, kUnknownSize}, {4, 6}, {8, 6}, {4, 4}, {4, 0}, {2, 2}, {8, 0}};
  for (const auto& row : rows) {
    const Result<int> fd = OpenForReading(root + "/six");
    ASSERT_EQ(fd.error, kNoError);
    unsigned char buffer[8];
    const Result<DigestBytes> digest =
        DigestContent("sha256sum", fd.value, buffer, row.buffer_size, row.known_size);
    CloseDescriptor(fd.value);
    ASSERT_EQ(digest.error, kNoError);
    EXPECT_EQ(RenderHex(digest.value.bytes, digest.value.size), whole)
        << "buffer " << row.buffer_size << ", known size " << row.known_size;
  }
  testing_support::RemoveTree(root);
}

// Reading the process's own memory at address 0 fails with EIO once the
// file is open and examined: a failed read, not an empty file.
TEST(DigestFile, AFailedReadIsItsCause) {
  struct stat status;
  if (stat("/proc/self/mem", &status) != 0) GTEST_SKIP() << "no /proc/self/mem";
  EXPECT_EQ(DigestFile("sha256sum", "/proc/self/mem").error, EIO);
}

}  // namespace
}  // namespace omnisum
