// CompareWithManifest merges the tree's files, which come in path order,
// with the records sorted by path.
#include "shard/manifest_check.h"

#include <array>

namespace omnisum {
namespace {

// Each hex digit's value, either case; the records hold only hex digits.
constexpr std::array<unsigned char, 256> kHexValue = [] {
  std::array<unsigned char, 256> values{};
  for (unsigned i = 0; i < 10; ++i) values['0' + i] = static_cast<unsigned char>(i);
  for (unsigned i = 0; i < 6; ++i) {
    values['a' + i] = static_cast<unsigned char>(10 + i);
    values['A' + i] = static_cast<unsigned char>(10 + i);
  }
  return values;
}();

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

void StartComparison(const Manifest& manifest, ManifestComparison* comparison) {
  comparison->manifest = &manifest;
  comparison->cursor = {};
  comparison->more = NextRecord(manifest, &comparison->cursor, &comparison->record);
}

void CompareFile(const DigestedFile& file, const DifferenceReport& report,
                 ManifestComparison* comparison) {
  const Manifest& manifest = *comparison->manifest;
  RecordCursor& cursor = comparison->cursor;
  ManifestRecord& record = comparison->record;
  bool& more = comparison->more;
  std::string& path = comparison->path;
  path.assign(file.prefix).append(file.name);
  while (more && RecordPath(manifest, record) < path) {
    report(Difference::kMissing, RecordPath(manifest, record));
    more = NextRecord(manifest, &cursor, &record);
  }
  const bool recorded = more && RecordPath(manifest, record) == path;
  const std::string_view recorded_digest = recorded ? RecordDigest(manifest, record) : "";
  if (recorded) more = NextRecord(manifest, &cursor, &record);
  // A file gone, or no longer a regular file, since the walk found it is
  // not in the tree, as in a manifest run.
  if (file.error == kNoLongerAFile) {
    if (recorded) report(Difference::kMissing, path);
  } else if (file.error != kNoError) {
    report(Difference::kUnreadable, path);
  } else if (!recorded) {
    report(Difference::kNew, path);
  } else if (!SameDigest(recorded_digest, file.digest, file.digest_size)) {
    report(Difference::kChanged, path);
  }
}

void FinishComparison(const DifferenceReport& report, ManifestComparison* comparison) {
  const Manifest& manifest = *comparison->manifest;
  RecordCursor& cursor = comparison->cursor;
  ManifestRecord& record = comparison->record;
  bool& more = comparison->more;
  for (; more; more = NextRecord(manifest, &cursor, &record)) {
    report(Difference::kMissing, RecordPath(manifest, record));
  }
}

void AppendReportLine(Difference kind, std::string_view path, std::string* out) {
  if (path.find('\n') == std::string_view::npos) {
    out->append(KindWord(kind)).append(": ").append(path).push_back('\n');
    return;
  }
  out->append("\\").append(KindWord(kind)).append(": ");
  for (const char c : path) {
    if (c == '\n') {
      out->append("\\n");
    } else if (c == '\\') {
      out->append("\\\\");
    } else {
      out->push_back(c);
    }
  }
  out->push_back('\n');
}

std::string SummaryText(const DifferenceCounts& counts) {
  return std::to_string(counts.changed) + " changed, " + std::to_string(counts.missing) +
         " missing, " + std::to_string(counts.added) + " new, " +
         std::to_string(counts.unreadable) + " unreadable";
}

}  // namespace omnisum
