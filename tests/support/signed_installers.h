#pragma once
// The throwaway certificates and signed Windows programs of tests/support/make_signed_installer.sh,
// made once per test program in a scratch folder and removed when it ends.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tests/support/test_paths.h"

namespace qm::test {

inline const std::filesystem::path& signedInstallersDir() {
    struct Files {
        std::filesystem::path dir = makeScratchDir("signed-installers");
        Files() {
            const std::string command =
                (sourceDir() / "tests/support/make_signed_installer.sh").string() + " '" + dir.string() + "'";
            if (std::system(command.c_str()) != 0) throw std::runtime_error("fixture script failed: " + command);
        }
        ~Files() {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    };
    static const Files files;
    return files.dir;
}

}  // namespace qm::test
