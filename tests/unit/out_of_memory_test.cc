#include "front/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <new>

namespace omnisum {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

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
