// Scratch folders and files for the tests.
#ifndef OMNISUM_TESTS_SCRATCH_H_
#define OMNISUM_TESTS_SCRATCH_H_

#include <string>

namespace omnisum::testing_support {

// A fresh folder under the system's temporary folder, removed by
// RemoveTree.
std::string MakeScratchDirectory();
void RemoveTree(const std::string& path);

void WriteFile(const std::string& path, const std::string& content);
void MakeDirectory(const std::string& path);

}  // namespace omnisum::testing_support

#endif  // OMNISUM_TESTS_SCRATCH_H_
