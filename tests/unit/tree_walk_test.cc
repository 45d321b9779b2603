// The tree engine alone: the walk's order and what it passes over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/scratch.h"
#include "tree/walk.h"

namespace omnisum {
namespace {

using testing_support::MakeDirectory;
using testing_support::MakeScratchDirectory;
using testing_support::RemoveTree;
using testing_support::WriteFile;

TEST(WalkTreeTest, YieldsRegularFilesInOneRunsOrder) {
  const std::string root = MakeScratchDirectory();
  // '-' (0x2D) and '.' (0x2E) sort before '/' (0x2F): a-c and a.txt come
  // before everything under a/, and a byte of 0xFF after every ASCII one.
  for (const char* folder : {"/a", "/a/b", "/\xff", "/e"}) MakeDirectory(root + folder);
  for (const char* file : {"/a-c", "/a.txt", "/a/b/x", "/a/c", "/a/-", "/\xff/f", "/B", "/a b"})
    WriteFile(root + file, "x");
  ASSERT_EQ(symlink("a", (root + "/link to a").c_str()), 0);
  ASSERT_EQ(symlink("a.txt", (root + "/link to a.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
  const int root_fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root_fd, 0);
  // The same whoever lists the folders: the walk alone, or one lister or
  // many, as many as the descriptors leave room for.
  for (const unsigned listers : {0U, 1U, 3U, 256U}) {
    for (const bool with_sizes : {false, true}) {
      SCOPED_TRACE(std::to_string(listers) + " listers");
      std::vector<std::string> paths;
      std::uint64_t bytes = 0;
      const auto take = [&](const FoundFile& file) {
        paths.push_back(std::string(file.prefix) + std::string(file.name));
        bytes += file.size;
        return true;
      };
      const WalkFailure failure = WalkTree(root_fd, {with_sizes, {}, listers}, take);
      EXPECT_EQ(failure.error, kNoError);
      const std::vector<std::string> expected = {"B",   "a b",   "a-c", "a.txt",
                                                 "a/-", "a/b/x", "a/c", "\xff/f"};
      EXPECT_EQ(paths, expected);
      EXPECT_EQ(bytes, with_sizes ? expected.size() : 0);
    }
  }
  // The run's own output file and the file it replaces, each known by its
  // device and number, are no files of the tree; a file of that number on
  // another device is one.
  struct stat own {};
  struct stat replaced {};
  ASSERT_EQ(stat((root + "/a.txt").c_str(), &own), 0);
  ASSERT_EQ(stat((root + "/a/c").c_str(), &replaced), 0);
  const auto device = static_cast<std::uint64_t>(own.st_dev);
  const PassedOver own_file{true, device, static_cast<std::uint64_t>(own.st_ino)};
  const PassedOver replaced_file{true, device, static_cast<std::uint64_t>(replaced.st_ino)};
  const PassedOver elsewhere{true, device + 1, static_cast<std::uint64_t>(own.st_ino)};
  const struct {
    WalkOptions options;
    std::vector<std::string> expected;
  } passing_over[] = {
      {{.passed_over = own_file, .replaced = replaced_file},
       {"B", "a b", "a-c", "a/-", "a/b/x", "\xff/f"}},
      {{.passed_over = own_file}, {"B", "a b", "a-c", "a/-", "a/b/x", "a/c", "\xff/f"}},
      {{.passed_over = {}, .replaced = replaced_file},
       {"B", "a b", "a-c", "a.txt", "a/-", "a/b/x", "\xff/f"}},
      {{.passed_over = elsewhere, .replaced = elsewhere},
       {"B", "a b", "a-c", "a.txt", "a/-", "a/b/x", "a/c", "\xff/f"}},
  };
  for (const auto& c : passing_over) {
    std::vector<std::string> without;
    EXPECT_EQ(WalkTree(root_fd, c.options,
                       [&](const FoundFile& file) {
                         without.push_back(std::string(file.prefix) + std::string(file.name));
                         return true;
                       })
                  .error,
              kNoError);
    EXPECT_EQ(without, c.expected);
  }
  // A take that yields false ends the walk at once, naming no folder.
  int taken = 0;
  const WalkFailure stopped = WalkTree(root_fd, {}, [&](const FoundFile&) {
    ++taken;
    return false;
  });
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(stopped.path, "");
  close(root_fd);
  RemoveTree(root);
}

}  // namespace
}  // namespace omnisum
