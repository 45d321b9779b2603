// Quoting a text for the parser's messages, so that any byte is visible.
#ifndef OMNISUM_FRONT_QUOTE_H_
#define OMNISUM_FRONT_QUOTE_H_

#include <string>
#include <string_view>

namespace omnisum {

// Yields `text` in double quotes with escapes: \" and \\, \a \b \t \n \v \f \r
// for those controls, \xNN for other controls, DEL and bytes that are not
// well-formed UTF-8, \uNNNN or \UNNNNNNNN for other characters that are not
// printable. Printable characters stand as they are.
std::string QuoteText(std::string_view text);

}  // namespace omnisum

#endif  // OMNISUM_FRONT_QUOTE_H_
