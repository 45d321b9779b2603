// The installer and the own name, both taken from the running file's record,
// and the maker block, run through the built executable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "digest/digest.h"
#include "tests/support.h"

namespace omnisum {
namespace {

namespace ts = testing_support;

std::string Created(const std::string& link, const std::string& exe) {
  return "为 " + link + "\t<<===>>\t" + exe + " 创建了硬链接\n";
}
std::string Failed(const std::string& link, const std::string& exe) {
  return "为 " + link + "\t<<===>>\t" + exe + " 创建链接错误\n";
}

ts::RunOptions InDirectory(const std::string& path) {
  ts::RunOptions options;
  options.working_directory = path;
  return options;
}

ino_t InodeOf(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ts::MakeScratchDirectory();
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    exe_ = ts::LinkAs(dir_, "omnisum");
    target_ = dir_ + "/target";
    ts::MakeDirectory(target_);
  }
  void TearDown() override { ts::RemoveTree(dir_); }

  ts::RunResult Install(const std::string& value, ts::RunOptions options = {}) {
    if (options.working_directory.empty()) options.working_directory = dir_;
    return ts::Run(exe_, {"omnisum", "-install", value}, options);
  }
  // The nine lines for `prefix`, all created or all failed.
  std::string NineLines(const std::string& prefix, bool created) const {
    std::string lines;
    for (std::string_view name : HashNames) {
      const std::string link = prefix + std::string(name);
      lines += created ? Created(link, exe_) : Failed(link, exe_);
    }
    return lines;
  }

  std::string dir_;
  std::string exe_;
  std::string target_;
};

TEST_F(InstallTest, TargetsAreMadeAbsoluteAndCleaned) {
  for (const std::string& value :
       {std::string("target"), std::string("./target/../target//"), target_ + "/", "/" + target_}) {
    const ts::RunResult r = Install(value);
    EXPECT_EQ(r.out, NineLines(target_ + "/", true)) << value;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    for (std::string_view name : HashNames) {
      const std::string link = target_ + "/" + std::string(name);
      EXPECT_EQ(InodeOf(link), InodeOf(exe_)) << link;
      ASSERT_EQ(unlink(link.c_str()), 0);
    }
  }
}

TEST_F(InstallTest, DotInstallsInTheWorkingDirectory) {
  ts::RunOptions options;
  options.working_directory = target_;
  EXPECT_EQ(Install(".", options).out, NineLines(target_ + "/", true));
}

TEST_F(InstallTest, ALinkDigestsWithItsOwnAlgorithm) {
  ASSERT_EQ(Install("target").status, 0);
  ts::RunOptions options;
  options.input = "abc\n";
  EXPECT_EQ(ts::Run(target_ + "/sha256sum", {"sha256sum"}, options).out,
            ts::ExpectedHex("sha256sum", "abc") + "\n");
  EXPECT_EQ(ts::Run(target_ + "/sha3sum512", {"x"}, options).out,
            ts::ExpectedHex("sha3sum512", "abc") + "\n");
}

TEST_F(InstallTest, ASecondRunFailsNineTimesAndReplacesNothing) {
  ts::WriteFile(target_ + "/md5sum", "someone else's");
  const ino_t theirs = InodeOf(target_ + "/md5sum");
  std::string first = Install("target").out;
  EXPECT_EQ(first.substr(0, first.find('\n') + 1), Failed(target_ + "/md5sum", exe_));
  EXPECT_EQ(Install("target").out, NineLines(target_ + "/", false));
  EXPECT_EQ(InodeOf(target_ + "/md5sum"), theirs);
}

TEST_F(InstallTest, TheExecutableAlreadyInTheTarget) {
  const std::string inside = ts::LinkAs(target_, "sha1sum");
  const ts::RunResult r = ts::Run(inside, {"sha1sum", "-install", "."}, InDirectory(target_));
  std::string expected;
  for (std::string_view name : HashNames) {
    const std::string link = target_ + "/" + std::string(name);
    expected += name == "sha1sum" ? Failed(link, inside) : Created(link, inside);
  }
  EXPECT_EQ(r.out, expected);
}

// Started under a name that is gone since (an upgrade replaced the file, or
// it was started through /proc/self/fd), the program links the file it
// runs, never whatever now bears the recorded name, and the lines keep the
// recorded path. A running file without any name left cannot be linked.
TEST_F(InstallTest, ARemovedStartNameLinksTheRunningFile) {
  const std::string started = ts::LinkAs(dir_, "upgraded");
  const std::string recorded = started + " (deleted)";
  ts::WriteFile(recorded, "not the program");
  const ts::RunResult r =
      ts::RunRemoved(started, {"omnisum", "-install", target_}, InDirectory(dir_));
  std::string expected;
  for (std::string_view name : HashNames) {
    const std::string link = target_ + "/" + std::string(name);
    expected += Created(link, recorded);
    EXPECT_EQ(InodeOf(link), InodeOf(exe_)) << link;
  }
  EXPECT_EQ(r.out, expected);

  const std::string alone = dir_ + "/alone";
  std::filesystem::copy_file(exe_, alone);
  ASSERT_EQ(chmod(alone.c_str(), 0755), 0);
  ts::WriteFile(alone + " (deleted)", "not the program");
  const std::string other = dir_ + "/other";
  ts::MakeDirectory(other);
  std::string failed;
  for (std::string_view name : HashNames)
    failed += Failed(other + "/" + std::string(name), alone + " (deleted)");
  EXPECT_EQ(ts::RunRemoved(alone, {"omnisum", "-install", other}, InDirectory(dir_)).out, failed);
}

// The own name of a start name removed since, with another file of the same
// file system put at the recorded path "... (deleted)": that file is told
// from the running one by its file number, so the note is the system's and
// the name still chooses.
TEST_F(InstallTest, AnotherFileAtTheRecordedPathOfARemovedName) {
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user, whose record of the running file's path never notes a "
                    "removed name, a start through /proc/self/fd has no name of the nine";
  }
  const std::string started = ts::LinkAs(dir_, "md5sum");
  ts::WriteFile(started + " (deleted)", "not the program");
  ts::RunOptions options = InDirectory(dir_);
  options.input = "abc\n";
  const ts::RunResult r = ts::RunRemoved(started, {"md5sum"}, options);
  EXPECT_EQ(r.out, ts::ExpectedHex("md5sum", "abc") + "\n");
  EXPECT_EQ(r.status, 0);
}

// Runs the file open as `fd` through /proc/self/fd, as fexecve does.
ts::RunResult RunThrough(int fd, const std::vector<std::string>& argv,
                         const ts::RunOptions& options) {
  return ts::Run("/proc/self/fd/" + std::to_string(fd), argv, options);
}

// A removed start name whose folder was replaced by a file: the query of the
// recorded path fails with ENOTDIR, which means nothing is there, as ENOENT
// does, so the note is the system's and the name chooses.
TEST_F(InstallTest, ARemovedStartNameWhoseFolderIsNowAFile) {
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user, whose record of the running file's path never notes a "
                    "removed name, a start through /proc/self/fd has no name of the nine";
  }
  const std::string folder = dir_ + "/D";
  ts::MakeDirectory(folder);
  const std::string started = ts::LinkAs(folder, "sha1sum");
  // Not close-on-exec: the program is started through it.
  const int fd = open(started.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(unlink(started.c_str()), 0);
  ASSERT_EQ(rmdir(folder.c_str()), 0);
  ts::WriteFile(folder, "");
  ts::RunOptions options = InDirectory(dir_);
  options.input = "abc";
  const ts::RunResult r = RunThrough(fd, {"sha1sum"}, options);
  close(fd);
  EXPECT_EQ(r.out, ts::ExpectedHex("sha1sum", "abc") + "\n");
  EXPECT_EQ(r.status, 0);
}

// A recorded path in a folder that its user cannot search (EACCES) cannot be
// examined. A running file that still has a name keeps its name whole, since
// the name may really end in " (deleted)"; one with no name left (a link count
// of 0) has the system's note, which is cut. Root searches every folder, so
// its runs are the user nobody's; any other user is kept out of a folder of
// its own by its mode 0.
TEST_F(InstallTest, AnOwnNameInAFolderItsUserCannotSearch) {
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator answers the query from its own record";
  }
  const std::string priv = dir_ + "/priv";
  ts::MakeDirectory(priv);
  // A name of its own, and a copy whose only name is removed.
  const std::string noted = ts::LinkAs(priv, "sha1sum (deleted)");
  const std::string alone = priv + "/md5sum";
  std::filesystem::copy_file(exe_, alone);
  ASSERT_EQ(chmod(alone.c_str(), 0755), 0);
  const int noted_fd = open(noted.c_str(), O_RDONLY);
  const int alone_fd = open(alone.c_str(), O_RDONLY);
  ASSERT_GE(noted_fd, 0);
  ASSERT_GE(alone_fd, 0);
  ASSERT_EQ(unlink(alone.c_str()), 0);
  ASSERT_EQ(chmod(priv.c_str(), 0), 0);
  ts::RunOptions options = InDirectory(dir_);
  if (geteuid() == 0) {
    options.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
  }
  options.input = "abc";
  const ts::RunResult whole = RunThrough(noted_fd, {"sha1sum (deleted)"}, options);
  const ts::RunResult cut = RunThrough(alone_fd, {"md5sum"}, options);
  close(noted_fd);
  close(alone_fd);
  ASSERT_EQ(chmod(priv.c_str(), 0755), 0);
  EXPECT_EQ(whole.out, "");
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(cut.out, ts::ExpectedHex("md5sum", "abc") + "\n");
  EXPECT_EQ(cut.status, 0);
}

// Each line is written once its link is made, none held back: with the
// reader of standard output gone, the broken pipe ends the run at the first
// line, after the first link and before the second.
TEST_F(InstallTest, EachLineIsWrittenAsItsLinkIsMade) {
  ts::RunOptions options;
  options.stdout_kind = ts::RunOptions::Stdout::kReaderGone;
  const ts::RunResult r = Install(target_, options);
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(InodeOf(target_ + "/md5sum"), InodeOf(exe_));
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(target_)) {
    made.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(made, std::vector<std::string>{"md5sum"});
}

// A copy its user may run but not read (mode 0111; the user's own, so that
// the system lets the user link it): the running file is reached through a
// path handle, which needs no read permission, for the links and for the
// name. Root reads every file, so the runs are the user nobody's.
TEST_F(InstallTest, AnExecutableItsUserMayRunButNotRead) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to hand a copy to another user and run it so";
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user the emulator reads the file it runs";
  }
  const std::string why = ts::WhyAnotherUserCannotEnter(target_);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string sealed = dir_ + "/sealed";
  std::filesystem::copy_file(exe_, sealed);
  ASSERT_EQ(chown(sealed.c_str(), ts::kAnotherUser, ts::kAnotherUser), 0);
  ASSERT_EQ(chmod(sealed.c_str(), 0111), 0);
  ASSERT_EQ(chown(target_.c_str(), ts::kAnotherUser, ts::kAnotherUser), 0);
  ts::RunOptions options = InDirectory(dir_);
  options.prefix = ts::AsAnotherUser();
  options.input = "in\n";
  const auto created_for = [&](const std::string& recorded) {
    std::string lines;
    for (std::string_view name : HashNames) {
      lines += Created(target_ + "/" + std::string(name), recorded);
    }
    return lines;
  };
  const auto linked_and_removed = [&] {
    for (std::string_view name : HashNames) {
      const std::string link = target_ + "/" + std::string(name);
      EXPECT_EQ(InodeOf(link), InodeOf(sealed)) << link;
      unlink(link.c_str());
    }
  };
  EXPECT_EQ(ts::Run(sealed, {"omnisum", "-install", target_}, options).out, created_for(sealed));
  linked_and_removed();

  // Its own name that ends like the system's note stays whole.
  const std::string noted = dir_ + "/sha1sum (deleted)";
  ASSERT_EQ(link(sealed.c_str(), noted.c_str()), 0);
  EXPECT_EQ(ts::Run(noted, {"sha1sum (deleted)"}, options).out, "");

  // Started after its name was removed, it still finds that name, and links
  // the file it runs.
  for (const char* name : {"sha384sum", "sha512sum"}) {
    ASSERT_EQ(link(sealed.c_str(), (dir_ + "/" + name).c_str()), 0);
  }
  EXPECT_EQ(ts::RunRemoved(dir_ + "/sha384sum", {"sha384sum"}, options).out,
            ts::ExpectedHex("sha384sum", "in") + "\n");
  EXPECT_EQ(ts::RunRemoved(dir_ + "/sha512sum", {"sha512sum", "-install", target_}, options).out,
            created_for(dir_ + "/sha512sum (deleted)"));
  linked_and_removed();
}

TEST_F(InstallTest, PreconditionsFailSilently) {
  ts::WriteFile(dir_ + "/plain", "");
  for (const std::string& value :
       {std::string("plain"), std::string("missing"), dir_ + "/missing/"}) {
    const ts::RunResult r = Install(value);
    EXPECT_EQ(r.out, "") << value;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(InstallTest, RootPrefixHasOneSlash) {
  // Unprivileged, so that nothing is made in the real root: root drops to
  // the user nobody for this run.
  ts::RunOptions options;
  options.working_directory = dir_;
  if (geteuid() == 0) {
    const std::string why = ts::WhyAnotherUserCannotEnter(dir_);
    if (!why.empty()) GTEST_SKIP() << why;
    options.prefix = ts::AsAnotherUser();
  }
  const ts::RunResult r = ts::Run(exe_, {"omnisum", "-install", "//"}, options);
  EXPECT_EQ(r.out, NineLines("/", false));
}

TEST_F(InstallTest, AnotherFileSystemFailsEveryLink) {
  struct stat shm;
  struct stat here;
  if (stat("/dev/shm", &shm) != 0 || stat(dir_.c_str(), &here) != 0 || shm.st_dev == here.st_dev) {
    GTEST_SKIP() << "no /dev/shm on a file system of its own";
  }
  char other[] = "/dev/shm/omnisum-test-XXXXXX";
  if (mkdtemp(other) == nullptr) {
    GTEST_SKIP() << "a folder could not be made in /dev/shm: " << std::strerror(errno);
  }
  EXPECT_EQ(Install(other).out, NineLines(std::string(other) + "/", false));
  ts::RemoveTree(other);
}

TEST_F(InstallTest, PwdIsTrustedOnlyWhenItNamesTheWorkingDirectory) {
  const std::string via = dir_ + "/via";
  ASSERT_EQ(symlink("target", via.c_str()), 0);
  ts::RunOptions options;
  options.working_directory = target_;
  options.environment = {"PWD=" + via};
  EXPECT_EQ(Install(".", options).out, NineLines(via + "/", true));
  for (std::string_view name : HashNames) unlink((target_ + "/" + std::string(name)).c_str());
  options.environment = {"PWD=" + dir_};  // Names another folder: not believed.
  EXPECT_EQ(Install(".", options).out, NineLines(target_ + "/", true));
  for (std::string_view name : HashNames) unlink((target_ + "/" + std::string(name)).c_str());
  options.environment = {"PWD=../target"};  // Names it, but not absolute: not believed.
  EXPECT_EQ(Install(".", options).out, NineLines(target_ + "/", true));
}

// A working directory removed before the run: an absolute target needs none,
// a relative one cannot be made absolute and gives nothing.
TEST_F(InstallTest, AWorkingDirectoryThatIsGone) {
  ts::RunOptions options;
  options.prefix = {"sh", "-c", "cd gone && rmdir ../gone && exec \"$0\" \"$@\""};
  ts::MakeDirectory(dir_ + "/gone");
  EXPECT_EQ(Install(target_, options).out, NineLines(target_ + "/", true));
  for (std::string_view name : HashNames) unlink((target_ + "/" + std::string(name)).c_str());
  ts::MakeDirectory(dir_ + "/gone");
  const ts::RunResult r = Install("../target", options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
}

// A working directory longer than PATH_MAX, which the system reports only
// into a buffer larger than the first; a relative target backs out of it.
TEST_F(InstallTest, WorkingDirectoryLongerThanPathMax) {
  const std::string part(200, 'd');
  constexpr int kLevels = 25;
  std::string deep = dir_;
  std::string back;
  int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kLevels; ++i) {
    ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
    deep += "/" + part;
    back += "../";
  }
  close(fd);
  ASSERT_GT(deep.size(), 4096u);
  ts::RunOptions options;
  options.prefix = {"sh", "-c",
                    "for i in $(seq " + std::to_string(kLevels) + "); do cd -P " + part +
                        " || exit 1; done; exec \"$0\" \"$@\""};
  const ts::RunResult r = Install(back, options);
  EXPECT_EQ(r.out, NineLines(dir_ + "/", true));
  EXPECT_EQ(r.status, 0);
  // rm walks a tree deeper than PATH_MAX; not every remover does.
  EXPECT_EQ(ts::Run("/bin/rm", {"rm", "-rf", dir_ + "/" + part}).status, 0);
}

TEST_F(InstallTest, MakerBlockWinsOverEverythingElse) {
  ts::WriteFile(dir_ + "/a.txt", "alpha");
  const std::string block = "welcome to our website " OMNISUM_AUTHOR_WEBSITE
                            "\n"
                            "----------------------------------------\n"
                            "腾讯扣扣：" OMNISUM_AUTHOR_QQ
                            "\n"
                            "电子邮箱：" OMNISUM_AUTHOR_EMAIL
                            "\n"
                            "----------------------------------------\n";
  const std::string md5 = ts::LinkAs(dir_, "md5sum");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"md5sum", "-author"},
        {"md5sum", "-author", "-install", "target", "a.txt"},
        {"md5sum", "-install", "target", "--author=true", "a.txt"},
        {"md5sum", "-author", "false"}}) {
    const ts::RunResult r = ts::Run(md5, args, InDirectory(dir_));
    EXPECT_EQ(r.out, block);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(InodeOf(target_ + "/md5sum"), 0u);
  }
  const ts::RunResult off = ts::Run(md5, {"md5sum", "-author=false", "a.txt"}, InDirectory(dir_));
  EXPECT_EQ(off.out, ts::ExpectedHex("md5sum", "alpha") + "  a.txt\n");
}

}  // namespace
}  // namespace omnisum
