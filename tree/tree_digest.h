// The digests of a whole tree, computed by worker threads while one thread
// walks it, and kept in the walk's order.
#ifndef OMNISUM_TREE_TREE_DIGEST_H_
#define OMNISUM_TREE_TREE_DIGEST_H_

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "digest/digest.h"
#include "tree/tree_options.h"
#include "tree/walk.h"

namespace omnisum {

// A name the walk found as a regular file that is none when it is opened
// (a folder, a named pipe or a device put in its place).
inline constexpr Error kNoLongerAFile = ENOENT;

// Consecutive files of one folder, in the walk's order, and what became of
// each: its digest, or the cause of a failed open, status query or read.
struct FileBatch {
  std::shared_ptr<FolderHandle> folder;  // Let go once the batch is digested.
  std::string prefix;                    // The folder's path, ending in '/' ("" for the root).
  std::string names;                     // The names, one after another.
  std::vector<std::uint32_t> starts;     // Where each name starts; one more at the end.
  std::vector<unsigned char> digests;    // A digest's bytes for each name.
  std::vector<Error> errors;             // kNoError where the digest is there.
  std::atomic<std::size_t> taken{0};     // Names a worker has started on (may pass the count).
  std::atomic<std::size_t> left{0};      // Names not yet digested.
};

// What a progress line shows: the walk counts what it found, the workers
// what they digested.
struct ProgressCounts {
  std::atomic<std::uint64_t> files_found{0};
  std::atomic<std::uint64_t> bytes_found{0};
  std::atomic<std::uint64_t> files_done{0};
  std::atomic<std::uint64_t> bytes_done{0};
  std::atomic<bool> walk_ended{false};
};

struct TreeDigest {
  std::vector<std::unique_ptr<FileBatch>> batches;
  std::size_t digest_size = 0;
  WalkFailure failure;            // The walk's, when it stopped early.
  Error engine_error = kNoError;  // The algorithm could not be started.
  Error thread_error = kNoError;  // A worker thread could not be started.
  bool out_of_memory = false;     // An allocation failed on the way.
};

// Walks the tree under the folder open as `root_fd` (WalkTree, tree/walk.h)
// as `options.walk` says while `options.jobs` threads digest the files found
// with `options.algorithm`, each file read in large pieces and digested as
// the file mode does, counting into `counts` (or nowhere: nullptr). Yields
// every file's outcome in the walk's order; where the walk, the engine or a
// thread failed, the failure says so and the batches mean nothing.
TreeDigest DigestTree(int root_fd, const TreeOptions& options, ProgressCounts* counts);

// Calls `visit` with each file of `tree` in order: its folder's prefix, its
// name, its digest's bytes (tree.digest_size of them) and kNoError, or the
// cause that it has none.
void ForEachFile(const TreeDigest& tree,
                 const std::function<void(std::string_view prefix, std::string_view name,
                                          const unsigned char* digest, Error error)>& visit);

}  // namespace omnisum

#endif  // OMNISUM_TREE_TREE_DIGEST_H_
