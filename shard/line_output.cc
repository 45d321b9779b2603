// LineOutput: one buffer, written whole when it reaches a piece (direct) or
// the bound (held); a held run past the bound goes on in a temporary file
// that no name reaches, so that nothing is left of it however the run ends.
#include "shard/line_output.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/sys_io.h"
#include "shard/interrupts.h"
#include "shard/standard_output.h"

namespace omnisum {
namespace {

// Lines written a piece at a time.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

Error Fail(LineOutput* out, std::string what, Error error) {
  if (out->failure.error == kNoError) out->failure = {std::move(what), error};
  return error;
}

std::string SpillName(const LineOutput& out) { return "a temporary file in " + out.spill_folder; }

// Makes the temporary file and removes its name at once, with interrupts
// held off so that no signal finds the name made.
Error StartSpill(LineOutput* out) {
  std::string path = out->spill_folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += "omnisum-shard.XXXXXX";
  Error error = kNoError;
  WithoutInterrupts([&] {
    out->spill_fd = mkstemp(path.data());
    if (out->spill_fd < 0) {
      error = errno;
    } else if (unlink(path.c_str()) != 0) {
      error = errno;
      CloseDescriptor(out->spill_fd);
      out->spill_fd = -1;
    }
  });
  return error;
}

}  // namespace

LineOutput::~LineOutput() {
  if (spill_fd >= 0) CloseDescriptor(spill_fd);
}

void StartDirectLines(int fd, const std::string& file, LineOutput* out) {
  out->fd = fd;
  out->file = file;
  out->pending.reserve(kPieceSize + 4096);
}

void StartHeldLines(std::size_t bound, const std::string& spill_folder, LineOutput* out) {
  out->fd = -1;
  out->bound = bound;
  out->spill_folder = spill_folder;
  // Room for the bound at once, so that the held lines never grow by a copy
  // (pages are taken only as the lines fill them).
  out->pending.reserve(bound + kPieceSize);
}

Error PassLines(LineOutput* out) {
  if (out->failure.error != kNoError) return out->failure.error;
  if (out->fd >= 0) {
    if (out->pending.size() < kPieceSize) return kNoError;
    return FlushDirectLines(out);
  }
  if (out->spill_fd < 0 && out->pending.size() < out->bound) return kNoError;
  if (out->spill_fd < 0 && out->pending.size() >= out->bound) {
    if (const Error error = StartSpill(out); error != kNoError) {
      return Fail(out, SpillName(*out), error);
    }
  }
  if (out->pending.size() < kPieceSize) return kNoError;
  if (const Error error = WriteText(out->spill_fd, out->pending); error != kNoError) {
    return Fail(out, "writing " + SpillName(*out), error);
  }
  out->pending.clear();
  // The memory held up to the bound is given back.
  if (out->pending.capacity() > kPieceSize * 2) {
    std::string().swap(out->pending);
    out->pending.reserve(kPieceSize + 4096);
  }
  return kNoError;
}

Error FlushDirectLines(LineOutput* out) {
  if (out->failure.error != kNoError) return out->failure.error;
  if (out->pending.empty()) return kNoError;
  if (const Error error = WriteText(out->fd, out->pending); error != kNoError) {
    return Fail(out, "writing " + out->file, error);
  }
  out->pending.clear();
  return kNoError;
}

Error FinishHeldLines(int fd, const std::string& shown, LineOutput* out) {
  if (out->failure.error != kNoError) return out->failure.error;
  if (out->spill_fd < 0) {
    const Error error =
        PutFinishedOutput(fd, out->pending.size(), [&] { return WriteText(fd, out->pending); });
    if (error != kNoError) return Fail(out, shown, error);
    out->pending.clear();
    return kNoError;
  }
  if (const Error error = WriteText(out->spill_fd, out->pending); error != kNoError) {
    return Fail(out, "writing " + SpillName(*out), error);
  }
  std::string().swap(out->pending);
  const off_t size = lseek(out->spill_fd, 0, SEEK_END);
  if (size < 0 || lseek(out->spill_fd, 0, SEEK_SET) != 0) {
    return Fail(out, SpillName(*out), errno);
  }
  std::vector<char> piece(kPieceSize);
  // The spill file's failures are named as its own, the output's as `shown`.
  std::string failed_step = shown;
  const Error error = PutFinishedOutput(fd, static_cast<std::uint64_t>(size), [&]() -> Error {
    for (;;) {
      const Result<std::size_t> got = ReadSome(out->spill_fd, piece.data(), piece.size());
      if (got.error != kNoError) {
        failed_step = "reading " + SpillName(*out);
        return got.error;
      }
      if (got.value == 0) return kNoError;
      if (const Error written = WriteText(fd, std::string_view(piece.data(), got.value));
          written != kNoError) {
        return written;
      }
    }
  });
  if (error != kNoError) return Fail(out, failed_step, error);
  CloseDescriptor(out->spill_fd);
  out->spill_fd = -1;
  return kNoError;
}

}  // namespace omnisum
