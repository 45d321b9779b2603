// ReadManifestText and ParseManifest: one pass over the lines, then a sort
// by path that a manifest in one run's order skips.
#include "shard/manifest_records.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>

#include "base/sys_io.h"
#include "digest/engine.h"

namespace omnisum {
namespace {

// Far above any real manifest's size; the read stops there.
constexpr std::uint64_t kMostManifestBytes = std::uint64_t{1} << 40;
constexpr std::size_t kReadPiece = std::size_t{1} << 20;
constexpr std::size_t kLongestWidth = 2 * kMaxDigestSize;

using Widths = std::array<std::size_t, HashNames.size()>;

Widths AllWidths() {
  Widths widths{};
  for (std::size_t i = 0; i < HashNames.size(); ++i) {
    widths[i] = 2 * DigestSize(HashNames[i]).value;
  }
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

// Maps `size` bytes into `buffer`; yields false when they cannot be had.
bool MapBuffer(std::size_t size, MappedBuffer* buffer) {
  const Result<char*> memory = MapMemory(size);
  if (memory.error != kNoError) return false;
  if (buffer->data != nullptr) UnmapMemory(buffer->data, buffer->size);
  buffer->data = memory.value;
  buffer->size = size;
  return true;
}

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

}  // namespace

MappedBuffer::~MappedBuffer() {
  if (data != nullptr) UnmapMemory(data, size);
}

Error ReadManifestText(int fd, Manifest* manifest) {
  manifest->text = {};
  // A file's bytes go into memory mapped whole at once; one more byte finds
  // its end, or that it grew, when the rest is read as from a pipe.
  std::size_t got = 0;
  const Result<struct stat> status = StatDescriptor(fd);
  if (status.error == kNoError && S_ISREG(status.value.st_mode) && status.value.st_size > 0) {
    const auto size = static_cast<std::uint64_t>(status.value.st_size);
    if (size > kMostManifestBytes) return EFBIG;
    if (MapBuffer(size + 1, &manifest->mapped)) {
      char* const data = manifest->mapped.data;
      for (;;) {
        const Result<std::size_t> piece = ReadSome(fd, data + got, size + 1 - got);
        if (piece.error != kNoError) return piece.error;
        got += piece.value;
        if (piece.value == 0) {
          manifest->text = {data, got};
          return kNoError;
        }
        if (got == size + 1) break;
      }
      manifest->read.assign(data, got);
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
  return std::string_view{manifest.text}.substr(record.start + manifest.width + 2,
                                                record.path_size);
}

std::string_view RecordDigest(const Manifest& manifest, const ManifestRecord& record) {
  return std::string_view{manifest.text}.substr(record.start, manifest.width);
}

ManifestProblem ParseManifest(AlgorithmName algorithm, Manifest* manifest) {
  const std::string_view text = manifest->text;
  const Result<std::size_t> size = DigestSize(algorithm);
  if (size.error != kNoError) return {1, "no algorithm's name: " + std::string(algorithm)};
  const std::size_t width = 2 * size.value;
  manifest->width = width;
  const Widths widths = AllWidths();
  // A record a line at most, in memory that is there at once.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  if (!MapBuffer(lines * sizeof(ManifestRecord), &manifest->record_memory)) throw std::bad_alloc();
  auto* const records_start = reinterpret_cast<ManifestRecord*>(manifest->record_memory.data);
  std::size_t count = 0;
  ManifestProblem problem;
  std::uint64_t problem_start = text.size();
  std::uint64_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    ++line;
    const std::size_t end = text.find('\n', at);
    const std::string_view here = text.substr(at, end == std::string_view::npos ? end : end - at);
    const std::size_t taken = RecordWidth(here, widths);
    if (end == std::string_view::npos) {
      problem = {line, "cut short: the last line ends in no line feed"};
    } else if (taken == width) {
      records_start[count++] = {at, end - at - width - 2};
    } else if (taken != 0) {
      problem = {line, "a digest of " + std::to_string(taken) + " hex digits, as " +
                           NamesOfWidth(taken) + " give, where " + std::string(algorithm) +
                           " gives " + std::to_string(width) + " (-a names the algorithm)"};
    } else if (count == 0) {
      problem = {line, "not a record of " + std::string(algorithm) + ": " + std::to_string(width) +
                           " hex digits, two spaces and a path"};
    } else {
      records_start[count - 1].path_size = end - (records_start[count - 1].start + width + 2);
    }
    if (problem.line != 0) {
      problem_start = at;
      break;
    }
    at = end + 1;
  }
  manifest->records = {records_start, count};
  const std::span<ManifestRecord> records = manifest->records;
  const auto path = [&](const ManifestRecord& record) { return RecordPath(*manifest, record); };
  const bool in_order = std::adjacent_find(records.begin(), records.end(),
                                           [&](const ManifestRecord& a, const ManifestRecord& b) {
                                             return path(a) >= path(b);
                                           }) == records.end();
  if (in_order) return problem;
  std::sort(records.begin(), records.end(), [&](const ManifestRecord& a, const ManifestRecord& b) {
    const int order = path(a).compare(path(b));
    return order < 0 || (order == 0 && a.start < b.start);
  });
  // The first line that repeats a path: of each run of equal paths, the
  // second is the first repeat.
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
  if (repeat != nullptr && repeat->start < problem_start) {
    problem = {LineAt(text, repeat->start), std::string(path(*repeat)) + " again, first on line " +
                                                std::to_string(LineAt(text, first->start))};
  }
  return problem;
}

}  // namespace omnisum
