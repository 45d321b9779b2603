// The built executable, run as the commands its users type.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "digest/digest.h"
#include "tests/support.h"

namespace omnisum {
namespace {

namespace ts = testing_support;
using ts::RunOptions;
using ts::RunResult;

// Starts the executable under various names and compares its output, exit status and ending signal
// with what each case calls for, the digests coming from the test support. The fixture gives every
// test a fresh scratch folder, with the program's links in one subfolder and the files to digest
// in another, which is the working directory unless a test sets its own. Put, Input and Line make
// a file, a standard input and an expected output line. Tests that feed a named pipe write from a
// second thread, because opening a pipe waits for the other side.
constexpr std::string_view kUsage =
    "  -author\n"
    "    \t\n"
    "  -install string\n"
    "    \t\n";

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ts::MakeScratchDirectory();
    bin_ = dir_ + "/bin";
    work_ = dir_ + "/work";
    ts::MakeDirectory(bin_);
    ts::MakeDirectory(work_);
    // The name a program is started under can choose its algorithm, so there is a link for each
    // hash name, and "omnisum" as a name that chooses none.
    for (std::string_view name : HashNames) ts::LinkAs(bin_, std::string(name));
    ts::LinkAs(bin_, "omnisum");
  }
  void TearDown() override { ts::RemoveTree(dir_); }

  // Runs the program under `name` in the scratch work folder.
  RunResult As(const std::string& name, std::vector<std::string> args, RunOptions options = {}) {
    // Only an empty working directory is filled in, so a test can still set its own. The name goes
    // in front as argv[0], which then agrees with the link that is run.
    if (options.working_directory.empty()) options.working_directory = work_;
    args.insert(args.begin(), name);
    return ts::Run(bin_ + "/" + name, args, options);
  }
  void Put(const std::string& name, const std::string& content) {
    ts::WriteFile(work_ + "/" + name, content);
  }
  static RunOptions Input(std::string text) {
    RunOptions options;
    options.input = std::move(text);
    return options;
  }

  std::string dir_;
  std::string bin_;
  std::string work_;
};

// An output line is the digest in hex, two spaces, the path as given or matched, and a line feed.
std::string Line(std::string_view algorithm, std::string_view content, std::string_view path) {
  return ts::ExpectedHex(algorithm, content) + "  " + std::string(path) + "\n";
}

TEST_F(CliTest, EachNameDigestsTrimmedStandardInput) {
  for (std::string_view name : HashNames) {
    const RunResult r = As(std::string(name), {}, Input("  abc\r\n\t"));
    EXPECT_EQ(r.out, ts::ExpectedHex(name, "abc") + "\n") << name;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // 32 hex digits and the line feed make 33 bytes; for SHA-512 it is 128 and 1.
  EXPECT_EQ(As("md5sum", {}, Input("abc")).out.size(), 33u);
  EXPECT_EQ(As("sha512sum", {}, Input("abc")).out.size(), 129u);
}

// Whitespace goes from both ends and stays in the middle. U+00A0 (C2 A0) and U+3000 (E3 80 80)
// count as whitespace, but a lone A0 or the invalid pair C0 A0 is kept as data. The row with a NUL
// gives its lengths, since a C string would end there. In the last row 200000 tabs stand before
// "dle": a reader working in pieces can drop them only once it knows that nothing follows.
TEST_F(CliTest, StandardInputTrimRows) {
  const struct {
    std::string input;
    std::string digested;
  } rows[] = {
      {"abc\n", "abc"},
      {" a b ", "a b"},
      {"", ""},
      {"\n \n  ", ""},
      {"x\xc2\xa0", "x"},
      {"x\xa0", "x\xa0"},
      {"x\xc0\xa0", "x\xc0\xa0"},
      {"\xe3\x80\x80x", "x"},
      {std::string("a\0b\n", 4), std::string("a\0b", 3)},
      {std::string(300000, ' ') + "mid" + std::string(200000, '\t') + "dle" +
           std::string(100000, '\n'),
       "mid" + std::string(200000, '\t') + "dle"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(As("sha256sum", {}, Input(row.input)).out,
              ts::ExpectedHex("sha256sum", row.digested) + "\n");
  }
}

// A failed read must not pass for empty input, which would print the digest of no bytes. The
// status stays 0 all the same.
TEST_F(CliTest, StandardInputThatCannotBeReadPrintsNothing) {
  RunOptions options;
  options.stdin_kind = RunOptions::Stdin::kFile;
  options.stdin_path = work_;  // A directory: read fails with EISDIR.
  const RunResult r = As("md5sum", {}, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.status, 0);
  // Placed after the directory case, so that this half has already been checked when the rest is
  // skipped.
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user, which takes the free descriptor 0 for itself, standard "
                    "input cannot be closed";
  }
  // Clears the path and kind of the first run before the descriptor is closed for the second.
  options = {};
  options.stdin_kind = RunOptions::Stdin::kClosed;
  EXPECT_EQ(As("md5sum", {}, options).out, "");
}

// Writes "piped" into the named pipe in two writes, the second only once the
// reader has taken the first, so that it gets a short read before the end.
void WriteInTwoPieces(const std::string& fifo) {
  // Blocks until a reader opens the pipe, so a caller has to run this in a thread beside the
  // program.
  const int fd = open(fifo.c_str(), O_WRONLY);
  (void)!write(fd, "pi", 2);
  // Starts at 2 so that the loop is entered; FIONREAD then puts the count of bytes still in the
  // pipe here. The wait ends at 0, when the query fails, or after 60000 sleeps of 1 ms, so a
  // reader that never reads cannot hold the thread for good.
  int unread = 2;
  for (int i = 0; i < 60000 && unread > 0 && ioctl(fd, FIONREAD, &unread) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  (void)!write(fd, "ped", 3);
  // With the last writer gone, the reader gets its end of input.
  close(fd);
}

// The first input is 1048576 bytes, more than a pipe holds by default on Linux, so it arrives in
// several reads. A read that finds the pipe empty for now fails with EAGAIN, which must be told
// from the end of input.
TEST_F(CliTest, NonBlockingStandardInputIsWaitedOn) {
  RunOptions options = Input(std::string(1 << 20, 'q'));
  options.stdin_kind = RunOptions::Stdin::kNonBlockingPipe;
  EXPECT_EQ(As("sha1sum", {}, options).out,
            ts::ExpectedHex("sha1sum", std::string(1 << 20, 'q')) + "\n");
  // A pipe that is sure to run empty before its end: the second piece comes
  // only once the first is read.
  const std::string fifo = work_ + "/in.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // The thread waits in its open until the program has the pipe open, and is joined only after the
  // run; joining it earlier would wait for ever.
  std::thread writer([&] { WriteInTwoPieces(fifo); });
  options = {};
  options.stdin_kind = RunOptions::Stdin::kNonBlockingFile;
  options.stdin_path = fifo;
  EXPECT_EQ(As("sha1sum", {}, options).out, ts::ExpectedHex("sha1sum", "piped") + "\n");
  writer.join();
}

// A start name that is a hash name, less its last extension, chooses the algorithm, and the
// arguments are then all files. Under another name the first argument has to be a hash name in its
// exact case, and without one nothing is printed. With no file left to digest, standard input is
// read; a file argument that matches nothing does not bring that back.
TEST_F(CliTest, AlgorithmChoice) {
  Put("a.txt", "alpha");
  // Makes the row "md5sum sha1sum" tell: the argument is digested as this file, not taken as an
  // algorithm.
  Put("sha1sum", "named like a command");
  ts::LinkAs(bin_, "sha1sum.exe");
  ts::LinkAs(bin_, "MD5SUM");
  ts::LinkAs(bin_, "sha256sum.tar.gz");
  ts::LinkAs(bin_, "sha1sum (deleted)");
  const struct {
    std::string name;
    std::vector<std::string> args;
    std::string out;
  } rows[] = {
      {"sha1sum.exe", {}, ts::ExpectedHex("sha1sum", "in") + "\n"},
      {"sha256sum.tar.gz", {}, ""},  // Only the last extension goes: sha256sum.tar.
      {"MD5SUM", {}, ""},
      {"sha1sum (deleted)", {}, ""},  // A name of its own, not the system's note.
      {"MD5SUM", {"md5sum"}, ts::ExpectedHex("md5sum", "in") + "\n"},
      {"md5sum", {"sha1sum"}, Line("md5sum", "named like a command", "sha1sum")},
      {"md5sum", {"nosuchfile"}, ""},
      {"md5sum", {"*.nothing"}, ""},
      {"omnisum", {}, ""},
      {"omnisum", {"a.txt"}, ""},
      {"omnisum", {"Sha256sum"}, ""},
      {"omnisum", {"sha256sum", "a.txt"}, Line("sha256sum", "alpha", "a.txt")},
      {"omnisum", {"sha256sum"}, ts::ExpectedHex("sha256sum", "in") + "\n"},
      {"omnisum", {"sha3sum384", "sha3sum384"}, ""},
      {"md5sum", {"a.txt", "-author"}, Line("md5sum", "alpha", "a.txt")},
      {"md5sum", {"-install=", "a.txt"}, Line("md5sum", "alpha", "a.txt")},
      {"md5sum", {"-author=false", "a.txt"}, Line("md5sum", "alpha", "a.txt")},
  };
  for (const auto& row : rows) {
    // Standard input is offered in every row, so a row that expects "" also shows that it was not
    // digested. Its line feed is trimmed, hence the digests of "in".
    const RunResult r = As(row.name, row.args, Input("in\n"));
    EXPECT_EQ(r.out, row.out) << row.name << " " << testing::PrintToString(row.args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // After "--" a leading dash no longer makes an option, so "-x" is looked up as a file.
  Put("-x", "dash");
  EXPECT_EQ(As("md5sum", {"--", "-x"}).out, Line("md5sum", "dash", "-x"));
  // A name removed since the start is still the name the program started
  // under, though the system notes it as "sha512sum (deleted)".
  if (std::getenv("OMNISUM_EMULATED") != nullptr) {
    GTEST_SKIP() << "under qemu-user, whose record of the running file's path never notes a "
                    "removed name, a start through /proc/self/fd has no name of the nine";
  }
  RunOptions removed = Input("in\n");
  removed.working_directory = work_;
  // Here "md5sum" must be taken as a file, which does not exist, so nothing is printed. Had the
  // start name been lost, the argument would choose the algorithm and the digest of "in" would
  // appear, as in the MD5SUM row above.
  EXPECT_EQ(ts::RunRemoved(bin_ + "/sha512sum", {"sha512sum", "md5sum"}, removed).out, "");
  EXPECT_EQ(ts::RunRemoved(bin_ + "/sha384sum", {"sha384sum"}, removed).out,
            ts::ExpectedHex("sha384sum", "in") + "\n");
}

// The first option that asks for help or is in error decides: "-h -v" ends with status 0, "-v -h"
// with 2. An unknown flag is reported with one dash and without its value, so "--v=1" gives "-v",
// and bytes that do not print are escaped in the message.
TEST_F(CliTest, ParserMessagesAndStatus) {
  const struct {
    std::vector<std::string> args;
    std::string err_first_line;  // Empty: the usage listing alone.
    int status;
  } rows[] = {
      {{"-h"}, "", 0},
      {{"--help"}, "", 0},
      {{"-help=1"}, "", 0},
      {{"-h", "-v"}, "", 0},
      {{"-v", "-h"}, "flag provided but not defined: -v\n", 2},
      {{"--v=1"}, "flag provided but not defined: -v\n", 2},
      {{"---x"}, "bad flag syntax: ---x\n", 2},
      {{"---h"}, "bad flag syntax: ---h\n", 2},
      {{"-install"}, "flag needs an argument: -install\n", 2},
      {{"-author="}, "invalid boolean value \"\" for -author: parse error\n", 2},
      {{"-author=\xff\n"}, "invalid boolean value \"\\xff\\n\" for -author: parse error\n", 2},
  };
  for (const auto& row : rows) {
    // Differs from the name of the file that is run, which shows that the usage heading repeats
    // argv[0] as typed.
    std::vector<std::string> argv = {"./as-typed"};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    RunOptions options;
    options.working_directory = work_;
    const RunResult r = ts::Run(bin_ + "/md5sum", argv, options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, row.err_first_line + "Usage of ./as-typed:\n" + std::string(kUsage));
    EXPECT_EQ(r.status, row.status);
  }
}

// Lines are sorted by the bytes of the path, and equal paths give one line: "b.txt" is both named
// and matched by "*.txt". "./a.txt" and "a.txt" are different paths to one file, so both stay, the
// first ahead because '.' is less than 'a'. The folder and the missing name give no line and no
// message.
TEST_F(CliTest, FileLinesAreSortedAndDeduplicated) {
  Put("b.txt", "bravo");
  Put("a.txt", "alpha");
  Put("sp ace", "s");
  Put("line\nfeed", "l");
  ts::MakeDirectory(work_ + "/dir");
  const RunResult r = As("md5sum", {"b.txt", "*.txt", "./a.txt", "dir", "missing", "sp*", "line*"});
  EXPECT_EQ(r.out, Line("md5sum", "alpha", "./a.txt") + Line("md5sum", "alpha", "a.txt") +
                       Line("md5sum", "bravo", "b.txt") + Line("md5sum", "l", "line\nfeed") +
                       Line("md5sum", "s", "sp ace"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(CliTest, FilesAroundTheBufferSize) {
  std::string expected;
  for (std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 16384u, 100000u}) {
    // The letter changes with the size, 8191 % 26 = 1 giving 'b' and 8192 giving 'c', so
    // neighbouring sizes differ in content as well as in length.
    const std::string content(size, static_cast<char>('a' + size % 26));
    // Adding 100000 keeps each number at six digits, so the order of the names is that of the
    // sizes: f100000, f100001, f108191 and on to f200000.
    const std::string name = "f" + std::to_string(100000 + size);
    Put(name, content);
    expected += Line("sha3sum224", content, name);
  }
  EXPECT_EQ(As("sha3sum224", {"f*"}).out, expected);
}

// A device can be digested like a file: /dev/null yields the digest of no bytes. A file whose read
// fails loses its own line, and the next file still gets one.
TEST_F(CliTest, DevicesAndFilesWhoseReadFails) {
  EXPECT_EQ(As("md5sum", {"/dev/null"}).out, Line("md5sum", "", "/dev/null"));
  // /proc/self/mem opens, but reading its first page fails: no line.
  Put("z", "zulu");
  EXPECT_EQ(As("md5sum", {"/proc/self/mem", "z"}).out, Line("md5sum", "zulu", "z"));
}

TEST_F(CliTest, UnreadableFileGivesNoLine) {
  Put("open", "o");
  Put("shut", "s");
  ASSERT_EQ(chmod((work_ + "/shut").c_str(), 0), 0);
  // Lets a user other than the owner pass through the scratch folder to the two folders below it.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  RunOptions options;
  if (geteuid() == 0) {
    // Root reads everything: drop to an unprivileged user for this run.
    for (const std::string& folder : {bin_, work_}) {
      const std::string why = ts::WhyAnotherUserCannotEnter(folder);
      if (!why.empty()) GTEST_SKIP() << why;
    }
    // Mode 0 does not stop root from reading, so without this the unreadable file would get a
    // line.
    options.prefix = ts::AsAnotherUser();
  }
  const RunResult r = As("md5sum", {"open", "shut"}, options);
  EXPECT_EQ(r.out, Line("md5sum", "o", "open"));
  EXPECT_EQ(r.status, 0);
}

// A line must not be held back while the next file blocks. The writer leaves the pipe unopened
// until it has seen the first line in the output file, so a program that buffers its lines would
// still be waiting in its open.
TEST_F(CliTest, NamedPipeLineFollowsTheLineBeforeIt) {
  Put("a.txt", "alpha");
  const std::string fifo = work_ + "/b.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string out_path = dir_ + "/out";
  bool first_line_was_out = false;
  std::thread writer([&] {
    // The program blocks opening the pipe; the previous line must be out by then.
    for (int i = 0; i < 6000 && !first_line_was_out; ++i) {
      std::ifstream seen(out_path);
      std::stringstream text;
      text << seen.rdbuf();
      first_line_was_out = text.str() == Line("md5sum", "alpha", "a.txt");
      if (!first_line_was_out) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reached even when the line never showed up within 6000 rounds of 10 ms, so that the program
    // gets its input and the test fails instead of hanging.
    WriteInTwoPieces(fifo);
  });
  RunOptions options;
  options.stdout_kind = RunOptions::Stdout::kFile;
  options.stdout_path = out_path;
  const RunResult r = As("md5sum", {"a.txt", "b.fifo"}, options);
  // Must come before the flag is read, as the thread writes it without a lock.
  writer.join();
  EXPECT_TRUE(first_line_was_out);
  std::ifstream result(out_path);
  std::stringstream text;
  text << result.rdbuf();
  EXPECT_EQ(text.str(), Line("md5sum", "alpha", "a.txt") + Line("md5sum", "piped", "b.fifo"));
  EXPECT_EQ(r.status, 0);
  // The same pipe as standard input, named /dev/stdin to get the exact bytes.
  std::thread stdin_writer([&] { WriteInTwoPieces(fifo); });
  RunOptions from_pipe;
  from_pipe.stdin_kind = RunOptions::Stdin::kFile;
  from_pipe.stdin_path = fifo;
  EXPECT_EQ(As("md5sum", {"/dev/stdin"}, from_pipe).out, Line("md5sum", "piped", "/dev/stdin"));
  stdin_writer.join();
}

// An ignored or blocked SIGPIPE is inherited across exec, and a write would then fail with EPIPE
// instead of ending the run. The program has to die of the signal in all three states, for file
// lines and for a standard input digest alike.
TEST_F(CliTest, BrokenPipeKillsWhateverTheSignalsStateAtStart) {
  Put("a", "1");
  for (auto state : {RunOptions::Sigpipe::kDefault, RunOptions::Sigpipe::kIgnored,
                     RunOptions::Sigpipe::kBlocked}) {
    RunOptions options;
    options.stdout_kind = RunOptions::Stdout::kReaderGone;
    options.sigpipe = state;
    const RunResult files = As("md5sum", {"a"}, options);
    EXPECT_EQ(files.signal, SIGPIPE);
    options.input = "x";
    EXPECT_EQ(As("md5sum", {}, options).signal, SIGPIPE);
  }
}

// A failed write neither ends the run nor changes the status, whether the output is full or
// closed; only a broken pipe kills.
TEST_F(CliTest, OtherWriteFailuresLoseTheLineAndTheRunGoesOn) {
  Put("a", "1");
  Put("b", "2");
  RunOptions full;
  full.stdout_kind = RunOptions::Stdout::kFile;
  // Every write to this device fails with ENOSPC, as on a full disk.
  full.stdout_path = "/dev/full";
  RunResult r = As("md5sum", {"a", "b"}, full);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.signal, 0);
  RunOptions closed;
  closed.stdout_kind = RunOptions::Stdout::kClosed;
  r = As("md5sum", {"a", "b"}, closed);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// libcrypto's configuration and environment change no output in any build:
// a configuration that would refuse every digest outside a FIPS provider is
// never read, neither modules nor capability masks alter a digest, and a
// capability claim the processor cannot honour (AMD's XOP, bit 43, which
// SHA-384 and SHA-512 would then use) crashes nothing. The locale is not
// the program's either.
TEST_F(CliTest, LibcryptoConfigurationChangesNothing) {
  Put("a.txt", "alpha");
  Put("refusing.cnf",
      "openssl_conf = init\n[init]\nalg_section = algorithms\n"
      "[algorithms]\ndefault_properties = \"fips=yes\"\n");
  const std::vector<std::vector<std::string>> environments = {
      {"OPENSSL_CONF=" + work_ + "/refusing.cnf"},
      {"OPENSSL_MODULES=" + work_},
      {"OPENSSL_ia32cap=0:0"},
      {"OPENSSL_CONF=" + work_ + "/refusing.cnf", "OPENSSL_MODULES=/nonexistent",
       "OPENSSL_ia32cap=~0x200000200000000"},
      {"OPENSSL_ia32cap=0x80000000000"},
      {"LC_ALL=tr_TR.UTF-8", "LANG=C.UTF-8", "LC_CTYPE=POSIX", "LANGUAGE=tr"},
  };
  // Each name runs under each environment twice, by standard input and by file. Both digest
  // "alpha", since the line feed of the input is trimmed.
  for (std::string_view name : HashNames) {
    const std::string expected_stdin = ts::ExpectedHex(name, "alpha") + "\n";
    const std::string expected_file = Line(name, "alpha", "a.txt");
    for (const std::vector<std::string>& environment : environments) {
      // Names only the first variable, so a set with several is recognised by that one.
      SCOPED_TRACE(std::string(name) + " with " + environment.front());
      RunOptions options = Input("alpha\n");
      options.environment = environment;
      RunResult r = As(std::string(name), {}, options);
      EXPECT_EQ(r.out, expected_stdin);
      EXPECT_EQ(r.signal, 0);
      options.input.clear();
      r = As(std::string(name), {"a.txt"}, options);
      EXPECT_EQ(r.out, expected_file);
      EXPECT_EQ(r.signal, 0);
    }
  }
}

// Every argument is a pattern, so file names from find must have their
// pattern characters escaped, and a name may look like an option; the
// pipeline the README gives handles both, and every file of a tree whose
// names hold all of them gets its line once.
TEST_F(CliTest, EscapedFindOutputDigestsEveryFile) {
  const std::vector<std::string> names = {"plain",       "star*",  "what?",       "[class]",
                                          "a[1].txt",    "a1.txt", "back\\slash", "brace]",
                                          "mixed*?[\\]", "-x",     "--",          "-author"};
  ts::MakeDirectory(work_ + "/sub[dir]");
  std::string expected;
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    Put(name, name);
    // The content differs from that of the file of the same name one folder up, so a line with the
    // right path but the wrong file's digest is noticed.
    Put("sub[dir]/" + name, "sub" + name);
    paths.push_back(name);
    paths.push_back("sub[dir]/" + name);
  }
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    // 9 is the length of "sub[dir]/": "sub[dir]/star*" gives "star*", and a path without a slash
    // is taken whole.
    const std::string base = path.substr(path.find('/') == std::string::npos ? 0 : 9);
    expected +=
        Line("sha256sum", path.find("sub[dir]") != std::string::npos ? "sub" + base : base, path);
  }
  RunOptions options;
  options.working_directory = work_;
  // find prints paths without "./", each ended by a NUL, and sed puts a backslash before ], [, *,
  // ? and \. Unescaped, "a[1].txt" would match "a1.txt" and not itself. The program's path is
  // passed as $0, which keeps it out of the script's quoting, and "--" lets "-x" and "-author"
  // through as files. The 24 paths fit one xargs run, so the program sorts them all together.
  const RunResult r =
      ts::Run("/bin/sh",
              {"sh", "-c",
               "find . -type f -printf '%P\\0' | LC_ALL=C sed -z 's/[][*?\\\\]/\\\\&/g' | "
               "xargs -0 \"$0\" --",
               bin_ + "/sha256sum"},
              options);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace omnisum
