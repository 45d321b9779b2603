// omnisum-shard's messages on standard error, written one way.
#ifndef OMNISUM_SHARD_MESSAGES_H_
#define OMNISUM_SHARD_MESSAGES_H_

#include <string>

#include "base/result.h"

namespace omnisum {

// Writes "omnisum-shard: <text>" and a line feed to standard error, in one
// piece; a failed write is dropped, there being nowhere left to say it.
void Complain(const std::string& text);

// The system's words for `error`.
std::string Cause(Error error);

// The path of `inside` (relative to the tree, "." for the tree) as the
// user named the tree, `directory`.
std::string PathInTree(const std::string& directory, const std::string& inside);

// The message for a folder of the tree, `inside` (as PathInTree), that a
// manifest run could not open or list: its path, the cause, and below the
// tree itself the option that leaves such a folder out.
std::string UnreadableFolderMessage(const std::string& directory, const std::string& inside,
                                    Error error);

}  // namespace omnisum

#endif  // OMNISUM_SHARD_MESSAGES_H_
