// Making a manifest: the tree's lines to standard output or -o's new file,
// only whole.
#ifndef OMNISUM_SHARD_MAKE_MANIFEST_H_
#define OMNISUM_SHARD_MAKE_MANIFEST_H_

#include <string>

#include "shard/options.h"
#include "shard/replacement_file.h"
#include "tree/tree_options.h"

namespace omnisum {

// Where the lines go: standard output, or the new file of -o.
struct Destination {
  Replacement replacement;
  bool to_file = false;
};

// The file the walk passes over for `destination`: -o's new file.
PassedOver PassedOverFor(const Destination& destination);

// Where lines held past memory's bound go: TMPDIR when it names one, else
// /tmp.
std::string TemporaryFolder();

// Digests the tree under the folder open as `root_fd` as `tree_options`
// says and writes its lines as they come: into -o's new file, renamed over
// its target only when the run succeeded, or held for standard output and
// written there only then (past 16 MiB in a temporary file in
// TemporaryFolder()). Yields the status, having said why on a failure.
int MakeManifestHere(const ShardOptions& options, const TreeOptions& tree_options, int root_fd,
                     Destination* destination);

// The same through GNU parallel (-p, -S), its lines held whole.
int MakeManifestWithParallel(const ShardOptions& options, const TreeOptions& tree_options,
                             int root_fd, Destination* destination);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_MAKE_MANIFEST_H_
