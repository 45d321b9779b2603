// omnisum-shard -c's two halves without a tree on disk: a manifest's text
// read into records, and a tree's outcome held against them.
#include "shard/manifest_check.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "shard/manifest_records.h"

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
  RecordCursor cursor;
  ManifestRecord record;
  while (NextRecord(manifest, &cursor, &record)) paths.emplace_back(RecordPath(manifest, record));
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
      {"\\" + Record(1, "a"), "md5sum", "line 1: not a record"},
      {sha256 + "  a\n", "md5sum",
       "line 1: a digest of 64 hex digits, as sha256sum and sha3sum256 give, where md5sum gives "
       "32"},
      {Record(1, "a") + Record(2, "b"), "sha512sum",
       "line 1: a digest of 32 hex digits, as md5sum gives, where sha512sum gives 128"},
      // A record of another width after a name's line feed ends the name.
      {Record(1, "a\nb") + sha256 + "  c\n", "md5sum",
       "line 3: a digest of 64 hex digits, as sha256sum and sha3sum256 give"},
      {Record(1, "a") + Record(2, "b").substr(0, 20), "md5sum",
       "line 2: cut short: the last line ends in no line feed"},
      {Record(1, "a") + Hex(2) + "  b", "md5sum", "line 2: cut short"},
      {Record(1, "a") + "b", "md5sum", "line 2: cut short"},
      {Record(1, "a") + Record(2, "b") + Record(3, "b"), "md5sum",
       "line 3: b again, first on line 2"},
      // Out of order, the first repeat by line, not by path.
      {Record(1, "b") + Record(2, "a") + Record(3, "c") + Record(4, "a") + Record(5, "b"), "md5sum",
       "line 4: a again, first on line 2"},
      {Record(1, "b") + Record(2, "c") + Record(3, "b") + sha256 + "  y\n", "md5sum",
       "line 3: b again, first on line 1"},
      // A repeat after a bad line is not the first bad line.
      {Record(1, "b") + Record(2, "a") + sha256 + "  c\n" + Record(3, "a"), "md5sum",
       "line 3: a digest of 64"},
      {Record(1, "a\nb") + Record(2, "a\nb"), "md5sum", "line 3: a\nb again, first on line 1"},
  };
  for (const auto& row : rows) {
    const Paths got = Parse(row.text, row.algorithm);
    ASSERT_EQ(got.size(), 1u) << row.text;
    EXPECT_EQ(got[0].substr(0, row.problem.size()), row.problem) << row.text;
  }
}

// A tree's files as the tree engine hands them over: (path, digest byte or
// an errno as a negative number) in path order.
using TreeFiles = std::vector<std::pair<std::string, int>>;
TreeFiles Tree(TreeFiles files) { return files; }

std::vector<std::string> Compare(const TreeFiles& tree, const std::string& text) {
  Manifest manifest;
  manifest.text = text;
  EXPECT_EQ(ParseManifest("md5sum", &manifest).why, "");
  std::vector<std::string> lines;
  const DifferenceReport report = [&](Difference kind, std::string_view path) {
    std::string line;
    AppendReportLine(kind, path, &line);
    lines.push_back(line);
  };
  ManifestComparison comparison;
  StartComparison(manifest, &comparison);
  for (const auto& [path, outcome] : tree) {
    const std::size_t slash = path.rfind('/');
    const std::string_view whole = path;
    const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
    const std::vector<unsigned char> digest(16,
                                            static_cast<unsigned char>(outcome >= 0 ? outcome : 0));
    CompareFile({whole.substr(0, name_at), whole.substr(name_at), digest.data(), digest.size(),
                 outcome >= 0 ? kNoError : -outcome},
                report, &comparison);
  }
  FinishComparison(report, &comparison);
  return lines;
}

TEST(CompareWithManifest, EachDifferenceOnceInPathOrder) {
  const std::string manifest = Record(1, "a") + Record(2, "b") + Record(3, "c/d") +
                               Record(4, "c/e") + Record(5, "f") + Record(6, "g") + Record(7, "h") +
                               Record(8, "z");
  const TreeFiles tree = Tree({{"0", 9},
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

TEST(CompareWithManifest, MatchingTreesPrintNothing) {
  const std::vector<std::pair<std::string, int>> files = {
      {"a\nb", 1}, {"a b: c", 2}, {"a-c", 3}, {"a/b", 4}, {"z", 5}, {"\xc3\xa9", 6}};
  std::string in_order;
  std::string reversed;
  for (const auto& [path, digest] : files) {
    in_order += Record(static_cast<unsigned char>(digest), path);
    reversed.insert(0, Record(static_cast<unsigned char>(digest), path));
  }
  EXPECT_EQ(Compare(Tree(files), in_order), Paths{});
  EXPECT_EQ(Compare(Tree(files), reversed), Paths{});
  // Uppercase digits are the same digest.
  EXPECT_EQ(Compare(Tree({{"a", 0xab}}), "ABABABABABABABABABABABABABABABAB  a\n"), Paths{});
  EXPECT_EQ(Compare(Tree({{"a", 0xab}}), "ABABABABABABABABABABABABABABABAC  a\n"),
            Paths{"changed: a\n"});
}

TEST(CompareWithManifest, EmptySides) {
  EXPECT_EQ(Compare(Tree({}), ""), Paths{});
  EXPECT_EQ(Compare(Tree({}), Record(1, "a") + Record(2, "b\nc")),
            (Paths{"missing: a\n", "\\missing: b\\nc\n"}));
  EXPECT_EQ(Compare(Tree({{"a", 1}, {"b/c", 2}}), ""), (Paths{"new: a\n", "new: b/c\n"}));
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
