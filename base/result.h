// How the program's own operations fail. The user is shown no failure
// messages, so the cause travels in the result, where a test or a debugger
// reads it: an operation that yields a value yields a Result, one that yields
// none yields an Error. Either way the cause is an errno value; a cause that
// no system call reports takes the errno value nearest in meaning, named
// where it arises (digest/engine.h).
#ifndef OMNISUM_BASE_RESULT_H_
#define OMNISUM_BASE_RESULT_H_

namespace omnisum {

// kNoError, or the errno value saying why an operation failed.
using Error = int;
inline constexpr Error kNoError = 0;

// An operation's value, or, when `error` is not kNoError, the reason there is
// none; `value` then means nothing (a descriptor is -1, never one to close).
template <typename T>
struct [[nodiscard]] Result {
  T value{};
  Error error = kNoError;
};

}  // namespace omnisum

#endif  // OMNISUM_BASE_RESULT_H_
