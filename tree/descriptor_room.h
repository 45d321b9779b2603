// How many descriptors the run may hold beyond what its walk and digest
// threads need.
#ifndef OMNISUM_TREE_DESCRIPTOR_ROOM_H_
#define OMNISUM_TREE_DESCRIPTOR_ROOM_H_

#include <cstddef>

namespace omnisum {

// Yields the descriptors that the soft RLIMIT_NOFILE leaves for listing ahead
// and for extra readers once `jobs` digest threads, their queued batches and
// a reserve for the walk's path and the output are set aside: 0 where the
// limit leaves none, and a large count where there is no limit.
std::size_t SpareDescriptors(unsigned jobs);

}  // namespace omnisum

#endif  // OMNISUM_TREE_DESCRIPTOR_ROOM_H_
