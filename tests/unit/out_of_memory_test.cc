#include "front/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <new>

#include "tests/sanitized.h"

namespace omnisum {
namespace {

using testing_support::kSanitized;

// With the handler installed a failed allocation still throws, where there is
// room for the exception, and a nothrow one still yields null (the fallback
// of std::inplace_merge's buffer), never ending the process.
TEST(PrepareForRunningOutOfMemory, FailedAllocationsThrowOrYieldNull) {
  if (kSanitized) {
    GTEST_SKIP() << "the sanitizer's allocator calls no new handler and ends the run itself on "
                    "a request larger than it gives";
  }
  PrepareForRunningOutOfMemory();
  // More than any allocator gives, so that each request fails at once.
  volatile std::size_t too_much = std::numeric_limits<std::size_t>::max() / 2;
  EXPECT_EQ(::operator new(too_much, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](too_much, std::nothrow), nullptr);
  EXPECT_THROW(::operator delete(::operator new(too_much)), std::bad_alloc);
  std::set_new_handler(nullptr);
}

}  // namespace
}  // namespace omnisum
