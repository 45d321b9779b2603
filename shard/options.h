// omnisum-shard's command line: its options, their checks and its usage.
#ifndef OMNISUM_SHARD_OPTIONS_H_
#define OMNISUM_SHARD_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "tree/exclusion.h"
#include "tree/tree_options.h"

namespace omnisum {

struct ShardOptions {
  // One of HashNames; with -p or -S also an absolute path of a command.
  std::string algorithm = "sha256sum";
  bool algorithm_is_path = false;
  unsigned jobs = 0;      // 0: one a processor this process may run on.
  unsigned names = 0;     // -n; 0: the default of the way the run works.
  unsigned listers = 8;   // -l: threads listing folders ahead of the walk.
  unsigned readers = 24;  // -r: threads reading small files that are not cached.
  bool use_parallel = false;
  std::string logins;        // -S, for GNU parallel's --sshlogin.
  std::string output;        // -o; empty: standard output.
  std::string manifest;      // -c, the manifest to check the tree against; empty: make one.
  bool listed_only = false;  // -e: -c reports only the paths the manifest names.
  bool quiet = false;
  bool one_file_system = false;            // -x: no folder on another device than DIR's.
  std::vector<ExcludePattern> exclusions;  // --exclude and -X, compiled.
  bool help = false;
  bool version = false;  // --version.
  std::string directory = ".";
};

struct ParsedShardOptions {
  ShardOptions options;
  std::string error;  // Empty, or why the words are no command line of the tool.
};

// Parses the words after the program's own: options first (bundled or
// apart, values in the word or the next; --exclude's after '=' or in the
// next), "--" or the first word that is no option ends them, then at most
// one folder. Reads -X's files, and no environment.
ParsedShardOptions ParseShardOptions(int argc, char** argv);

// The tree engine's options for `options`, built once for the whole run:
// its algorithm, its jobs (one a usable processor unless -j), -n, and sizes
// asked for when `progress` (the progress line is drawn). `options` must
// outlive them; the caller adds what the run passes over.
TreeOptions TreeOptionsFor(const ShardOptions& options, bool progress);

// The usage text, ending in a line feed.
std::string_view ShardUsage();

// "omnisum-shard " and the version, ending in a line feed.
std::string_view ShardVersion();

// The line that follows a usage error's cause: where the usage is.
std::string_view ShardUsageHint();

}  // namespace omnisum

#endif  // OMNISUM_SHARD_OPTIONS_H_
