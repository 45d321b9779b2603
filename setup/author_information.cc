// AuthorInformation: five lines, the three values from the build settings.
#include "setup/author_information.h"

#include <string>
#include <string_view>

#include "base/sys_io.h"
#include "setup/author_settings.h"

namespace omnisum {
namespace {

// Writes the maker block to standard output, each line built whole from label, value and newline
// before it goes out in one call; the two rules are labels with an empty value.
void PrintLine(std::string_view label, std::string_view value) {
  std::string line;
  // The extra 1 is for the newline.
  line.reserve(label.size() + value.size() + 1);
  line.append(label).append(value).push_back('\n');
  WriteText(kStdout, line);
}

}  // namespace

void AuthorInformation() {
  constexpr std::string_view kRule = "----------------------------------------";
  PrintLine("welcome to our website ", kAuthorWebsite);
  PrintLine(kRule, "");
  PrintLine("腾讯扣扣：", kAuthorQq);
  PrintLine("电子邮箱：", kAuthorEmail);
  PrintLine(kRule, "");
}

}  // namespace omnisum
