// What a failed allocation of the program's own does: it throws
// std::bad_alloc, which RunProgram turns into status 3.
#ifndef OMNISUM_FRONT_OUT_OF_MEMORY_H_
#define OMNISUM_FRONT_OUT_OF_MEMORY_H_

namespace omnisum {

// The status of a run that memory ran out in.
inline constexpr int kOutOfMemoryStatus = 3;

// Sets aside a few KiB and installs the handler that operator new calls when
// the allocator finds no memory: it gives them back (at the first failure)
// and throws std::bad_alloc where the exception has room to be thrown,
// so that a nothrow allocation still yields null and any other ends the run
// through RunProgram; where no room is left for the exception, not even the
// C++ library's emergency room, which it may find no memory for at start (a
// tight address-space limit), it ends the process with kOutOfMemoryStatus and
// nothing on standard error, which is what the caught exception gives.
void PrepareForRunningOutOfMemory();

}  // namespace omnisum

#endif  // OMNISUM_FRONT_OUT_OF_MEMORY_H_
