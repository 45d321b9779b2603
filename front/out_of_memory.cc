// PrepareForRunningOutOfMemory: the new handler and its reserve.
#include "front/out_of_memory.h"

#include <cstdlib>
#include <new>

namespace omnisum {
namespace {

// Far more than a thrown std::bad_alloc takes with the C++ library's header
// (some 140 bytes on a 64-bit system), and more than the allocator keeps
// aside for requests of the same size alone: a freed block of this size
// serves the next smaller request.
constexpr std::size_t kExceptionRoom = 4096;

// Taken at start and given back at the first failure, so that memory used up
// by small allocations still leaves room for the exception, and the run ends
// through RunProgram with its destructors run.
void* reserve = nullptr;

// Called by operator new each time the allocator failed. A block taken and
// given back proves that the exception has room; the program is
// single-threaded, so nothing takes that memory in between. Without such a
// block the throw could only use the C++ library's emergency room, which may
// be missing, and the run would abort.
void OnAllocationFailure() {
  std::free(reserve);
  reserve = nullptr;
  // Held in a volatile object: clang removes a malloc whose block is only
  // freed, and takes its test for null as false.
  void* volatile room = std::malloc(kExceptionRoom);
  if (room == nullptr) std::_Exit(kOutOfMemoryStatus);
  std::free(room);
  throw std::bad_alloc();
}

}  // namespace

void PrepareForRunningOutOfMemory() {
  if (reserve == nullptr) reserve = std::malloc(kExceptionRoom);
  std::set_new_handler(&OnAllocationFailure);
}

}  // namespace omnisum
