// The progress line: drawn with a carriage return and erased to the end of
// the line, cut to the terminal's width so that it never wraps; after a
// whole tree, the summary line in its place.
#include "shard/progress.h"

#include <sys/ioctl.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "base/sys_io.h"
#include "shard/interrupts.h"

namespace omnisum {
namespace {

// Keeps one line on standard error up to date while a tree is digested, then erases it or puts a
// summary in its place. StartProgress registers the erase for interrupts and starts a thread that
// wakes at each interval, loads the shared counters, formats them and draws. StopProgress ends and
// joins that thread before it closes the line. The two flags below, guarded by line_lock, keep any
// drawing from following the close, whichever side closes first.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr std::string_view kErase = "\r\033[K";

// Guards the terminal's line: the drawing thread and an interrupt's erase.
std::mutex line_lock;
// Stays false in a run that ends before the first drawing, and then no erase sequence is written.
bool line_drawn = false;
// Nothing sets this back to false, so a process has one progress line in its life.
bool line_closed = false;

std::string Count(std::uint64_t value) {
  std::string digits = std::to_string(value);
  // Works from the right, so that earlier positions stay valid: 1234567 becomes 1234,567 and then
  // 1,234,567, while 123 is left alone.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

std::string Bytes(double bytes) {
  static constexpr const char* kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB"};
  std::size_t unit = 0;
  // The second test keeps `unit` inside the table, so larger values stay in PiB. 1536 becomes 1.5
  // KiB; 1023 stays 1023 B.
  while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  (void)std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

// Rounds to the nearest second; hours show only from 3600 up: 65 gives 1:05 and 3725 gives
// 1:02:05.
std::string Duration(double seconds) {
  const auto whole = static_cast<std::uint64_t>(std::llround(seconds));
  char text[48];
  if (whole >= 3600) {
    (void)std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64 ":%02" PRIu64, whole / 3600,
                        whole / 60 % 60, whole % 60);
  } else {
    (void)std::snprintf(text, sizeof text, "%" PRIu64 ":%02" PRIu64, whole / 60, whole % 60);
  }
  return text;
}

unsigned TerminalWidth() {
  winsize size{};
  // The result must not be 0: Draw takes 1 off it, which would wrap to a huge unsigned length and
  // cut nothing.
  if (ioctl(kStderr, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
  return size.ws_col;
}

void Draw(const std::string& text) {
  const std::lock_guard lock(line_lock);
  if (line_closed) return;
  std::string line = "\r";
  // At 80 columns at most 79 characters go out. Erasing after the text clears the tail of a longer
  // line drawn before.
  line.append(text, 0, TerminalWidth() - 1).append("\033[K");
  (void)WriteText(kStderr, line);
  line_drawn = true;
}

// Erases the line for good, writing `last` and a line feed in its place
// unless it is empty; no drawing follows. An interrupt's erase comes first
// or leaves nothing to do.
void CloseLine(const std::string& last) {
  const std::lock_guard lock(line_lock);
  if (line_closed) return;
  std::string text = line_drawn ? std::string(kErase) : std::string();
  if (!last.empty()) text.append(last).append("\n");
  if (!text.empty()) (void)WriteText(kStderr, text);
  line_closed = true;
}

void EraseLine() { CloseLine({}); }

// The steady clock does not jump when the system's time is set.
double SecondsSince(std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  return seconds.count();
}

void DrawUntilStopped(ProgressDisplay* display) {
  const ProgressCounts* counters = display->counters;
  std::unique_lock lock(display->mutex);
  // A timeout with `stopping` unset yields false and draws; a wake without it goes back to
  // waiting. The first drawing thus comes one interval after the start.
  while (!display->wake.wait_for(lock, kRedrawEvery, [&] { return display->stopping; })) {
    Draw(ProgressText(counters->files_done.load(), counters->files_found.load(),
                      counters->bytes_done.load(), counters->bytes_found.load(),
                      counters->walk_ended.load(), SecondsSince(display->start)));
  }
}

}  // namespace

std::string ProgressText(std::uint64_t files_done, std::uint64_t files_found,
                         std::uint64_t bytes_done, std::uint64_t bytes_found, bool walk_ended,
                         double seconds) {
  // The plus marks totals that the walk may still raise.
  const char* more = walk_ended ? "" : "+";
  std::string text = "omnisum-shard: " + Count(files_done) + " of " + Count(files_found) + more +
                     " files, " + Bytes(static_cast<double>(bytes_done)) + " of " +
                     Bytes(static_cast<double>(bytes_found)) + more;
  if (seconds > 0) {
    const double rate = static_cast<double>(bytes_done) / seconds;
    text += ", " + Bytes(rate) + "/s";
    // The counters are loaded one by one and need not agree, and the unsigned subtraction would
    // wrap if more were done than found. With 50 of 200 MiB done in 10 seconds the rate is 5.0
    // MiB/s, and 0:30 is left.
    if (walk_ended && rate > 0 && bytes_found >= bytes_done) {
      text += ", " + Duration(static_cast<double>(bytes_found - bytes_done) / rate) + " left";
    }
  }
  return text;
}

std::string SummaryText(std::uint64_t files, std::uint64_t bytes, double seconds) {
  // Below a minute in tenths, so that a short run does not read "0:00".
  std::string time = Duration(seconds);
  // From 59.95 on, one decimal would round to "60.0 s"; Duration gives 1:00 there instead.
  if (seconds < 59.95) {
    char tenths[32];
    (void)std::snprintf(tenths, sizeof tenths, "%.1f s", seconds);
    time = tenths;
  }
  return "omnisum-shard: " + Count(files) + (files == 1 ? " file, " : " files, ") +
         Bytes(static_cast<double>(bytes)) + " in " + time;
}

bool StartProgress(const ProgressCounts* counters, ProgressDisplay* display) {
  WithoutInterrupts([] { CallOnInterrupt(&EraseLine); });
  // Set before the thread exists, so it can read both fields without a lock.
  display->counters = counters;
  display->start = std::chrono::steady_clock::now();
  try {
    display->thread = std::thread(DrawUntilStopped, display);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void StopProgress(ProgressDisplay* display, bool summarise) {
  // True when the thread never started or was already joined; then no summary is written either.
  if (!display->thread.joinable()) return;
  {
    const std::lock_guard lock(display->mutex);
    // Set under the mutex, so that it cannot slip in between the thread's test and its sleep,
    // where the notification would be lost.
    display->stopping = true;
  }
  display->wake.notify_one();
  // After the join no drawing is under way, and the thread no longer uses `display`.
  display->thread.join();
  const ProgressCounts* counters = display->counters;
  CloseLine(summarise ? SummaryText(counters->files_done.load(), counters->bytes_done.load(),
                                    SecondsSince(display->start))
                      : std::string());
}

}  // namespace omnisum
