// ReadManifestText and ParseManifest: one pass over the lines, then a sort
// by path that a manifest in one run's order skips.
#include "shard/manifest_records.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/sys_io.h"
#include "digest/engine.h"

namespace omnisum {
namespace {

// Far above any real manifest's size; the read stops there.
constexpr std::uint64_t kMostManifestBytes = std::uint64_t{1} << 40;
constexpr std::size_t kReadPiece = std::size_t{1} << 20;
constexpr std::size_t kLongestWidth = 2 * kMaxDigestSize;

using Widths = std::array<std::size_t, HashNames.size()>;

// The widths of every algorithm's digests in hex digits.
const Widths& AllWidths() {
  static const Widths widths = [] {
    Widths each{};
    for (std::size_t i = 0; i < HashNames.size(); ++i) {
      each[i] = 2 * DigestSize(HashNames[i]).value;
    }
    return each;
  }();
  return widths;
}

constexpr std::array<bool, 256> kIsHex = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("0123456789abcdefABCDEF")) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

bool IsHex(char c) { return kIsHex[static_cast<unsigned char>(c)]; }

// The width at which `line` can be taken for a record, or 0.
std::size_t RecordWidth(std::string_view line, const Widths& widths) {
  std::size_t run = 0;
  while (run < line.size() && run <= kLongestWidth && IsHex(line[run])) ++run;
  if (line.size() < run + 3 || line[run] != ' ' || line[run + 1] != ' ') return 0;
  return std::find(widths.begin(), widths.end(), run) != widths.end() ? run : 0;
}

std::string NamesOfWidth(std::size_t width) {
  std::string names;
  for (const std::string_view name : HashNames) {
    if (2 * DigestSize(name).value != width) continue;
    if (!names.empty()) names += " and ";
    names += name;
  }
  return names;
}

std::uint64_t LineAt(std::string_view text, std::uint64_t start) {
  return 1 + static_cast<std::uint64_t>(std::count(text.begin(), text.begin() + start, '\n'));
}

// The record whose line starts at `at` in `text`, where ParseManifest found
// every line a record or a continuation: its path runs on over the lines
// after it that no width takes. Sets `*next` to the line after it.
ManifestRecord ScanRecord(std::string_view text, std::size_t width, std::size_t at,
                          std::size_t* next) {
  // A last line without its line feed ends at the text's end, so that the
  // scan always moves on.
  const std::size_t end = std::min(text.find('\n', at), text.size());
  std::size_t path_end = end;
  std::size_t line = end + 1;
  while (line < text.size()) {
    const std::size_t line_end = std::min(text.find('\n', line), text.size());
    if (RecordWidth(text.substr(line, line_end - line), AllWidths()) != 0) break;
    path_end = line_end;
    line = line_end + 1;
  }
  *next = line;
  return {at, path_end - (at + width + 2)};
}

std::string OtherWidth(std::size_t taken, AlgorithmName algorithm, std::size_t width) {
  const std::string names = NamesOfWidth(taken);
  const bool several = names.find(" and ") != std::string::npos;
  return "a digest of " + std::to_string(taken) + " hex digits, as " + names +
         (several ? " give" : " gives") + ", where " + std::string(algorithm) + " gives " +
         std::to_string(width) + " (-a names the algorithm)";
}

// Sorts the records of `manifest` before `limit` into `manifest->sorted`;
// yields the first line that repeats a path, if it comes before `limit`.
ManifestProblem SortApart(Manifest* manifest, std::size_t count, std::size_t limit) {
  const std::string_view text = manifest->text.substr(0, limit);
  std::vector<ManifestRecord>& records = manifest->sorted;
  records.reserve(count);
  for (std::size_t at = 0; at < text.size();) {
    records.push_back(ScanRecord(text, manifest->width, at, &at));
  }
  const auto path = [&](const ManifestRecord& record) { return RecordPath(*manifest, record); };
  std::sort(records.begin(), records.end(), [&](const ManifestRecord& a, const ManifestRecord& b) {
    const int order = path(a).compare(path(b));
    return order < 0 || (order == 0 && a.start < b.start);
  });
  // Of each run of equal paths, the second is the first repeat.
  const ManifestRecord* first = nullptr;
  const ManifestRecord* repeat = nullptr;
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (path(records[i]) != path(records[i - 1])) continue;
    if (i >= 2 && path(records[i - 2]) == path(records[i])) continue;
    if (repeat == nullptr || records[i].start < repeat->start) {
      first = &records[i - 1];
      repeat = &records[i];
    }
  }
  if (repeat == nullptr) return {};
  return {LineAt(manifest->text, repeat->start),
          std::string(path(*repeat)) + " again, first on line " +
              std::to_string(LineAt(manifest->text, first->start))};
}

}  // namespace

MappedText::~MappedText() {
  if (data != nullptr) Unmap(data, size);
}

Error ReadManifestText(int fd, Manifest* manifest) {
  manifest->text = {};
  const Result<struct stat> status = StatDescriptor(fd);
  if (status.error == kNoError && S_ISREG(status.value.st_mode)) {
    const auto size = static_cast<std::uint64_t>(status.value.st_size);
    if (size > kMostManifestBytes) return EFBIG;
    if (size == 0) return kNoError;
    const Result<const char*> mapped = MapFile(fd, size);
    if (mapped.error == kNoError) {
      manifest->mapped.data = mapped.value;
      manifest->mapped.size = size;
      manifest->text = {mapped.value, size};
      return kNoError;
    }
  }
  std::string& text = manifest->read;
  for (;;) {
    if (text.size() > kMostManifestBytes) return EFBIG;
    const std::size_t old = text.size();
    text.resize(old + kReadPiece);
    const Result<std::size_t> piece = ReadSome(fd, text.data() + old, kReadPiece);
    text.resize(old + (piece.error == kNoError ? piece.value : 0));
    if (piece.error != kNoError) return piece.error;
    if (piece.value == 0) break;
  }
  manifest->text = text;
  return kNoError;
}

std::string_view RecordPath(const Manifest& manifest, const ManifestRecord& record) {
  return manifest.text.substr(record.start + manifest.width + 2, record.path_size);
}

std::string_view RecordDigest(const Manifest& manifest, const ManifestRecord& record) {
  return manifest.text.substr(record.start, manifest.width);
}

ManifestProblem ParseManifest(AlgorithmName algorithm, Manifest* manifest) {
  const std::string_view text = manifest->text;
  const Result<std::size_t> size = DigestSize(algorithm);
  if (size.error != kNoError) return {1, "no algorithm's name: " + std::string(algorithm)};
  const std::size_t width = 2 * size.value;
  manifest->width = width;
  manifest->sorted.clear();
  manifest->usable_size = 0;
  ManifestProblem problem;
  std::size_t problem_start = text.size();
  std::size_t count = 0;
  bool in_order = true;
  // The record being read and the one before it, with their lines.
  ManifestRecord current;
  ManifestRecord previous;
  std::uint64_t current_line = 0;
  std::uint64_t previous_line = 0;
  // Holds the whole record `current` against the one before it; yields false
  // when it repeats that one's path.
  const auto take_current = [&] {
    ++count;
    if (in_order && count > 1) {
      const int order = RecordPath(*manifest, previous).compare(RecordPath(*manifest, current));
      if (order == 0) {
        problem = {current_line, std::string(RecordPath(*manifest, current)) +
                                     " again, first on line " + std::to_string(previous_line)};
        problem_start = current.start;
        return false;
      }
      in_order = order < 0;
    }
    previous = current;
    previous_line = current_line;
    return true;
  };
  std::uint64_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    ++line;
    const std::size_t end = text.find('\n', at);
    const std::string_view here = text.substr(at, end == std::string_view::npos ? end : end - at);
    const std::size_t taken = RecordWidth(here, AllWidths());
    if (end == std::string_view::npos) {
      problem = {line, "cut short: the last line ends in no line feed"};
    } else if (taken == width) {
      if (current_line != 0 && !take_current()) return problem;
      current = {at, end - at - width - 2};
      current_line = line;
    } else if (taken != 0) {
      problem = {line, OtherWidth(taken, algorithm, width)};
    } else if (current_line == 0) {
      problem = {line, "not a record of " + std::string(algorithm) + ": " + std::to_string(width) +
                           " hex digits, two spaces and a path"};
    } else {
      current.path_size = end - (current.start + width + 2);
    }
    if (problem.line != 0) {
      problem_start = at;
      break;
    }
    at = end + 1;
  }
  if (current_line != 0 && !take_current()) return problem;
  if (!in_order) {
    ManifestProblem repeat = SortApart(manifest, count, problem_start);
    if (repeat.line != 0 && (problem.line == 0 || repeat.line < problem.line)) return repeat;
  }
  if (problem.line == 0) manifest->usable_size = text.size();
  return problem;
}

bool NextRecord(const Manifest& manifest, RecordCursor* cursor, ManifestRecord* record) {
  if (!manifest.sorted.empty()) {
    if (cursor->at >= manifest.sorted.size()) return false;
    *record = manifest.sorted[cursor->at++];
    return true;
  }
  if (cursor->at >= manifest.usable_size) return false;
  *record = ScanRecord(manifest.text.substr(0, manifest.usable_size), manifest.width, cursor->at,
                       &cursor->at);
  return true;
}

}  // namespace omnisum
