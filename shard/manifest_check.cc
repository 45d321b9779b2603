// CompareWithManifest merges the tree's files, which come in path order,
// with the records sorted by path.
#include "shard/manifest_check.h"

#include <array>
#include <utility>

namespace omnisum {
namespace {

// Each hex digit's value, either case; the records hold only hex digits.
constexpr std::array<unsigned char, 256> kHexValue = [] {
  // Bytes that are no hex digit keep the value 0 and would compare like '0', so the table relies
  // on the record reader having checked the digits.
  std::array<unsigned char, 256> values{};
  for (unsigned i = 0; i < 10; ++i) values['0' + i] = static_cast<unsigned char>(i);
  for (unsigned i = 0; i < 6; ++i) {
    values['a' + i] = static_cast<unsigned char>(10 + i);
    values['A' + i] = static_cast<unsigned char>(10 + i);
  }
  return values;
}();

// Compares without building a string: the digits at 2i and 2i + 1 make byte i, so "a3" gives 10 <<
// 4 | 3 = 163. `hex` must hold 2 * size digits and `digest` at least `size` bytes.
bool SameDigest(std::string_view hex, const unsigned char* digest, std::size_t size) {
  const auto value = [&](std::size_t at) { return kHexValue[static_cast<unsigned char>(hex[at])]; };
  for (std::size_t i = 0; i < size; ++i) {
    if (((value(2 * i) << 4) | value(2 * i + 1)) != digest[i]) return false;
  }
  return true;
}

std::string_view KindWord(Difference kind) {
  switch (kind) {
    case Difference::kChanged:
      return "changed";
    case Difference::kMissing:
      return "missing";
    case Difference::kNew:
      return "new";
    case Difference::kUnreadable:
      break;
  }
  return "unreadable";
}

}  // namespace

namespace {

// Reports the records before `path` as missing.
void ReportMissingBefore(ManifestMerge* merge, std::string_view path) {
  // Both streams rise by path, so once the tree has reached "b", a record for "a" can no longer be
  // matched. Afterwards `record` is the first one at or after `path`, or `more` is false.
  Record& record = merge->record;
  while (merge->more && record.path < path) {
    // Reported before the next read, since `record.path` is a view that reading on can overwrite.
    merge->report(Difference::kMissing, record.path);
    merge->more = NextSorted(merge->records, &record);
  }
}

}  // namespace

void StartMerge(SortedRecords* records, bool listed_only, DifferenceReport report,
                ManifestMerge* merge) {
  merge->records = records;
  merge->listed_only = listed_only;
  merge->report = std::move(report);
  // Loads the first record, so this must come before any Take call. `more` turns false at the end
  // of the records and also when reading them fails; the state of `records->reader` tells the two
  // apart.
  merge->more = NextSorted(records, &merge->record);
}

void TakeFile(ManifestMerge* merge, std::string_view path, const unsigned char* digest,
              Error error) {
  ReportMissingBefore(merge, path);
  Record& record = merge->record;
  // `more` is tested first because `record` may still hold old views after the last record.
  const bool recorded = merge->more && record.path == path;
  const bool same =
      recorded && error == kNoError && SameDigest(record.digest, digest, record.digest.size() / 2);
  // The digests are compared above this line because NextSorted overwrites `record`. A matched
  // record is used up whatever the file's error, or it would later be reported as missing too.
  if (recorded) merge->more = NextSorted(merge->records, &record);
  if (!recorded && merge->listed_only) return;
  // A file gone, or no longer a regular file, since the walk found it is
  // not in the tree, as in a manifest run.
  if (error == kNoLongerAFile) {
    // Without a record there is nothing to say: the path is in neither the tree nor the manifest.
    if (recorded) merge->report(Difference::kMissing, path);
  } else if (error != kNoError) {
    merge->report(Difference::kUnreadable, path);
  } else if (!recorded) {
    merge->report(Difference::kNew, path);
  } else if (!same) {
    merge->report(Difference::kChanged, path);
  }
}

void TakeUnreadableFolder(ManifestMerge* merge, std::string_view path) {
  ReportMissingBefore(merge, path);
  Record& record = merge->record;
  // In byte order all paths with one prefix stand together. For "a/", a record "a.txt" was already
  // reported as missing, since '.' sorts before '/'; "a/x" and "a/y" are dropped here, and "a0"
  // stays for a later call.
  while (merge->more && record.path.substr(0, path.size()) == path) {
    merge->more = NextSorted(merge->records, &record);
  }
  merge->report(Difference::kUnreadable, path);
}

void TakeLeftOut(ManifestMerge* merge, std::string_view path) {
  ReportMissingBefore(merge, path);
  Record& record = merge->record;
  // The closing slash alone tells a folder from a file. A file's path must match whole, so leaving
  // out "a" does not drop the record of "ab".
  const bool folder = !path.empty() && path.back() == '/';
  while (merge->more &&
         (folder ? record.path.substr(0, path.size()) == path : record.path == path)) {
    merge->more = NextSorted(merge->records, &record);
  }
}

void FinishMerge(ManifestMerge* merge) {
  // Call once after the tree's last path; no file can match the records that remain.
  for (; merge->more; merge->more = NextSorted(merge->records, &merge->record)) {
    merge->report(Difference::kMissing, merge->record.path);
  }
}

void TakeDigested(ManifestMerge* merge, const DigestedFile& file) {
  // Folders and left-out paths carry their full path in `prefix`; only a file's path is joined
  // from `prefix` and `name`, in a buffer that `merge` keeps from file to file.
  if (file.folder) {
    TakeUnreadableFolder(merge, file.prefix);
    return;
  }
  if (file.left_out) {
    TakeLeftOut(merge, file.prefix);
    return;
  }
  merge->path.assign(file.prefix).append(file.name);
  TakeFile(merge, merge->path, file.digest, file.error);
}

namespace {

// Whether the byte at `at` of `path` is one a terminal acts on; sets `*size`
// to the bytes it spans.
bool ActsOnTerminal(std::string_view path, std::size_t at, std::size_t* size) {
  const auto byte = static_cast<unsigned char>(path[at]);
  *size = 1;
  if (byte < 0x20 || byte == 0x7f) return true;
  if (byte == 0xc2 && at + 1 < path.size()) {
    const auto next = static_cast<unsigned char>(path[at + 1]);
    *size = 2;
    return next >= 0x80 && next <= 0x9f;
  }
  return false;
}

bool NeedsEscapes(std::string_view path) {
  std::size_t size = 0;
  for (std::size_t at = 0; at < path.size(); at += size) {
    if (ActsOnTerminal(path, at, &size)) return true;
  }
  return false;
}

}  // namespace

void AppendReportLine(Difference kind, std::string_view path, std::string* out) {
  // A path that needs no escapes is written as it is, its backslashes single; the leading
  // backslash of the other form tells a reader which rule applies.
  if (!NeedsEscapes(path)) {
    out->append(KindWord(kind)).append(": ").append(path).push_back('\n');
    return;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  out->append("\\").append(KindWord(kind)).append(": ");
  std::size_t size = 0;
  for (std::size_t at = 0; at < path.size(); at += size) {
    const char c = path[at];
    if (!ActsOnTerminal(path, at, &size)) {
      out->append(path.substr(at, size));
    } else if (c == '\n') {
      out->append("\\n");
    } else if (c == '\r') {
      out->append("\\r");
    } else if (c == '\t') {
      out->append("\\t");
    } else {
      // Each byte gets its own escape: DEL gives "\x7f", and the two bytes c2 9b give "\xc2\x9b".
      for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(path[at + i]);
        out->append("\\x").push_back(kDigits[byte >> 4]);
        out->push_back(kDigits[byte & 15]);
      }
    }
    // The backslash itself was copied above; this adds its second. Otherwise a name with a real
    // backslash and an "n" would read like one with a line feed.
    if (c == '\\') out->push_back('\\');
  }
  out->push_back('\n');
}

std::string SummaryText(const DifferenceCounts& counts) {
  return std::to_string(counts.changed) + " changed, " + std::to_string(counts.missing) +
         " missing, " + std::to_string(counts.added) + " new, " +
         std::to_string(counts.unreadable) + " unreadable";
}

}  // namespace omnisum
