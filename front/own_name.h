// The program's own name: the algorithm a hard link's name selects.
#ifndef OMNISUM_FRONT_OWN_NAME_H_
#define OMNISUM_FRONT_OWN_NAME_H_

#include <string>
#include <string_view>

namespace omnisum {

// Yields the program's own name: the last element of the path the running
// executable was started under, as the system records it (less a note that
// the name has since been removed), without its extension. Yields the empty
// text where the system keeps no record or the query fails.
std::string GetFileName();

// Yields the own name for the executable path `path`: its last element with
// everything from the last '.' cut off.
std::string OwnNameFromPath(std::string_view path);

}  // namespace omnisum

#endif  // OMNISUM_FRONT_OWN_NAME_H_
