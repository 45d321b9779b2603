// The tree engine alone: one file's outcome whatever the name has become,
// and a tree digest whose allocations fail one at a time.
#include "tree/tree_digest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/sys_io.h"
#include "digest/engine.h"
#include "tests/sanitized.h"
#include "tests/scratch.h"
#include "tree/read_file.h"

namespace {

// Allocations counted while armed; the one numbered `fail_at` throws.
std::atomic<bool> armed{false};
std::atomic<long> allocations{0};
std::atomic<long> fail_at{0};

}  // namespace

// Replaced only without the sanitizers, whose run-time keeps allocations
// its own way (the test below skips there).
#define OMNISUM_REPLACE_NEW 1
#if defined(__SANITIZE_ADDRESS__)
#undef OMNISUM_REPLACE_NEW
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#undef OMNISUM_REPLACE_NEW
#endif
#endif
#if defined(OMNISUM_REPLACE_NEW)
void* operator new(std::size_t size) {
  if (armed.load(std::memory_order_relaxed) &&
      allocations.fetch_add(1, std::memory_order_relaxed) + 1 ==
          fail_at.load(std::memory_order_relaxed)) {
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
// The blocks come from malloc above, which GCC cannot see where it inlines.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

namespace omnisum {
namespace {

using testing_support::MakeDirectory;
using testing_support::MakeScratchDirectory;
using testing_support::RemoveTree;
using testing_support::WriteFile;

struct Outcome {
  Error error = kNoError;
  std::string digest;
};

Outcome DigestName(int folder_fd, const char* name) {
  std::vector<unsigned char> buffer(4096);
  std::atomic<std::uint64_t> bytes{0};
  unsigned char digest[kMaxDigestSize] = {};
  Outcome outcome;
  outcome.error = DigestFileBelow("md5sum", folder_fd, name, &buffer, &bytes, digest);
  if (outcome.error == kNoError) outcome.digest.assign(reinterpret_cast<char*>(digest), 16);
  return outcome;
}

// A name the walk found as a file is no longer one when it is opened: a
// named pipe, a folder, a link, a socket or nothing at all. Each is
// kNoLongerAFile (missing under -c), never the digest of nothing and never
// unreadable; a file's bytes are counted as they are read.
TEST(DigestFileBelowTest, ANameThatIsNoLongerARegularFile) {
  const std::string root = MakeScratchDirectory();
  const std::string content(10000, 'x');
  WriteFile(root + "/file", content);
  MakeDirectory(root + "/folder");
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("file", (root + "/link").c_str()), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listening, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = root + "/socket";
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root_fd, 0);

  for (const char* name : {"fifo", "folder", "link", "socket", "gone"}) {
    EXPECT_EQ(DigestName(root_fd, name).error, kNoLongerAFile) << name;
  }
  const Outcome file = DigestName(root_fd, "file");
  EXPECT_EQ(file.error, kNoError);
  EXPECT_EQ(file.digest, OneShotDigest("md5sum", content).value);
  std::vector<unsigned char> buffer(4096);
  std::atomic<std::uint64_t> bytes{0};
  unsigned char digest[kMaxDigestSize];
  ASSERT_EQ(DigestFileBelow("md5sum", root_fd, "file", &buffer, &bytes, digest), kNoError);
  EXPECT_EQ(bytes.load(), content.size());
  close(listening);
  close(root_fd);
  RemoveTree(root);
}

// A descriptor that would block is EAGAIN at once, never waited on: a
// regular file that answers so is a file that cannot be read.
TEST(ReadNoWaitTest, ADescriptorThatWouldBlockIsAFailure) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  char byte = 0;
  EXPECT_EQ(ReadNoWait(ends[0], &byte, 1).error, EAGAIN);
  ASSERT_EQ(write(ends[1], "y", 1), 1);
  const Result<std::size_t> got = ReadNoWait(ends[0], &byte, 1);
  EXPECT_EQ(got.error, kNoError);
  EXPECT_EQ(got.value, 1u);
  close(ends[0]);
  close(ends[1]);
}

// Every allocation of a tree digest failed in turn, in the walk, a worker,
// a thread's start or the sink: the run ends as out of memory, never by
// std::terminate, and has handed the sink a prefix of the files in order.
TEST(DigestTreeTest, EachAllocationFailingInTurnEndsAsOutOfMemory) {
  if (testing_support::kSanitized) {
    GTEST_SKIP() << "the sanitizer's allocator reports a failed allocation itself and ends the "
                    "run; it never throws std::bad_alloc";
  }
  const std::string root = MakeScratchDirectory();
  std::vector<std::string> expected;
  for (const char* folder : {"/a", "/a/b", "/c"}) MakeDirectory(root + folder);
  // Names longer than a string holds in itself, so that a worker allocates
  // for each.
  for (const char* file :
       {"a/1 of a long name", "a/2 of a long name", "a/b/3 of a long name", "a/b/4 of a long name",
        "a/b/5 of a long name", "c/6 of a long name", "d of a long name", "e of a long name"}) {
    WriteFile(root + "/" + file, file);
    expected.emplace_back(file);
  }
  const int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root_fd, 0);
  for (const unsigned jobs : {1u, 3u}) {
    TreeOptions options;
    options.algorithm = "md5sum";
    options.jobs = jobs;
    options.batch_names = 2;
    bool completed = false;
    for (long k = 1; !completed && k < 100000; ++k) {
      std::vector<std::string> paths;
      paths.reserve(expected.size());
      TreeSink sink;
      sink.take = [&](const DigestedFile& file) {
        paths.push_back(std::string(file.prefix) + std::string(file.name));
        return file.error;
      };
      allocations = 0;
      fail_at = k;
      armed = true;
      const TreeRun run = DigestTree(root_fd, options, sink, nullptr);
      armed = false;
      ASSERT_TRUE(run.outcome == TreeOutcome::kOutOfMemory || run.outcome == TreeOutcome::kDigested)
          << jobs << " jobs, allocation " << k << ": outcome " << static_cast<int>(run.outcome);
      ASSERT_LE(paths.size(), expected.size());
      if (run.outcome == TreeOutcome::kDigested) {
        EXPECT_EQ(paths, expected) << k;
      }
      EXPECT_TRUE(std::equal(paths.begin(), paths.end(), expected.begin())) << k;
      if (allocations < k) {
        completed = true;
        EXPECT_EQ(run.outcome, TreeOutcome::kDigested);
        EXPECT_EQ(paths, expected);
      }
    }
    EXPECT_TRUE(completed) << jobs;
  }
  close(root_fd);
  RemoveTree(root);
}

}  // namespace
}  // namespace omnisum
