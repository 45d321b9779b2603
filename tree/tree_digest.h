// The digests of a whole tree, computed by worker threads while one thread
// walks it, and handed to a sink in the walk's order as soon as the files
// before them are digested.
#ifndef OMNISUM_TREE_TREE_DIGEST_H_
#define OMNISUM_TREE_TREE_DIGEST_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "tree/read_file.h"
#include "tree/tree_options.h"

namespace omnisum {

// What a progress line shows: the walk counts what it found, the workers
// the files they digested and the bytes as they read them.
struct ProgressCounts {
  std::atomic<std::uint64_t> files_found{0};
  std::atomic<std::uint64_t> bytes_found{0};
  std::atomic<std::uint64_t> files_done{0};
  std::atomic<std::uint64_t> bytes_done{0};
  std::atomic<bool> walk_ended{false};
};

// One file of the tree and what became of it: its digest's bytes, or the
// cause that it has none (kNoLongerAFile, tree/read_file.h, for a name that
// is no longer a regular file). Valid during the sink's call only.
// With WalkOptions::past_unreadable_folders, also a folder that could not
// be opened or listed: `folder` set, its path in `prefix` (ending in '/'),
// `name` empty, no digest, and the cause in `error`. With
// WalkOptions::yield_left_out, also a file or folder that -x left out:
// `left_out` set, its path in `prefix` (a folder's ending in '/'), `name`
// empty, no digest.
struct DigestedFile {
  std::string_view prefix;  // The folder's path, ending in '/' ("" for the root).
  std::string_view name;
  const unsigned char* digest;  // digest_size bytes, where error is kNoError.
  std::size_t digest_size;
  Error error;
  bool folder = false;
  bool left_out = false;
};

// Where the files go, supplied by the command.
struct TreeSink {
  // Called for every file in the walk's order, from one thread at a time
  // (not always the same one). Yields kNoError, or the cause that stops the
  // run (TreeOutcome::kSinkFailed). May throw std::bad_alloc.
  std::function<Error(const DigestedFile&)> take;
  // Asked between batches when set: true stops the run (kStopRequested),
  // for an interrupt or a reason of the command's own.
  std::function<bool()> stop_requested;
};

// How a tree digest ended: every file handed to the sink, or the reason it
// stopped.
enum class TreeOutcome : unsigned char {
  kDigested,
  kWalkFailed,        // A folder could not be opened or listed: `path`, `error`.
  kOutOfDescriptors,  // A file or folder could not be opened for want of one: `path`, `error`.
  kEngineFailed,      // The algorithm could not be started: `error`.
  kOutOfMemory,       // An allocation failed, in the walk, a worker or the sink.
  kSinkFailed,        // The sink yielded `error`.
  kStopRequested,     // The sink's `stop_requested` said so.
};

struct TreeRun {
  TreeOutcome outcome = TreeOutcome::kDigested;
  std::string path;  // Relative to the root, "." for the root itself.
  Error error = kNoError;
  unsigned workers =
      0;  // The threads that started: fewer than asked where the system refused more.
};

// Walks the tree under the folder open as `root_fd` (WalkTree, tree/walk.h)
// as `options.walk` says while up to `options.jobs` threads digest the files
// found with `options.algorithm` (DigestFileBelow, tree/read_file.h), and
// hands each file to `sink.take` in the walk's order, a batch as soon as it
// and those before it are digested; counts into `counts` (or nowhere:
// nullptr). Threads the system will not start are done without, and with
// none the calling thread digests. Every thread it started has ended when
// it returns. On a stop the sink has had a prefix of the files.
TreeRun DigestTree(int root_fd, const TreeOptions& options, const TreeSink& sink,
                   ProgressCounts* counts);

}  // namespace omnisum

#endif  // OMNISUM_TREE_TREE_DIGEST_H_
