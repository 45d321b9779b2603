// A Result of text as one text for the tests' comparisons: the value, or the
// cause of the failure spelled out, which no value can equal.
#ifndef OMNISUM_TESTS_UNIT_RESULT_TEXT_H_
#define OMNISUM_TESTS_UNIT_RESULT_TEXT_H_

#include <cstring>
#include <string>

#include "base/result.h"

namespace omnisum::testing_support {

inline std::string TextOf(const Result<std::string>& result) {
  if (result.error == kNoError) return result.value;
  return "<failed: " + std::string(std::strerror(result.error)) + ">";
}

}  // namespace omnisum::testing_support

#endif  // OMNISUM_TESTS_UNIT_RESULT_TEXT_H_
