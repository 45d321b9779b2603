// omnisum-shard's parts that are cheaper to check alone: the command line
// (-X's files among it) and the progress line's text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shard/options.h"
#include "shard/progress.h"
#include "tests/scratch.h"
#include "tree/exclusion.h"

namespace omnisum {
namespace {

using testing_support::MakeScratchDirectory;
using testing_support::RemoveTree;
using testing_support::WriteFile;

// Builds the argv that main would get. The words are taken by value, as argv points into their
// buffers and needs them writable. They are gone when this returns, so the result must not refer
// to them.
ParsedShardOptions Parse(std::vector<std::string> words) {
  // The program's name goes in before any pointer is taken, since a later insertion could move the
  // strings and leave the pointers dangling.
  words.insert(words.begin(), "omnisum-shard");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  // argv ends in a null that the count leaves out.
  argv.push_back(nullptr);
  return ParseShardOptions(static_cast<int>(words.size()), argv.data());
}

// A row names only what its words change; the other fields keep the values expected when an option
// is absent, which the row with no words checks by themselves. The rows' designated initializers
// must follow the order of the fields here.
struct OptionsCase {
  std::vector<std::string> words;
  std::string error{};  // A part of the message; "" for none.
  std::string algorithm = "sha256sum";
  // 0 here and in `names` means that the option was not given, as "-j 0" and "-n 0" are refused.
  // For `listers` and `readers` 0 is a count one may ask for.
  unsigned jobs = 0;
  unsigned names = 0;
  unsigned listers = 8;
  unsigned readers = 24;
  bool parallel = false;
  std::string logins{};
  std::string output{};
  bool quiet = false;
  bool help = false;
  bool version = false;
  std::string directory = ".";
  std::string manifest{};
  bool listed_only = false;
};

// A letter that takes a value uses the rest of its word or else the next word, so "-qj" "4" is -q
// and -j 4. After "--" a word is the folder even if it starts with a dash. --help and --version
// end the reading, so that the unknown -y behind them is no error.
TEST(ShardOptionsTest, WordsGiveOptionsOrAnError) {
  const OptionsCase cases[] = {
      {.words = {}},
      {.words = {"tree"}, .directory = "tree"},
      {.words = {"-j", "3", "-n", "2", "tree"}, .jobs = 3, .names = 2, .directory = "tree"},
      {.words = {"-j3", "-n2"}, .jobs = 3, .names = 2},
      {.words = {"-qj", "4"}, .jobs = 4, .quiet = true},
      {.words = {"-a", "md5sum"}, .algorithm = "md5sum"},
      {.words = {"-asha3sum256"}, .algorithm = "sha3sum256"},
      {.words = {"-o", "-", "--", "-x"}, .output = "-", .directory = "-x"},
      {.words = {"--", "--help"}, .directory = "--help"},
      {.words = {"--", "-"}, .directory = "-"},
      {.words = {"-"}, .directory = "-"},
      {.words = {"-j", "4096"}, .jobs = 4096},
      {.words = {"-n", "2147483647"}, .names = 2147483647},
      {.words = {"-l", "0", "-r0"}, .listers = 0, .readers = 0},
      {.words = {"-l256", "-r", "1024"}, .listers = 256, .readers = 1024},
      {.words = {"-ql", "3"}, .listers = 3, .quiet = true},
      {.words = {"-p", "-a", "/opt/x y/sum"}, .algorithm = "/opt/x y/sum", .parallel = true},
      {.words = {"-S", "2/:", "-a", "/c"}, .algorithm = "/c", .parallel = true, .logins = "2/:"},
      {.words = {"-ec", "m"}, .manifest = "m", .listed_only = true},
      {.words = {"-c", "m", "-qe"}, .quiet = true, .manifest = "m", .listed_only = true},
      {.words = {"-h"}, .help = true},
      {.words = {"--help", "-y"}, .help = true},
      {.words = {"--version"}, .version = true},
      {.words = {"-q", "--version", "-y"}, .quiet = true, .version = true},
      {.words = {"--", "--version"}, .directory = "--version"},
      {.words = {"-j", "0"}, .error = "-j 0"},
      {.words = {"-j", "08"}, .error = "-j 08"},
      {.words = {"-j", "x"}, .error = "-j x"},
      {.words = {"-j", "4097"}, .error = "-j 4097"},
      {.words = {"-j", "99999999999"}, .error = "-j 99999999999"},
      {.words = {"-n", "01"}, .error = "-n 01"},
      {.words = {"-n", "0"}, .error = "-n 0"},
      {.words = {"-j"}, .error = "-j needs a value"},
      {.words = {"-l", "257"}, .error = "-l 257: not a count from 0 to 256"},
      {.words = {"-l", "00"}, .error = "-l 00"},
      {.words = {"-r", "1025"}, .error = "-r 1025: not a count from 0 to 1024"},
      {.words = {"-r", "01"}, .error = "-r 01"},
      {.words = {"-r", "-1"}, .error = "-r -1"},
      {.words = {"-r"}, .error = "-r needs a value"},
      {.words = {"-y"}, .error = "unknown option -y"},
      {.words = {"--all"}, .error = "unknown option --all"},
      {.words = {"-q", "--quiet", "tree"}, .error = "unknown option --quiet"},
      {.words = {"-e", "tree"}, .error = "-e goes only with -c"},
      {.words = {"a", "b"}, .error = "one folder at most"},
      {.words = {""}, .error = "empty folder name"},
      {.words = {"--", ""}, .error = "empty folder name"},
      {.words = {"-o", ""}, .error = "-o needs"},
      {.words = {"-S", ""}, .error = "-S needs"},
      {.words = {"-a", "nosuch"}, .error = "-a nosuch: no algorithm's name"},
      {.words = {"-a", "/usr/bin/sha256sum"}, .error = "serves only -p and -S"},
      {.words = {"-p", "-a", "bin/sha256sum"}, .error = "must be absolute"},
  };
  for (const OptionsCase& c : cases) {
    std::string words;
    // The brackets keep an empty word visible in the trace.
    for (const std::string& word : c.words) words += " [" + word + "]";
    SCOPED_TRACE(words);
    const ParsedShardOptions parsed = Parse(c.words);
    if (!c.error.empty()) {
      // The part looked for is not empty, so a command line accepted by mistake, with no message,
      // fails here as well.
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
      continue;
    }
    ASSERT_EQ(parsed.error, "");
    const ShardOptions& o = parsed.options;
    EXPECT_EQ(o.help, c.help);
    EXPECT_EQ(o.version, c.version);
    if (c.help || c.version) continue;
    EXPECT_EQ(o.algorithm, c.algorithm);
    // A leading slash makes a path of -a's value: "/opt/x y/sum" is one and "md5sum" is a name,
    // while "bin/sha256sum" is refused with an error.
    EXPECT_EQ(o.algorithm_is_path, c.algorithm[0] == '/');
    EXPECT_EQ(o.jobs, c.jobs);
    EXPECT_EQ(o.names, c.names);
    EXPECT_EQ(o.listers, c.listers);
    EXPECT_EQ(o.readers, c.readers);
    EXPECT_EQ(o.use_parallel, c.parallel);
    EXPECT_EQ(o.logins, c.logins);
    EXPECT_EQ(o.output, c.output);
    EXPECT_EQ(o.quiet, c.quiet);
    EXPECT_EQ(o.directory, c.directory);
    EXPECT_EQ(o.manifest, c.manifest);
    EXPECT_EQ(o.listed_only, c.listed_only);
  }
}

// -x, --exclude and -X: the patterns are compiled as they are read, so that
// one that is none ends the command line.
TEST(ShardOptionsTest, PartsLeftOutOrAnError) {
  const std::string root = MakeScratchDirectory();
  // The blank second line is passed over, unlike the empty pattern of "--exclude=", and the last
  // line counts though no newline ends it.
  WriteFile(root + "/patterns", "cache\n\n*.tmp\nvar/l[io]g");
  WriteFile(root + "/bad", "cache\n[\n");
  const struct {
    std::vector<std::string> words;
    std::string error;  // A part of the message; "" for none.
    // What -x sets. With "--exclude" "-x" it stays false, for there the second word is the
    // pattern, dash and all.
    bool one_file_system;
    std::vector<std::string_view> excluded;  // Paths from DIR left out,
    std::vector<std::string_view> kept;      // and some that are not.
  } cases[] = {
      {{"-x", "tree"}, "", true, {}, {"a", "cache"}},
      {{"-qxj2"}, "", true, {}, {}},
      {{"--exclude", "var/cache", "--exclude=*.o", "/"},
       "",
       false,
       {"var/cache", "a/b.o"},
       {"var/lib", "x/var/cache"}},
      {{"--exclude", "-x"}, "", false, {"a/-x"}, {"x"}},
      {{"-X", root + "/patterns", "-x"},
       "",
       true,
       {"a/cache", "b/c.tmp", "var/log", "var/lig"},
       {"var", "var/lag", "cachex"}},
      {{"-X" + root + "/patterns", "--exclude", "b"}, "", false, {"cache", "b"}, {"c"}},
      {{"--exclude"}, "--exclude needs a pattern", false, {}, {}},
      {{"--exclude", "a["}, "--exclude a[: a malformed pattern", false, {}, {}},
      {{"--exclude="}, "--exclude : an empty pattern", false, {}, {}},
      {{"--exclude", "/tmp"}, "", false, {"tmp"}, {"var/tmp"}},
      {{"-X"}, "-X needs a value", false, {}, {}},
      {{"-X", root + "/none"}, "/none: No such file or directory", false, {}, {}},
      {{"-X", root}, ": Is a directory", false, {}, {}},
      {{"-X", root + "/bad"}, "/bad: line 2: [: a malformed pattern", false, {}, {}},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const std::string& word : c.words) words += " [" + word + "]";
    SCOPED_TRACE(words);
    const ParsedShardOptions parsed = Parse(c.words);
    if (!c.error.empty()) {
      // Comparing a part lets the rows about -X leave out the scratch folder's path, as ": Is a
      // directory" does.
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
      continue;
    }
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.one_file_system, c.one_file_system);
    // A pattern without a slash matches a name at any depth, so "*.o" leaves out "a/b.o". One with
    // a slash starts at the folder itself, so "var/cache" spares "x/var/cache", and the leading
    // slash of "/tmp" leaves out "tmp" but not "var/tmp".
    for (const std::string_view path : c.excluded) {
      EXPECT_TRUE(IsExcluded(parsed.options.exclusions, path)) << path;
    }
    // Near misses: "cachex" shows that a pattern must cover the whole name, and "var" that a
    // folder stays when only something in it is left out.
    for (const std::string_view path : c.kept) {
      EXPECT_FALSE(IsExcluded(parsed.options.exclusions, path)) << path;
    }
  }
  RemoveTree(root);
}

// The rate is the bytes done over the seconds, and the time left is the bytes still to do over
// that rate: with 1 of 3 GiB done in 1 s, 2 GiB remain at 1.0 GiB/s, hence 0:02. At zero seconds
// there is no rate to give, and at a rate of 0 B/s no time left.
TEST(ShardProgressTest, TextGivesCountsBytesRateAndTimeLeft) {
  struct Case {
    std::uint64_t files_done, files_found, bytes_done, bytes_found;
    // While this is false more may be found, so both totals carry a '+' and no time left is given,
    // even where the rate is known.
    bool walk_ended;
    double seconds;
    std::string text;
  };
  // The larger sizes are shifted as ULL because 3 << 30 does not fit a 32-bit int, whereas 3 << 20
  // and 1 << 30 do.
  const Case cases[] = {
      {0, 0, 0, 0, false, 0, "omnisum-shard: 0 of 0+ files, 0 B of 0 B+"},
      {999, 1000, 1023, 1024, false, 1,
       "omnisum-shard: 999 of 1,000+ files, 1023 B of 1.0 KiB+, 1023 B/s"},
      {1234567, 1234567, 3 << 20, 3 << 20, true, 2,
       "omnisum-shard: 1,234,567 of 1,234,567 files, 3.0 MiB of 3.0 MiB, 1.5 MiB/s, 0:00 left"},
      {1, 2, 1 << 30, 3ULL << 30, true, 1,
       "omnisum-shard: 1 of 2 files, 1.0 GiB of 3.0 GiB, 1.0 GiB/s, 0:02 left"},
      {1, 2, 1 << 20, 3601ULL << 20, true, 1,
       "omnisum-shard: 1 of 2 files, 1.0 MiB of 3.5 GiB, 1.0 MiB/s, 1:00:00 left"},
      {1, 2, 0, 1 << 20, true, 5, "omnisum-shard: 1 of 2 files, 0 B of 1.0 MiB, 0 B/s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgressText(c.files_done, c.files_found, c.bytes_done, c.bytes_found, c.walk_ended,
                           c.seconds),
              c.text);
  }
}

// Below a minute the time is in tenths of a second, above it as a clock, and the choice must go by
// the rounded value: 59.94 gives "59.9 s", but 59.96 would round to 60.0 and so becomes "1:00".
// 3725 s is 3600 + 2 * 60 + 5, hence "1:02:05".
TEST(ShardProgressTest, SummaryGivesFilesBytesAndTime) {
  struct Case {
    std::uint64_t files, bytes;
    double seconds;
    std::string text;
  };
  const Case cases[] = {
      {0, 0, 0, "omnisum-shard: 0 files, 0 B in 0.0 s"},
      {1, 1023, 0.04, "omnisum-shard: 1 file, 1023 B in 0.0 s"},
      {1204, 40054374, 0.36, "omnisum-shard: 1,204 files, 38.2 MiB in 0.4 s"},
      {2, 5ULL << 40, 59.94, "omnisum-shard: 2 files, 5.0 TiB in 59.9 s"},
      {2, 1 << 20, 59.96, "omnisum-shard: 2 files, 1.0 MiB in 1:00"},
      {1000000, 3ULL << 30, 3725, "omnisum-shard: 1,000,000 files, 3.0 GiB in 1:02:05"},
  };
  for (const Case& c : cases) EXPECT_EQ(SummaryText(c.files, c.bytes, c.seconds), c.text);
}

}  // namespace
}  // namespace omnisum
