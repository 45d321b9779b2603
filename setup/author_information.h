// The maker information block.
#ifndef OMNISUM_SETUP_AUTHOR_INFORMATION_H_
#define OMNISUM_SETUP_AUTHOR_INFORMATION_H_

namespace omnisum {

// Prints the five-line maker block, whose three values are set at build time.
void AuthorInformation();

}  // namespace omnisum

#endif  // OMNISUM_SETUP_AUTHOR_INFORMATION_H_
