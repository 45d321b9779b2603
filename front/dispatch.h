// The dispatch: which mode a run enters, and with which algorithm.
#ifndef OMNISUM_FRONT_DISPATCH_H_
#define OMNISUM_FRONT_DISPATCH_H_

#include "front/command_line.h"

namespace omnisum {

// Runs at most one mode for the parsed command line: maker information,
// link installation, file digests or the standard-input digest. Ends silently
// when the algorithm is named neither by the own name nor by the first word.
void Dispatch(const CommandLine& command_line);

}  // namespace omnisum

#endif  // OMNISUM_FRONT_DISPATCH_H_
