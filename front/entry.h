// The program's entry, between main and the dispatch.
#ifndef OMNISUM_FRONT_ENTRY_H_
#define OMNISUM_FRONT_ENTRY_H_

namespace omnisum {

// The whole run: parses the command line, prints the parser's texts to
// standard error, dispatches. Yields the exit status: 2 after a parse error,
// 3 when memory ran out (an allocation failed: the run ends there, with no
// text on standard error), otherwise 0.
int RunProgram(int argc, const char* const* argv);

}  // namespace omnisum

#endif  // OMNISUM_FRONT_ENTRY_H_
