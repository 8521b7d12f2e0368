#pragma once
// Where the tests find the source tree, the build tree and a fresh scratch directory.
#include <filesystem>
#include <string>

namespace qm::test {

std::filesystem::path sourceDir();
std::filesystem::path binaryDir();
// A new empty directory under the system temporary directory, unique per call.
std::filesystem::path makeScratchDir(const std::string& prefix);

}  // namespace qm::test
