// How many processors this process may run on.
#ifndef OMNISUM_TREE_PROCESSORS_H_
#define OMNISUM_TREE_PROCESSORS_H_

namespace omnisum {

// The processors of this process's affinity mask where the system keeps
// one, else those online; at least 1. Reads no environment.
unsigned UsableProcessors();

}  // namespace omnisum

#endif  // OMNISUM_TREE_PROCESSORS_H_
