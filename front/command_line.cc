// ParseCommandLine and UsageListing: the option rules, the parser's messages
// and the usage listing.
#include "front/command_line.h"

#include <array>

#include "front/quote.h"

namespace omnisum {
namespace {

// Turns the words after the program's own into option settings and positional words in a single
// pass, without printing anything. Options are read until a word that is not one, or just past a
// "--"; what remains is copied as positional. An error or a help request returns at once, so later
// words go unread. The caller prints the message and the usage listing.
constexpr std::string_view kAuthor = "author";
constexpr std::string_view kInstall = "install";

constexpr std::array<std::string_view, 6> kTrue = {"1", "t", "T", "TRUE", "true", "True"};
constexpr std::array<std::string_view, 6> kFalse = {"0", "f", "F", "FALSE", "false", "False"};

// Leaves `value` untouched when no word matches; matching is exact, so "tRUE" or an empty text is
// refused.
bool ParseBoolean(std::string_view text, bool* value) {
  for (std::string_view word : kTrue) {
    if (text == word) return *value = true;
  }
  for (std::string_view word : kFalse) {
    if (text == word) {
      *value = false;
      return true;
    }
  }
  return false;
}

ParseResult Failure(std::string message) {
  ParseResult result;
  result.outcome = ParseOutcome::kError;
  result.message = std::move(message);
  return result;
}

std::string Concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

}  // namespace

ParseResult ParseCommandLine(const std::vector<std::string_view>& words) {
  ParseResult result;
  std::size_t next = 0;
  while (next < words.size()) {
    const std::string_view word = words[next];
    // A lone "-" or an empty word ends the options and stays positional, since `next` has not
    // moved past it.
    if (word.size() < 2 || word[0] != '-') break;
    std::size_t dashes = 1;
    if (word[1] == '-') {
      dashes = 2;
      if (word.size() == 2) {
        ++next;
        break;
      }
    }
    std::string_view name = word.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Failure(Concat({"bad flag syntax: ", word}));
    }
    ++next;
    bool has_value = false;
    std::string_view value;
    // Splits at the first '=', so "-install=a=b" gives the value "a=b".
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
      has_value = true;
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    if (name == kAuthor) {
      // A value counts only after '=': in "-author false" the option is on and "false" becomes the
      // first positional word.
      bool on = true;
      if (has_value && !ParseBoolean(value, &on)) {
        return Failure(
            Concat({"invalid boolean value ", QuoteText(value), " for -", name, ": parse error"}));
      }
      result.command_line.author = on;
    } else if (name == kInstall) {
      if (!has_value) {
        if (next == words.size()) return Failure(Concat({"flag needs an argument: -", name}));
        // The next word is taken whatever it looks like, so "-install -author" sets `install` to
        // "-author".
        value = words[next++];
      }
      result.command_line.install.assign(value);
    } else if (name == "h" || name == "help") {
      result.outcome = ParseOutcome::kHelp;
      return result;
    } else {
      return Failure(Concat({"flag provided but not defined: -", name}));
    }
  }
  for (; next < words.size(); ++next) result.command_line.positional.emplace_back(words[next]);
  return result;
}

std::vector<std::string> UsageListing(std::string_view program) {
  // The options in byte order of their names; both describe themselves with
  // the empty text and have empty defaults, which are not shown.
  return {
      Concat({"Usage of ", program, ":\n"}),
      "  -author\n",
      "    \t\n",
      "  -install string\n",
      "    \t\n",
  };
}

}  // namespace omnisum
