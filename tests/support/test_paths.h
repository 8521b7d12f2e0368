#pragma once
// Where the tests find the source tree, the build tree and a fresh scratch directory, and how they
// read a file back.
#include <filesystem>
#include <string>

namespace qm::test {

std::filesystem::path sourceDir();
std::filesystem::path binaryDir();
// A new empty directory under the system temporary directory, unique per call.
std::filesystem::path makeScratchDir(const std::string& prefix);
// The whole content of a file, byte for byte; empty when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);
// Test programs live outside bin/, where the client finds its Ruffle bundle: they play movies with
// the build tree's bundle, through QUILLMERE_RUFFLE_DIR unless that is set already.
void useBuildTreeRuffle();

}  // namespace qm::test
