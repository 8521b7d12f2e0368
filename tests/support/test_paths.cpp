/*
 * Supplies the tests with the build's configured directories, fresh scratch directories and
 * whole-file reads.
 */
#include "tests/support/test_paths.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace qm::test {

std::filesystem::path sourceDir() { return QM_SOURCE_DIR; }
std::filesystem::path binaryDir() { return QM_BINARY_DIR; }

std::filesystem::path makeScratchDir(const std::string& prefix) {
    // The process id separates concurrent programs and the counter separates calls, as in
    // qm-fixture-4242-0.
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("qm-" + prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // An earlier process with the same id may have left this directory behind.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

#ifndef _WIN32  // the Windows build has neither the Qt runtime nor Ruffle
// The final 0 keeps an existing value.
void useBuildTreeRuffle() { ::setenv("QUILLMERE_RUFFLE_DIR", (binaryDir() / "bin" / "ruffle").c_str(), 0); }
#endif

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace qm::test
