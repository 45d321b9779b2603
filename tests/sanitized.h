// Whether the test is built with AddressSanitizer, whose allocator and
// address-space reservations differ from the C library's.
#ifndef OMNISUM_TESTS_SANITIZED_H_
#define OMNISUM_TESTS_SANITIZED_H_

namespace omnisum::testing_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace omnisum::testing_support

#endif  // OMNISUM_TESTS_SANITIZED_H_
