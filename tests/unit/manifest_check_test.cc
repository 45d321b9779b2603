// omnisum-shard -c's two halves without a tree on disk: a manifest's text
// read into records, and a tree's outcome held against them.
#include "shard/manifest_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/sys_io.h"
#include "shard/manifest_records.h"
#include "tests/scratch.h"

namespace omnisum {
namespace {

// md5sum's 32 hex digits: short rows. `d` is the digest's every byte.
std::string Hex(unsigned char d) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < 16; ++i) hex += {kDigits[d >> 4], kDigits[d & 15]};
  return hex;
}

std::string Record(unsigned char d, std::string_view path) {
  return Hex(d) + "  " + std::string(path) + "\n";
}

// The paths of a usable manifest in the order the comparison reads them, or
// "line N: WHY" for an unusable one.
std::vector<std::string> Parse(const std::string& text, AlgorithmName algorithm = "md5sum") {
  Manifest manifest;
  manifest.text = text;
  const ManifestProblem problem = ParseManifest(algorithm, &manifest);
  if (problem.line != 0) return {"line " + std::to_string(problem.line) + ": " + problem.why};
  std::vector<std::string> paths;
  SortedRecords records;
  StartSorted(manifest, &records);
  omnisum::Record record;
  while (NextSorted(&records, &record)) paths.emplace_back(record.path);
  return paths;
}

using Paths = std::vector<std::string>;

TEST(ParseManifest, UsableManifests) {
  const std::string h = Hex(0xab);
  const struct {
    std::string text;
    Paths paths;
  } rows[] = {
      {"", {}},
      {Record(1, "a") + Record(2, "b/c"), {"a", "b/c"}},
      // Out of order, as another tool lists them: sorted, bytes unsigned.
      {Record(1, "b") + Record(2, "\xc3\xa9") + Record(3, "a-c") + Record(4, "a/b"),
       {"a-c", "a/b", "b", "\xc3\xa9"}},
      // Uppercase digits; a path holding spaces, ": " and leading blanks.
      {"ABCDEF0123456789ABCDEF0123456789  a b: c\n" + Record(1, "  d"), {"  d", "a b: c"}},
      // A name holding line feeds, whose next lines are no record.
      {Record(1, "a\nb\n\nc") + Record(2, "d"), {"a\nb\n\nc", "d"}},
      // A name ending in a line feed leaves an empty line.
      {Record(1, "a\n") + Record(2, "b"), {"a\n", "b"}},
      // Lines that are records at no width continue the name: one space, a
      // cut digest, a digest with no path.
      {Record(1, "a\n" + h + " b\n" + h.substr(1) + "  c\n" + h + "  "),
       {"a\n" + h + " b\n" + h.substr(1) + "  c\n" + h + "  "}},
      // The limit: a second line that can be taken for a record is one.
      {Record(1, "a\n" + h + "  b"), {"a", "b"}},
      // A name that starts with a line feed: a first line of a digest alone,
      // then the name's lines.
      {Record(1, "\nx") + Record(2, "y"), {"\nx", "y"}},
      {Record(1, "a") + Record(2, "\n") + Record(3, "\n\n" + h + "  "),
       {"\n", "\n\n" + h + "  ", "a"}},
      // A digest alone before a record continues the name before it.
      {Record(1, "a\n" + h + "  ") + Record(2, "b"), {"a\n" + h + "  ", "b"}},
      // A record of another width after a name's line feed continues it.
      {Record(1, "a\n" + std::string(64, 'e') + "  c"), {"a\n" + std::string(64, 'e') + "  c"}},
      // coreutils' forms: the binary marker, a leading "./", escapes.
      {Hex(1) + " *b\n" + Hex(2) + "  ./a\n" + Hex(3) + " *././c\n", {"a", "b", "c"}},
      {Record(1, "./"), {"./"}},
      {"\\" + Record(1, "a\\nb\\\\c\\r") + "\\" + Hex(2) + " *.\\\\\n", {".\\", "a\nb\\c\r"}},
      // An escaped record's next lines, of no record, continue it as they are.
      {"\\" + Record(1, "a\\nb\nc\\n"), {"a\nb\nc\\n"}},
  };
  for (const auto& row : rows) EXPECT_EQ(Parse(row.text), row.paths) << row.text;
}

TEST(ParseManifest, UnusableManifestsNameTheFirstBadLine) {
  const std::string sha256(64, 'a');
  const struct {
    std::string text;
    AlgorithmName algorithm;
    std::string problem;
  } rows[] = {
      {"x\n", "md5sum", "line 1: not a record of md5sum: 32 hex digits, two spaces and a path"},
      {Hex(1) + " a\n", "md5sum", "line 1: not a record"},
      {Hex(1) + "  \n", "md5sum", "line 1: not a record"},
      {"\\" + Record(1, "a\\q"), "md5sum", "line 1: not a record"},
      {"\\" + Record(1, "a\\"), "md5sum", "line 1: not a record"},
      // A digest alone is a record only before a name's line.
      {Hex(1) + "  \n" + Record(2, "a"), "md5sum", "line 1: not a record"},
      {sha256 + "  a\n", "md5sum",
       "line 1: a digest of 64 hex digits, as sha256sum and sha3sum256 give, where md5sum gives "
       "32"},
      {Record(1, "a") + Record(2, "b"), "sha512sum",
       "line 1: a digest of 32 hex digits, as md5sum gives, where sha512sum gives 128"},
      {"\\" + sha256 + "  a\n", "md5sum", "line 1: a digest of 64 hex digits"},
      {Record(1, "a") + Record(2, "b").substr(0, 20), "md5sum",
       "line 2: cut short: the last line ends in no line feed"},
      {Record(1, "a") + Hex(2) + "  b", "md5sum", "line 2: cut short"},
      {Record(1, "a") + "b", "md5sum", "line 2: cut short"},
      {Record(1, "a") + Record(2, "b") + Record(3, "b"), "md5sum",
       "line 3: b again, first on line 2"},
      // Out of order, the first repeat by line, not by path.
      {Record(1, "b") + Record(2, "a") + Record(3, "c") + Record(4, "a") + Record(5, "b"), "md5sum",
       "line 4: a again, first on line 2"},
      {Record(1, "b") + Record(2, "c") + Record(3, "b") + Hex(4) + "  y", "md5sum",
       "line 3: b again, first on line 1"},
      // A cut record is none: its path repeats nothing.
      {Record(1, "b") + Record(2, "a") + Hex(3) + "  a", "md5sum", "line 3: cut short"},
      // A path named two ways is named twice.
      {Record(1, "a") + Hex(2) + " *./a\n", "md5sum", "line 2: a again, first on line 1"},
      {Record(1, "b") + "\\" + Record(2, "a\\nb") + Record(3, "a\nb"), "md5sum",
       "line 3: a\nb again, first on line 2"},
      {Record(1, "a\nb") + Record(2, "a\nb"), "md5sum", "line 3: a\nb again, first on line 1"},
  };
  for (const auto& row : rows) {
    const Paths got = Parse(row.text, row.algorithm);
    ASSERT_EQ(got.size(), 1u) << row.text;
    EXPECT_EQ(got[0].substr(0, row.problem.size()), row.problem) << row.text;
  }
}

// The first line is judged as soon as its start tells: a device that never
// ends is refused at its first bytes.
TEST(FirstLineProblem, DecidedAsSoonAsTheStartTells) {
  const std::string h = Hex(1);
  const struct {
    std::string text;
    bool decided;
    std::string problem;  // Its start; "" for none.
  } rows[] = {
      {"", false, ""},
      {"0", false, ""},
      {"\\" + h + " ", false, ""},
      {h + "  a", true, ""},
      {h + " *", false, ""},
      {"\\" + h + "  a\\", true, ""},
      {std::string(4, '\0'), true, "not a record of md5sum"},
      {"x", true, "not a record of md5sum"},
      {std::string(129, 'a'), true, "not a record of md5sum"},
      {std::string(64, 'a') + "  x", true, "a digest of 64 hex digits"},
      {h + "x", true, "not a record of md5sum"},
      {h + "  a\n", true, ""},
      // A digest alone waits for the line after it.
      {h + "  \n", false, ""},
      {h + "  \nx\n", true, ""},
      {h + "  \n" + h + "  b\n", true, "not a record of md5sum"},
  };
  for (const auto& row : rows) {
    bool decided = !row.decided;
    const ManifestProblem problem = FirstLineProblem("md5sum", row.text, &decided);
    EXPECT_EQ(decided, row.decided) << row.text;
    EXPECT_EQ(problem.why.substr(0, row.problem.size()), row.problem) << row.text;
    EXPECT_EQ(problem.line, row.problem.empty() ? 0u : 1u) << row.text;
  }
}

// A file read in pieces yields what its bytes in memory yield, a record
// across the pieces' seams included; a file whose size is not what it was
// says so.
TEST(RecordReader, FileInPiecesAsTheBytes) {
  std::string text;
  for (int i = 0; i < 40000; ++i) {
    text += Record(static_cast<unsigned char>(i), "d/" + std::to_string(100000 + i) + "\nx\n");
  }
  const std::string folder = testing_support::MakeScratchDirectory();
  const std::string path = folder + "/m";
  testing_support::WriteFile(path, text);
  const Result<int> fd = OpenForReading(path);
  ASSERT_EQ(fd.error, kNoError);
  const auto read = [&](int from, std::uint64_t size, RecordReader* reader) {
    StartReading(text, from, size, "md5sum", reader);
    std::vector<std::string> got;
    omnisum::Record record;
    while (ReadRecord(reader, &record)) {
      got.push_back(std::string(record.digest) + " " + std::string(record.path));
    }
    return got;
  };
  RecordReader in_memory;
  RecordReader in_file;
  const std::vector<std::string> expected = read(-1, 0, &in_memory);
  EXPECT_EQ(expected.size(), 40000u);
  EXPECT_EQ(read(fd.value, text.size(), &in_file), expected);
  EXPECT_EQ(in_file.changed, "");
  EXPECT_TRUE(in_file.in_order);
  read(fd.value, text.size() + 1, &in_file);
  EXPECT_EQ(in_file.changed, "shrank");
  read(fd.value, text.size() - 1, &in_file);
  EXPECT_EQ(in_file.changed, "grew");
  CloseDescriptor(fd.value);
  testing_support::RemoveTree(folder);
}

// A tree's files as the tree engine hands them over, in path order: (path,
// digest byte or an errno as a negative number); a path ending in '/' is a
// folder the walk went past, with that errno. A path of kLeftOut is one
// that -x left out, a folder's ending in '/'.
using TreeFiles = std::vector<std::pair<std::string, int>>;
constexpr int kLeftOut = std::numeric_limits<int>::min();

std::vector<std::string> Compare(const TreeFiles& tree, const std::string& text,
                                 bool listed_only = false) {
  Manifest manifest;
  manifest.text = text;
  EXPECT_EQ(ParseManifest("md5sum", &manifest).why, "");
  SortedRecords records;
  StartSorted(manifest, &records);
  std::vector<std::string> lines;
  ManifestMerge merge;
  StartMerge(
      &records, listed_only,
      [&](Difference kind, std::string_view path) {
        std::string line;
        AppendReportLine(kind, path, &line);
        lines.push_back(line);
      },
      &merge);
  for (const auto& [path, outcome] : tree) {
    const std::string_view whole = path;
    if (outcome == kLeftOut) {
      TakeDigested(&merge, {whole, {}, nullptr, 16, kNoError, false, true});
      continue;
    }
    const Error error = outcome >= 0 ? kNoError : -outcome;
    const std::vector<unsigned char> digest(16,
                                            static_cast<unsigned char>(outcome >= 0 ? outcome : 0));
    if (whole.back() == '/') {
      TakeDigested(&merge, {whole, {}, nullptr, 16, error, true});
      continue;
    }
    const std::size_t slash = whole.rfind('/');
    const std::size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
    TakeDigested(&merge,
                 {whole.substr(0, name_at), whole.substr(name_at), digest.data(), 16, error});
  }
  FinishMerge(&merge);
  return lines;
}

TEST(CompareWithManifest, EachDifferenceOnceInPathOrder) {
  const std::string manifest = Record(1, "a") + Record(2, "b") + Record(3, "c/d") +
                               Record(4, "c/e") + Record(5, "f") + Record(6, "g") + Record(7, "h") +
                               Record(8, "z");
  const TreeFiles tree = TreeFiles({{"0", 9},
                                    {"a", 1},
                                    {"b", 0x22},
                                    {"c/e", 4},
                                    {"c/f", -EACCES},
                                    {"f", -kNoLongerAFile},
                                    {"g", -EIO},
                                    {"h", 7},
                                    {"i", -kNoLongerAFile}});
  EXPECT_EQ(Compare(tree, manifest),
            (Paths{"new: 0\n", "changed: b\n", "missing: c/d\n", "unreadable: c/f\n",
                   "missing: f\n", "unreadable: g\n", "missing: z\n"}));
}

// Paths compared as unsigned bytes on both sides: a record missing just
// before a path with a byte of 0x80 or more, in order and not.
TEST(CompareWithManifest, HighBytesSortAfterLowOnes) {
  const TreeFiles tree = TreeFiles({{"a", 1}, {"\xc3\xa9", 2}, {"\xff", 3}});
  const std::string missing = Record(1, "a") + Record(4, "y") + Record(2, "\xc3\xa9") +
                              Record(5, "\xc3\xaa") + Record(3, "\xff");
  const Paths report = {"missing: y\n", "missing: \xc3\xaa\n"};
  EXPECT_EQ(Compare(tree, missing), report);
  const std::string shuffled = Record(3, "\xff") + Record(4, "y") + Record(1, "a") +
                               Record(5, "\xc3\xaa") + Record(2, "\xc3\xa9");
  EXPECT_EQ(Compare(tree, shuffled), report);
}

// -e: the files the manifest does not name are not reported, whatever they
// are; those it names are, as without it.
TEST(CompareWithManifest, ListedOnly) {
  const TreeFiles tree =
      TreeFiles({{"a", 1}, {"b", 2}, {"c", -EACCES}, {"d", 9}, {"e", -EIO}, {"sub/f", 3}});
  const std::string manifest = Record(1, "a") + Record(4, "d") + Record(5, "e") + Record(6, "z");
  EXPECT_EQ(Compare(tree, manifest, true),
            (Paths{"changed: d\n", "unreadable: e\n", "missing: z\n"}));
  EXPECT_EQ(Compare(tree, Record(1, "a") + Record(3, "sub/f"), true), Paths{});
  EXPECT_EQ(Compare(tree, Record(1, "a") + Record(3, "sub/f")),
            (Paths{"new: b\n", "unreadable: c\n", "new: d\n", "unreadable: e\n"}));
}

// A folder the walk went past is one line in its place; its records are
// neither missing nor new, a name that only starts the same is not its.
TEST(CompareWithManifest, UnreadableFolderInItsPlace) {
  const TreeFiles tree = {{"a", 1},   {"c-x", 9},     {"c/", -EACCES}, {"cd", 5},
                          {"e/f", 6}, {"e/g/", -EIO}, {"z/", -EACCES}};
  const std::string manifest = Record(1, "a") + Record(2, "b") + Record(3, "c-x") +
                               Record(4, "c/d") + Record(4, "c/e/f") + Record(5, "cd") +
                               Record(6, "e/f") + Record(7, "e/g/h") + Record(8, "e/h");
  EXPECT_EQ(Compare(tree, manifest),
            (Paths{"missing: b\n", "changed: c-x\n", "unreadable: c/\n", "unreadable: e/g/\n",
                   "missing: e/h\n", "unreadable: z/\n"}));
}

// What -x left out reports nothing in its place: a folder's records below
// it, and a file's own record, are passed over; a name that only starts the
// same is not its, and the records around it are missing as ever, in order
// and not.
TEST(CompareWithManifest, LeftOutPathsInTheirPlace) {
  const TreeFiles tree = {{"a", 1},   {"bound", kLeftOut}, {"bound.x", 3},
                          {"m-x", 4}, {"m/", kLeftOut},    {"mz", 6}};
  const std::string manifest = Record(1, "a") + Record(2, "b") + Record(9, "bound") +
                               Record(3, "bound.x") + Record(5, "bound/y") + Record(4, "m-x") +
                               Record(5, "m/f") + Record(5, "m/g/h") + Record(6, "mz") +
                               Record(7, "z");
  const Paths report = {"missing: b\n", "missing: bound/y\n", "missing: z\n"};
  EXPECT_EQ(Compare(tree, manifest), report);
  const std::string shuffled = Record(5, "m/g/h") + Record(7, "z") + Record(9, "bound") +
                               Record(1, "a") + Record(5, "bound/y") + Record(6, "mz") +
                               Record(4, "m-x") + Record(2, "b") + Record(5, "m/f") +
                               Record(3, "bound.x");
  EXPECT_EQ(Compare(tree, shuffled), report);
}

TEST(CompareWithManifest, MatchingTreesPrintNothing) {
  const std::vector<std::pair<std::string, int>> files = {
      {"a\nb", 1}, {"a b: c", 2}, {"a-c", 3}, {"a/b", 4}, {"z", 5}, {"\xc3\xa9", 6}};
  std::string in_order;
  std::string reversed;
  for (const auto& [path, digest] : files) {
    in_order += Record(static_cast<unsigned char>(digest), path);
    reversed.insert(0, Record(static_cast<unsigned char>(digest), path));
  }
  EXPECT_EQ(Compare(files, in_order), Paths{});
  EXPECT_EQ(Compare(files, reversed), Paths{});
  // Uppercase digits are the same digest.
  EXPECT_EQ(Compare(TreeFiles({{"a", 0xab}}), "ABABABABABABABABABABABABABABABAB  a\n"), Paths{});
  EXPECT_EQ(Compare(TreeFiles({{"a", 0xab}}), "ABABABABABABABABABABABABABABABAC  a\n"),
            Paths{"changed: a\n"});
}

TEST(CompareWithManifest, EmptySides) {
  EXPECT_EQ(Compare(TreeFiles({}), ""), Paths{});
  EXPECT_EQ(Compare(TreeFiles({}), Record(1, "a") + Record(2, "b\nc")),
            (Paths{"missing: a\n", "\\missing: b\\nc\n"}));
  EXPECT_EQ(Compare(TreeFiles({{"a", 1}, {"b/c", 2}}), ""), (Paths{"new: a\n", "new: b/c\n"}));
}

TEST(AppendReportLine, KindFirstThenThePath) {
  const struct {
    Difference kind;
    std::string_view path;
    std::string_view line;
  } rows[] = {
      {Difference::kChanged, "a", "changed: a\n"},
      {Difference::kMissing, "x: missing: y", "missing: x: missing: y\n"},
      {Difference::kNew, "\\ a\\b", "new: \\ a\\b\n"},
      {Difference::kUnreadable, " \xff", "unreadable:  \xff\n"},
      {Difference::kNew, "a\nnew: b\\c", "\\new: a\\nnew: b\\\\c\n"},
      {Difference::kChanged, "\n", "\\changed: \\n\n"},
      // What a terminal would act on is escaped, as the line feed is.
      {Difference::kNew, "a\r", "\\new: a\\r\n"},
      {Difference::kMissing, "\x1b[2J\\\t\x7f\x01", "\\missing: \\x1b[2J\\\\\\t\\x7f\\x01\n"},
      {Difference::kNew,
       "\xc2\x9b"
       "1m\xc2\xa0\xc3\xa9\xe2\x82\xac",
       "\\new: \\xc2\\x9b1m\xc2\xa0\xc3\xa9\xe2\x82\xac\n"},
      {Difference::kNew, "\xc2", "new: \xc2\n"},
  };
  for (const auto& row : rows) {
    std::string line = "before\n";
    AppendReportLine(row.kind, row.path, &line);
    EXPECT_EQ(line, "before\n" + std::string(row.line)) << row.path;
  }
}

TEST(SummaryText, EveryKindCounted) {
  EXPECT_EQ(SummaryText({1, 20, 300, 4000}), "1 changed, 20 missing, 300 new, 4000 unreadable");
}

}  // namespace
}  // namespace omnisum
