// The executable under the limits a caller may set: a path longer than the
// system records, a file-size limit on its output, no descriptor to spare.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "digest/digest.h"
#include "tests/sanitized.h"
#include "tests/support.h"

namespace omnisum {
namespace {

namespace ts = testing_support;

using ts::kSanitized;

constexpr long kAddressSpace = 64L << 20;

class ResourceLimitTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = ts::MakeScratchDirectory(); }
  void TearDown() override {
    // rm walks a tree deeper than PATH_MAX; not every remover does.
    EXPECT_EQ(ts::Run("/bin/rm", {"rm", "-rf", dir_}).status, 0);
  }

  std::string dir_;
};

// Memory held to 64 MiB: an address-space limit, or for the sanitizer, whose
// shadow alone takes terabytes of address space, its largest allocation.
void LimitMemory(ts::RunOptions* options) {
  if (kSanitized) {
    const char* own = std::getenv("ASAN_OPTIONS");
    options->environment.push_back(std::string("ASAN_OPTIONS=") + (own != nullptr ? own : "") +
                                   ":max_allocation_size_mb=64:allocator_may_return_null=0");
  } else {
    options->prefix.insert(options->prefix.end(),
                           {"prlimit", "--as=" + std::to_string(kAddressSpace), "--"});
  }
}

// The system cannot render a running file's path longer than PATH_MAX: the
// query fails, the own name is empty and the first argument chooses, as under
// any name outside the table; the installer, without the path, does nothing.
TEST_F(ResourceLimitTest, AnExecutablePathLongerThanPathMax) {
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator answers the query from its own record, and "
                    "reserves more address space than the limit";
  }
  const std::string part(250, 'k');
  constexpr int kLevels = 17;
  int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string walk;
  for (int i = 0; i < kLevels; ++i) {
    ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    walk += "cd -P " + part + " || exit 1; ";
  }
  ASSERT_GT(dir_.size() + kLevels * (part.size() + 1), std::size_t{PATH_MAX});
  ASSERT_EQ(linkat(AT_FDCWD, ts::OmnisumPath().c_str(), fd, "md5sum", 0), 0);
  const int file = openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(write(file, "abc\n", 4), 4);
  close(file);
  ASSERT_EQ(mkdirat(fd, "target", 0755), 0);
  close(fd);

  ts::RunOptions options;
  options.working_directory = dir_;
  options.prefix = {"sh", "-c", walk + "exec \"$0\" \"$@\""};
  LimitMemory(&options);
  struct Row {
    std::vector<std::string> words;
    std::string out;
  } rows[] = {
      {{"sha1sum", "f"}, ts::ExpectedHex("sha1sum", "abc\n") + "  f\n"},
      {{"f"}, ""},
      {{"sha256sum"}, ts::ExpectedHex("sha256sum", "typed") + "\n"},
      {{"-install", "target"}, ""},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv = {"./md5sum"};
    argv.insert(argv.end(), row.words.begin(), row.words.end());
    options.input = " typed\n";
    const ts::RunResult r = ts::Run("./md5sum", argv, options);
    EXPECT_EQ(r.out, row.out) << row.words[0];
    // The sanitizer's run-time warns of the same failed query; the status
    // still shows any allocation it refused.
    if (!kSanitized) {
      EXPECT_EQ(r.err, "") << row.words[0];
    }
    EXPECT_EQ(r.status, 0) << row.words[0];
  }
}

// A tree under `base` whose deepest folder, holding `leaf`, makes the path
// `base`/.../`leaf` exactly `length` bytes long, counted from the real path
// the system records. Yields the words that take a shell there from `base`
// (each element is entered by itself, since the whole is too long for one
// call).
std::string DeepFolderFor(const std::string& base, const std::string& leaf, std::size_t length) {
  const std::string real = std::filesystem::canonical(base).string();
  std::size_t left = length - real.size() - leaf.size() - 1;  // Each element: '/' and its name.
  std::string walk;
  std::string at = base;
  while (left > 0) {
    std::size_t take = std::min<std::size_t>(left, 251);
    if (left - take == 1) --take;  // Leaves at least one byte for the last name.
    const std::string element(take - 1, 'e');
    at += "/" + element;
    if (mkdir(at.c_str(), 0755) != 0) return "exit 1;";
    walk += "cd -P " + element + " || exit 1; ";
    left -= take;
  }
  return walk;
}

// The longest path the system records is PATH_MAX - 1 bytes (its buffer
// holds a NUL too): started from a path of 4,094 and 4,095 bytes the
// program has its own name, from 4,096 it has none.
TEST_F(ResourceLimitTest, TheLongestRecordedPaths) {
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator answers the query from its own record";
  }
  const std::string exe = ts::LinkAs(dir_, "omnisum");
  const std::size_t lengths[] = {PATH_MAX - 2, PATH_MAX - 1, PATH_MAX};
  for (const std::size_t length : lengths) {
    const std::string base = dir_ + "/" + std::to_string(length);
    ts::MakeDirectory(base);
    const std::string walk = DeepFolderFor(base, "md5sum", length);
    ts::RunOptions options;
    options.working_directory = base;
    options.prefix = {"sh", "-c", walk + "ln -- \"$0\" md5sum && exec ./md5sum"};
    options.input = "abc\n";
    const ts::RunResult r = ts::Run(exe, {"md5sum"}, options);
    EXPECT_EQ(r.out, length < PATH_MAX ? ts::ExpectedHex("md5sum", "abc") + "\n" : "") << length;
    // The sanitizer's run-time warns of the same failed query.
    if (!kSanitized) {
      EXPECT_EQ(r.err, "") << length;
    }
    EXPECT_EQ(r.status, 0) << length;
  }
}

// Memory running out ends the run with status 3 and nothing on standard
// error, where the failed allocation used to abort it (a message, SIGABRT, a
// core): a folder whose listing takes far more than the limit.
TEST_F(ResourceLimitTest, MemoryRunningOutEndsTheRunWithItsOwnStatus) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizer's allocator reports a failed allocation itself and ends the "
                    "run; it never throws std::bad_alloc";
  }
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator reserves more address space than the limit";
  }
  // 60,000 names of 250 bytes: the listing and its joined paths take some
  // 36 MB, past the 24 MiB that a dynamic executable (12 of them its own)
  // still runs in.
  constexpr long kLimit = 24L << 20;
  ts::MakeDirectory(dir_ + "/many");
  const int many = open((dir_ + "/many").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(many, 0);
  std::string name(250, 'n');
  for (int i = 0; i < 60000; ++i) {
    const std::string number = std::to_string(i);
    name.replace(name.size() - number.size(), number.size(), number);
    const int fd = openat(many, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  close(many);

  ts::RunOptions options;
  options.working_directory = dir_;
  options.prefix = {"prlimit", "--as=" + std::to_string(kLimit), "--"};
  options.input = "abc";
  const ts::RunResult small = ts::Run(ts::OmnisumPath(), {"omnisum", "md5sum"}, options);
  ASSERT_EQ(small.out, ts::ExpectedHex("md5sum", "abc") + "\n") << "a small run under the limit";
  const ts::RunResult r = ts::Run(ts::OmnisumPath(), {"omnisum", "md5sum", "many/*"}, options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
}

// Yields true when a run under an address-space limit ended before the
// program's own code ran: the dynamic loader could not map a library or the
// C library its thread data (status 127, with their message), or the start of
// a static executable found no room (SIGSEGV).
bool EndedBeforeMain(const ts::RunResult& r) { return r.status == 127 || r.signal == SIGSEGV; }

// Under every address-space limit from the lowest the program starts under to
// some way past the lowest it succeeds under, a run succeeds or ends with
// status 3, having written whole lines only and nothing on standard error. The
// lowest of them leave no room for the C++ library's emergency memory for
// exceptions, which it takes at start: a thrown std::bad_alloc had none, and
// the run aborted (status 134). The builds on the shared libcrypto have such
// limits; a static build has none, so its test also runs a copy of the
// program linked with the shared C++ library.
TEST_F(ResourceLimitTest, EveryAddressSpaceLimitThatTheProgramStartsUnder) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizer's run-time reserves terabytes of address space";
  }
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator reserves more address space than the limit";
  }
  std::string all;
  for (const char* name : {"f1", "f2", "f3"}) {
    ts::WriteFile(dir_ + "/" + name, name);
    all += ts::ExpectedHex("sha256sum", name) + "  " + name + "\n";
  }
  std::vector<std::string> programs = {ts::OmnisumPath()};
#if defined(OMNISUM_SHARED_RUNTIME_BINARY)
  programs.emplace_back(OMNISUM_SHARED_RUNTIME_BINARY);
#endif
  constexpr long kPage = 4096;
  for (const std::string& program : programs) {
    const auto run_under = [&](long limit) {
      ts::RunOptions options;
      options.working_directory = dir_;
      options.prefix = {"prlimit", "--as=" + std::to_string(limit), "--"};
      return ts::Run(program, {"omnisum", "sha256sum", "f*"}, options);
    };
    // The lowest limit, in pages, that the program starts under: 1 MiB is
    // too little for any build, 64 MiB enough for every one.
    long low = (1L << 20) / kPage;
    long high = (64L << 20) / kPage;
    ASSERT_TRUE(EndedBeforeMain(run_under(low * kPage))) << program;
    ASSERT_EQ(run_under(high * kPage).out, all) << program;
    while (high - low > 1) {
      const long middle = (low + high) / 2;
      (EndedBeforeMain(run_under(middle * kPage)) ? low : high) = middle;
    }
    // From there, page by page, until 64 pages in a row succeed.
    int successes = 0;
    for (long pages = high; successes < 64; ++pages) {
      ASSERT_LT(pages, high + 4096) << program << ": no success within 16 MiB of the start";
      const ts::RunResult r = run_under(pages * kPage);
      const std::string at = program + " under " + std::to_string(pages * kPage / 1024) + " KiB";
      EXPECT_EQ(r.err, "") << at;
      if (r.status == 0) {
        EXPECT_EQ(r.out, all) << at;
        ++successes;
      } else {
        EXPECT_EQ(r.status, 3) << at << " (signal " << r.signal << ")";
        EXPECT_EQ(all.compare(0, r.out.size(), r.out), 0) << at;
        EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << at;
        successes = 0;
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// The names of the entries of `directory` that were opened while `watch`
// (an inotify descriptor watching it) listened.
std::set<std::string> OpenedNames(int watch) {
  std::set<std::string> names;
  alignas(inotify_event) char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(watch, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_OPEN) != 0 && event->len > 0) names.insert(event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return names;
}

// A write past the file-size limit fails like any other: the rest of that
// line is lost, the run goes on and opens every file, and the status is 0.
TEST_F(ResourceLimitTest, AFileSizeLimitCutsTheOutputAndTheRunGoesOn) {
  const std::string files = dir_ + "/files";
  ts::MakeDirectory(files);
  std::string all;
  std::set<std::string> names;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "f" + std::to_string(100 + i);
    const std::string content = "content " + name;
    ts::WriteFile(files + "/" + name, content);
    all += ts::ExpectedHex("sha256sum", content) + "  files/" + name + "\n";
    names.insert(name);
  }
  // Mid-line, so that one line is cut and the later ones are lost.
  const std::size_t limit = 1000;
  ASSERT_GT(all.size(), 2 * limit);
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, files.c_str(), IN_OPEN), 0);

  ts::RunOptions options;
  options.working_directory = dir_;
  options.stdout_kind = ts::RunOptions::Stdout::kFile;
  options.stdout_path = dir_ + "/out";
  options.prefix = {"prlimit", "--fsize=" + std::to_string(limit), "--"};
  const ts::RunResult r = ts::Run(ts::OmnisumPath(), {"omnisum", "sha256sum", "files/*"}, options);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(OpenedNames(watch), names);
  close(watch);

  const int out = open(options.stdout_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(out, 0);
  std::string written(2 * limit, '\0');
  const ssize_t got = read(out, written.data(), written.size());
  close(out);
  ASSERT_GE(got, 0);
  written.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(written, all.substr(0, limit));
}

// Yields true when the ELF file at `path` names a program interpreter: a
// dynamic loader, which opens each library through a descriptor of its own.
bool NamesALoader(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Elf64_Ehdr header;
  bool found = false;
  if (pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header)) {
    for (unsigned i = 0; i < header.e_phnum && !found; ++i) {
      Elf64_Phdr entry;
      const off_t at = static_cast<off_t>(header.e_phoff + i * sizeof entry);
      found = pread(fd, &entry, sizeof entry, at) == static_cast<ssize_t>(sizeof entry) &&
              entry.p_type == PT_INTERP;
    }
  }
  close(fd);
  return found;
}

// With no descriptor to spare for the running file (a limit of 4), or for
// the folder either (3), the links are made by their paths: nine links, nine
// lines.
void ExpectNineLinksUnder(int limit, const std::string& dir) {
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator holds descriptors of its own (binfmt_misc "
                    "hands it the executable's), so a limit does not count the program's alone";
  }
  const std::string exe = ts::LinkAs(dir, "omnisum");
  const std::string target = dir + "/target";
  ts::MakeDirectory(target);
  ts::RunOptions options;
  options.prefix = {"prlimit", "--nofile=" + std::to_string(limit), "--"};
  options.standard_descriptors_only = true;
  const ts::RunResult r = ts::Run(exe, {"omnisum", "-install", target}, options);
  std::string lines;
  for (std::string_view name : HashNames) {
    const std::string link = target + "/" + std::string(name);
    lines += "为 " + link + "\t<<===>>\t" + exe + " 创建了硬链接\n";
    struct stat linked;
    struct stat original;
    EXPECT_TRUE(stat(link.c_str(), &linked) == 0 && stat(exe.c_str(), &original) == 0 &&
                linked.st_ino == original.st_ino)
        << link;
  }
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(r.status, 0);
}

TEST_F(ResourceLimitTest, TheInstallerWithOneDescriptorToSpare) { ExpectNineLinksUnder(4, dir_); }

// Why a test under a limit of no descriptor beyond the ones the program is
// given skips where it is dynamically linked.
constexpr const char* kLoaderNeedsOne =
    "the executable is dynamically linked: its loader needs a descriptor of its own to open the "
    "shared libraries, so it cannot start under this limit";

TEST_F(ResourceLimitTest, TheInstallerWithNoDescriptorToSpare) {
  if (NamesALoader(ts::OmnisumPath())) GTEST_SKIP() << kLoaderNeedsOne;
  ExpectNineLinksUnder(3, dir_);
}

// Without a descriptor for the folder the installer still follows a symbolic
// link to a folder, and still gives nothing for a path that names no folder.
TEST_F(ResourceLimitTest, TheInstallerByPathFollowsALinkAndRefusesAFile) {
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator holds descriptors of its own";
  }
  if (NamesALoader(ts::OmnisumPath())) GTEST_SKIP() << kLoaderNeedsOne;
  const std::string exe = ts::LinkAs(dir_, "omnisum");
  ts::MakeDirectory(dir_ + "/behind");
  ASSERT_EQ(symlink("behind", (dir_ + "/via").c_str()), 0);
  ts::WriteFile(dir_ + "/file", "");
  ts::RunOptions options;
  options.prefix = {"prlimit", "--nofile=3", "--"};
  options.standard_descriptors_only = true;
  std::string lines;
  for (std::string_view name : HashNames) {
    lines += "为 " + dir_ + "/via/" + std::string(name) + "\t<<===>>\t" + exe + " 创建了硬链接\n";
  }
  EXPECT_EQ(ts::Run(exe, {"omnisum", "-install", dir_ + "/via"}, options).out, lines);
  EXPECT_TRUE(std::filesystem::is_regular_file(dir_ + "/behind/sha3sum512"));
  const ts::RunResult r = ts::Run(exe, {"omnisum", "-install", dir_ + "/file"}, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

// The running file's descriptor is closed after each link. Started through
// a descriptor of its own after its start name was removed, so that a link
// by the recorded path must fail, under a limit that leaves one descriptor
// for the folder and one for the running file, the installer still makes
// nine links of the file it runs.
TEST_F(ResourceLimitTest, TheInstallerClosesTheRunningFileAfterEachLink) {
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator holds descriptors of its own";
  }
  const std::string started = ts::LinkAs(dir_, "started");
  struct stat original;
  ASSERT_EQ(stat(started.c_str(), &original), 0);
  const std::string target = dir_ + "/target";
  ts::MakeDirectory(target);
  ts::RunOptions options;
  options.standard_descriptors_only = true;
  options.prefix = {"sh", "-c",
                    "exec 3<\"$0\" && rm -- \"$0\" && exec prlimit --nofile=6 -- /proc/self/fd/3 "
                    "\"$@\""};
  const ts::RunResult r = ts::Run(started, {"omnisum", "-install", target}, options);
  std::string lines;
  for (std::string_view name : HashNames) {
    const std::string link = target + "/" + std::string(name);
    lines += "为 " + link + "\t<<===>>\t" + started + " (deleted) 创建了硬链接\n";
    struct stat linked;
    EXPECT_TRUE(stat(link.c_str(), &linked) == 0 && linked.st_ino == original.st_ino) << link;
  }
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(r.status, 0);
}

// With no descriptor to tell whether a recorded path that ends like the
// system's note names the running file, the name stays whole: a file really
// named "sha1sum (deleted)" chooses nothing. A start name that was removed
// needs no descriptor to be told: nothing is left at the recorded path.
TEST_F(ResourceLimitTest, TheOwnNameWithNoDescriptorToSpare) {
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator holds descriptors of its own, and its record "
                    "never notes a removed name";
  }
  if (NamesALoader(ts::OmnisumPath())) GTEST_SKIP() << kLoaderNeedsOne;
  const std::string noted = ts::LinkAs(dir_, "sha1sum (deleted)");
  ts::RunOptions options;
  options.prefix = {"prlimit", "--nofile=3", "--"};
  options.standard_descriptors_only = true;
  options.input = "abc\n";
  const ts::RunResult whole = ts::Run(noted, {"sha1sum (deleted)"}, options);
  EXPECT_EQ(whole.out, "");
  EXPECT_EQ(whole.status, 0);

  const std::string removed = ts::LinkAs(dir_, "sha384sum");
  options.prefix = {"sh", "-c",
                    "exec 3<\"$0\" && rm -- \"$0\" && exec prlimit --nofile=4 -- /proc/self/fd/3 "
                    "\"$@\""};
  EXPECT_EQ(ts::Run(removed, {"sha384sum"}, options).out,
            ts::ExpectedHex("sha384sum", "abc") + "\n");
}

// The own name closes the running file once it is compared: started as a
// file really named "md5sum (deleted)", under a limit that leaves one
// descriptor beyond the standard three, the run still opens its file.
TEST_F(ResourceLimitTest, TheOwnNameClosesTheRunningFile) {
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator holds descriptors of its own";
  }
  const std::string noted = ts::LinkAs(dir_, "md5sum (deleted)");
  ts::WriteFile(dir_ + "/a.txt", "alpha");
  ts::RunOptions options;
  options.working_directory = dir_;
  options.prefix = {"prlimit", "--nofile=4", "--"};
  options.standard_descriptors_only = true;
  const ts::RunResult r = ts::Run(noted, {"md5sum (deleted)", "md5sum", "a.txt"}, options);
  EXPECT_EQ(r.out, ts::ExpectedHex("md5sum", "alpha") + "  a.txt\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace omnisum
