// The manifest's lines told apart, its records read one at a time, and the
// sort by path that a manifest in one run's order skips.
#include "shard/manifest_records.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "base/sys_io.h"
#include "digest/engine.h"

namespace omnisum {
namespace {

// Far above any real manifest's size; a read stops there.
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

enum class LineKind {
  kOther,    // Continues a path.
  kRecord,   // A digest, its two bytes and a path.
  kEscaped,  // The same after a backslash, the path's escapes to undo.
  kBare,     // A digest and its two bytes: a record when a path's line follows.
};

// Whether `path` is written with escapes that can be undone.
bool ValidEscapes(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '\\') continue;
    if (++i == path.size()) return false;
    if (path[i] != '\\' && path[i] != 'n' && path[i] != 'r') return false;
  }
  return true;
}

// What `line` (without its line feed) is at `width`.
LineKind KindOf(std::string_view line, std::size_t width) {
  const std::size_t head = line.empty() || line[0] != '\\' ? 0 : 1;
  if (line.size() < head + width + 2) return LineKind::kOther;
  for (std::size_t i = head; i < head + width; ++i) {
    if (!IsHex(line[i])) return LineKind::kOther;
  }
  const char marker = line[head + width + 1];
  if (line[head + width] != ' ' || (marker != ' ' && marker != '*')) return LineKind::kOther;
  const std::string_view path = line.substr(head + width + 2);
  if (head == 0) return path.empty() ? LineKind::kBare : LineKind::kRecord;
  return !path.empty() && ValidEscapes(path) ? LineKind::kEscaped : LineKind::kOther;
}

// The width of any algorithm at which `line` starts like a record, or 0.
std::size_t AnyWidth(std::string_view line) {
  const std::size_t head = line.empty() || line[0] != '\\' ? 0 : 1;
  std::size_t run = head;
  while (run < line.size() && run - head <= kLongestWidth && IsHex(line[run])) ++run;
  const Widths& widths = AllWidths();
  if (std::find(widths.begin(), widths.end(), run - head) == widths.end()) return 0;
  return KindOf(line, run - head) == LineKind::kOther ? 0 : run - head;
}

std::string NamesOfWidth(std::size_t width) {
  std::string names;
  std::size_t count = 0;
  for (const std::string_view name : HashNames) {
    if (2 * DigestSize(name).value != width) continue;
    if (!names.empty()) names += " and ";
    names += name;
    ++count;
  }
  return names + (count == 1 ? " gives" : " give");
}

std::string NotARecord(std::string_view algorithm, std::size_t width) {
  return "not a record of " + std::string(algorithm) + ": " + std::to_string(width) +
         " hex digits, two spaces and a path";
}

std::string OtherWidth(std::size_t taken, std::string_view algorithm, std::size_t width) {
  return "a digest of " + std::to_string(taken) + " hex digits, as " + NamesOfWidth(taken) +
         ", where " + std::string(algorithm) + " gives " + std::to_string(width) +
         " (-a names the algorithm)";
}

// The problem of a first line that is no record at `width`.
std::string FirstLineWhy(std::string_view line, std::string_view algorithm, std::size_t width) {
  const std::size_t taken = AnyWidth(line);
  return taken != 0 && taken != width ? OtherWidth(taken, algorithm, width)
                                      : NotARecord(algorithm, width);
}

// Appends `path` with its escapes undone.
void AppendUnescaped(std::string_view path, std::string* out) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] != '\\') {
      out->push_back(path[i]);
      continue;
    }
    const char c = path[++i];
    out->push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : '\\');
  }
}

// The bytes at hand: all the text, or those of the file held so far.
std::string_view AtHand(const RecordReader& reader) {
  return reader.fd < 0 ? reader.text : std::string_view{reader.held};
}

// Makes the line that starts at `at` whole at hand, reading on as needed.
// Yields where its line feed is, or npos when the bytes end first (or a read
// failed, in reader->error).
std::size_t LineEnd(RecordReader* reader, std::size_t at) {
  std::size_t from = at;
  for (;;) {
    const std::string_view bytes = AtHand(*reader);
    const std::size_t end = bytes.find('\n', from);
    if (end != std::string_view::npos || reader->fd < 0 || reader->read_all) return end;
    from = bytes.size();
    if (reader->held_at + from >= kMostManifestBytes) {
      reader->error = EFBIG;
      return std::string_view::npos;
    }
    std::string& held = reader->held;
    held.resize(from + kReadPiece);
    const Result<std::size_t> piece =
        ReadAt(reader->fd, held.data() + from, kReadPiece, reader->held_at + from);
    held.resize(from + (piece.error == kNoError ? piece.value : 0));
    if (piece.error != kNoError) {
      reader->error = piece.error;
      return std::string_view::npos;
    }
    if (piece.value == 0) {
      reader->read_all = true;
      // A file cut shorter under the reading is no manifest cut short.
      if (reader->held_at + from < reader->size) {
        reader->changed = "shrank";
        return std::string_view::npos;
      }
    }
  }
}

bool Fail(RecordReader* reader, std::uint64_t line, std::string why) {
  reader->problem = {line, std::move(why)};
  return false;
}

std::uint64_t LineAt(std::string_view text, std::uint64_t at) {
  return 1 + static_cast<std::uint64_t>(
                 std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// At the end of a file's bytes: whether they are as many as at the start.
bool EndOfFile(RecordReader* reader) {
  const std::uint64_t read = reader->held_at + reader->held.size();
  if (read < reader->size) reader->changed = "shrank";
  if (read > reader->size) reader->changed = "grew";
  return false;
}

}  // namespace

void StartReading(std::string_view text, int fd, std::uint64_t size, AlgorithmName algorithm,
                  RecordReader* reader) {
  *reader = RecordReader();
  reader->text = text;
  reader->fd = fd;
  reader->size = size;
  reader->algorithm = std::string(algorithm);
  reader->width = 2 * DigestSize(algorithm).value;
}

bool ReadRecord(RecordReader* reader, Record* record) {
  if (reader->problem.line != 0 || reader->error != kNoError || !reader->changed.empty()) {
    return false;
  }
  // The bytes before the next record go once they are most of those held,
  // so that each is moved a bounded number of times.
  if (reader->fd >= 0 && reader->next > reader->held.size() / 2) {
    reader->held.erase(0, reader->next);
    reader->held_at += reader->next;
    reader->next = 0;
  }
  const std::size_t width = reader->width;
  const std::size_t at = reader->next;
  std::uint64_t line = reader->next_line;
  const std::size_t end = LineEnd(reader, at);
  if (reader->error != kNoError || !reader->changed.empty()) return false;
  if (end == std::string_view::npos) {
    if (at == AtHand(*reader).size()) return reader->fd >= 0 && EndOfFile(reader);
    return Fail(reader, line, "cut short: the last line ends in no line feed");
  }
  // The lines after the record's first: those of no record continue it.
  std::size_t path_end = end;
  std::size_t after = end + 1;
  std::uint64_t after_line = line + 1;
  bool starts = false;  // Whether the line at `after` starts a record.
  LineKind first = LineKind::kOther;
  for (bool first_line = true;; first_line = false) {
    const std::size_t line_start = first_line ? at : after;
    const std::size_t line_end = first_line ? end : LineEnd(reader, after);
    if (reader->error != kNoError || !reader->changed.empty()) return false;
    if (!first_line && line_end == std::string_view::npos) {
      // A last line cut short: the record before it is whole when it would
      // start one, and the next reading names it.
      const std::string_view bytes = AtHand(*reader);
      if (after == bytes.size()) break;
      const LineKind cut = KindOf(bytes.substr(after), width);
      if (cut == LineKind::kRecord || cut == LineKind::kEscaped) break;
      return Fail(reader, after_line, "cut short: the last line ends in no line feed");
    }
    const LineKind kind = KindOf(AtHand(*reader).substr(line_start, line_end - line_start), width);
    starts = kind == LineKind::kRecord || kind == LineKind::kEscaped;
    if (kind == LineKind::kBare) {
      // A record when the line after it is no record's first at all.
      const std::size_t next_end = LineEnd(reader, line_end + 1);
      if (reader->error != kNoError || !reader->changed.empty()) return false;
      const std::string_view bytes = AtHand(*reader);
      starts = line_end + 1 < bytes.size() &&
               KindOf(bytes.substr(line_end + 1, std::min(next_end, bytes.size()) - line_end - 1),
                      width) == LineKind::kOther;
    }
    if (first_line) {
      if (!starts) {
        if (line != 1) return Fail(reader, line, NotARecord(reader->algorithm, width));
        return Fail(reader, line,
                    FirstLineWhy(AtHand(*reader).substr(at, end - at), reader->algorithm, width));
      }
      first = kind;
      continue;
    }
    if (starts) break;
    path_end = line_end;
    after = line_end + 1;
    ++after_line;
  }
  reader->next = after;
  reader->next_line = after_line;
  // The record's digest and path.
  const std::string_view bytes = AtHand(*reader);
  const std::size_t head = first == LineKind::kEscaped ? 1 : 0;
  record->digest = bytes.substr(at + head, width);
  std::string_view path = bytes.substr(at + head + width + 2, path_end - (at + head + width + 2));
  if (first == LineKind::kEscaped) {
    reader->path.clear();
    const std::size_t first_end = end - (at + head + width + 2);
    AppendUnescaped(path.substr(0, first_end), &reader->path);
    reader->path.append(path.substr(first_end));
    path = reader->path;
  }
  while (path.size() > 2 && path.substr(0, 2) == "./") path.remove_prefix(2);
  record->path = path;
  record->line = line;
  ++reader->count;
  if (reader->in_order) {
    if (reader->count > 1) {
      const int order = std::string_view{reader->previous}.compare(path);
      if (order == 0) {
        return Fail(
            reader, line,
            std::string(path) + " again, first on line " + std::to_string(reader->previous_line));
      }
      reader->in_order = order < 0;
    }
    reader->previous.assign(path);
    reader->previous_line = line;
  }
  return true;
}

ManifestProblem FirstLineProblem(AlgorithmName algorithm, std::string_view text, bool* decided) {
  const std::size_t width = 2 * DigestSize(algorithm).value;
  const std::size_t end = text.find('\n');
  *decided = true;
  if (end == std::string_view::npos) {
    // A start that can still grow into a record's first line, at some width.
    const std::size_t head = !text.empty() && text[0] == '\\' ? 1 : 0;
    std::size_t run = head;
    while (run < text.size() && run - head <= kLongestWidth && IsHex(text[run])) ++run;
    const std::string_view tail = text.substr(run);
    if (run - head <= kLongestWidth &&
        (tail.empty() || tail == " " || tail == "  " || tail == " *")) {
      *decided = false;
      return {};
    }
    if (run - head == width && tail.size() > 2 && tail[0] == ' ' &&
        (tail[1] == ' ' || tail[1] == '*')) {
      return {};
    }
    return {1, FirstLineWhy(text, algorithm, width)};
  }
  const std::string_view line = text.substr(0, end);
  const LineKind kind = KindOf(line, width);
  if (kind == LineKind::kRecord || kind == LineKind::kEscaped) return {};
  if (kind == LineKind::kBare) {
    const std::string_view rest = text.substr(end + 1);
    const std::size_t next_end = rest.find('\n');
    if (next_end == std::string_view::npos) {
      *decided = false;
      return {};
    }
    if (KindOf(rest.substr(0, next_end), width) == LineKind::kOther) return {};
  }
  return {1, FirstLineWhy(line, algorithm, width)};
}

Error ReadManifestText(int fd, AlgorithmName algorithm, Manifest* manifest,
                       ManifestProblem* problem) {
  std::string& text = manifest->text;
  text.clear();
  *problem = {};
  bool decided = false;
  for (;;) {
    if (text.size() > kMostManifestBytes) return EFBIG;
    const std::size_t old = text.size();
    text.resize(old + kReadPiece);
    const Result<std::size_t> piece = ReadSome(fd, text.data() + old, kReadPiece);
    text.resize(old + (piece.error == kNoError ? piece.value : 0));
    if (piece.error != kNoError) return piece.error;
    if (piece.value == 0) break;
    if (!decided) {
      *problem = FirstLineProblem(algorithm, text, &decided);
      if (problem->line != 0) return kNoError;
    }
  }
  return kNoError;
}

ManifestProblem ParseManifest(AlgorithmName algorithm, Manifest* manifest) {
  const Result<std::size_t> size = DigestSize(algorithm);
  if (size.error != kNoError) return {1, "no algorithm's name: " + std::string(algorithm)};
  manifest->algorithm = std::string(algorithm);
  manifest->sorted.clear();
  manifest->unescaped.clear();
  RecordReader reader;
  StartReading(manifest->text, -1, 0, algorithm, &reader);
  Record record;
  while (ReadRecord(&reader, &record)) {
  }
  manifest->in_order = reader.in_order;
  if (reader.in_order) return reader.problem;
  // Out of order: the records before the first bad line, sorted apart.
  const std::string_view text = manifest->text;
  std::vector<ManifestRecord>& records = manifest->sorted;
  records.reserve(reader.count);
  RecordReader again;
  StartReading(text, -1, 0, algorithm, &again);
  while (ReadRecord(&again, &record)) {
    if (record.path.size() > std::numeric_limits<std::uint32_t>::max()) {
      return {record.line, "a path of more than 4 GiB"};
    }
    ManifestRecord& entry = records.emplace_back();
    entry.digest_at = static_cast<std::uint64_t>(record.digest.data() - text.data());
    entry.path_size = static_cast<std::uint32_t>(record.path.size());
    if (record.path.data() >= text.data() && record.path.data() < text.data() + text.size()) {
      entry.path_at = static_cast<std::uint64_t>(record.path.data() - text.data());
    } else {
      entry.path_at = manifest->unescaped.size();
      entry.in_unescaped = true;
      manifest->unescaped.append(record.path);
    }
  }
  const auto path = [&](const ManifestRecord& entry) {
    return std::string_view{entry.in_unescaped ? manifest->unescaped : manifest->text}.substr(
        entry.path_at, entry.path_size);
  };
  std::sort(records.begin(), records.end(), [&](const ManifestRecord& a, const ManifestRecord& b) {
    const int order = path(a).compare(path(b));
    return order < 0 || (order == 0 && a.digest_at < b.digest_at);
  });
  // Of each run of equal paths, the second is the first repeat; the
  // earliest by line is named.
  const ManifestRecord* first = nullptr;
  const ManifestRecord* repeat = nullptr;
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (path(records[i]) != path(records[i - 1])) continue;
    if (i >= 2 && path(records[i - 2]) == path(records[i])) continue;
    if (repeat == nullptr || records[i].digest_at < repeat->digest_at) {
      first = &records[i - 1];
      repeat = &records[i];
    }
  }
  ManifestProblem problem = reader.problem;
  if (repeat != nullptr) {
    const std::uint64_t line = LineAt(text, repeat->digest_at);
    if (problem.line == 0 || line < problem.line) {
      problem = {line, std::string(path(*repeat)) + " again, first on line " +
                           std::to_string(LineAt(text, first->digest_at))};
    }
  }
  return problem;
}

void StartSorted(const Manifest& manifest, SortedRecords* records) {
  records->manifest = manifest.in_order ? nullptr : &manifest;
  records->at = 0;
  StartReading(manifest.text, -1, 0, manifest.algorithm, &records->reader);
}

void StartSortedFile(int fd, std::uint64_t size, AlgorithmName algorithm, SortedRecords* records) {
  records->manifest = nullptr;
  StartReading({}, fd, size, algorithm, &records->reader);
}

bool NextSorted(SortedRecords* records, Record* record) {
  if (records->manifest == nullptr) {
    RecordReader& reader = records->reader;
    if (!ReadRecord(&reader, record)) return false;
    // Read again, the file must be as it was: in order.
    if (reader.in_order) return true;
    reader.changed = "changed";
    return false;
  }
  const Manifest& manifest = *records->manifest;
  if (records->at >= manifest.sorted.size()) return false;
  const ManifestRecord& entry = manifest.sorted[records->at++];
  record->digest = std::string_view{manifest.text}.substr(entry.digest_at, records->reader.width);
  record->path = std::string_view{entry.in_unescaped ? manifest.unescaped : manifest.text}.substr(
      entry.path_at, entry.path_size);
  return true;
}

}  // namespace omnisum
