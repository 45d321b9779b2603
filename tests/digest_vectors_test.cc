/*
 * Checks the SHA-256 digest of the three bytes "abc" against its known hex text.
 */
#include <gtest/gtest.h>

#include "digest/digest.h"

namespace omnisum {
namespace {

TEST(StrHash, Abc) {
  EXPECT_EQ(StrHash("sha256sum", "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace omnisum
