/*
 * Checks how a program's own name is cut from a path: trailing slashes go, then the last element's
 * last dot and what follows, so "/x/a.b.c" gives "a.b" and "/x/.hidden" gives nothing.
 */
#include "front/own_name.h"

#include <gtest/gtest.h>

namespace omnisum {
namespace {

TEST(OwnNameFromPath, Rows) {
  const struct {
    std::string_view path;
    std::string_view name;
  } rows[] = {
      {"/usr/bin/sha256sum", "sha256sum"},
      {"/x/sha1sum.exe", "sha1sum"},
      {"/x/a.b.c", "a.b"},
      {"/x/.", ""},
      {"/x/.hidden", ""},
      {"/x/md5sum", "md5sum"},
      {"md5sum", "md5sum"},
      {"/x/md5sum/", "md5sum"},
      {"", ""},
      {"///", "/"},
      {"/x/MD5SUM", "MD5SUM"},
      {"/a.d/md5sum", "md5sum"},
  };
  for (const auto& row : rows) EXPECT_EQ(OwnNameFromPath(row.path), row.name) << row.path;
}

}  // namespace
}  // namespace omnisum
