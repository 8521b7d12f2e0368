// Stands in for the client at the end of an update: it runs the client's own replacement step with
// the real Windows files, batch-file encoding and command runner. Only the signature check is
// stubbed to "valid" (the Authenticode check needs OpenSSL, which this build does not have).
// It writes each message box and how it ended to standard output: "message TEXT", then "returned"
// when the replacement step came back without ending the program, or "endProgram CODE" when it
// ended the program itself. A client killed by the script writes neither.
#include <cstdio>
#include <string>

#include "core/client.h"
#include "platform/os/files.h"
#include "platform/os/gbk.h"
#include "platform/os/process.h"
#include "platform/os/update_files.h"
#include "tests/support/fake_download_service.h"
#include "tests/support/fake_runtime.h"
#include "update/replacement_script.h"

namespace {

using namespace qm;

std::string fileNameOf(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }
std::string directoryOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The runtime operations the replacement step uses, done for real; the rest stays recorded only.
class WindowsSystemRuntime : public test::FakeRuntime {
public:
    void messageBox(std::string_view text, int, std::optional<std::string_view>) override {
        say("message " + std::string(text));
    }
    [[noreturn]] void endProgram(int exitCode) override {
        say("endProgram " + std::to_string(exitCode));
        std::exit(exitCode);
    }
    bool writeFile(std::string_view path, const Bytes& bytes) override {
        return os::writeFileReplacing(std::string(path), bytes);
    }
    bool writeNewFile(std::string_view path, const Bytes& bytes) override {
        return os::writeNewFile(std::string(path), bytes);
    }
    bool fileExists(std::string_view path) override { return os::fileExists(std::string(path)); }
    bool deleteFile(std::string_view path) override { return os::deleteFileUnlessHeld(std::string(path)); }
    // The stand-in works where it is installed, as a client in a writable program directory does.
    std::string getRunDirectory() override { return directoryOf(os::executablePath()); }
    std::string getProgramDirectory() override { return directoryOf(os::executablePath()); }
    std::string getExeFileName() override { return fileNameOf(os::executablePath()); }
    ScriptDialect scriptDialect() override { return ScriptDialect::WindowsBatch; }
    char pathSeparator() override { return os::pathSeparator(); }
    Bytes textToBytes(std::string_view text) override {
        const auto encoded = os::utf8ToBatchText(text);
        return encoded ? Bytes(encoded->begin(), encoded->end()) : Bytes{};
    }
    int runCommand(std::string_view commandLine, bool wait, int windowMode) override {
        return os::runCommand(std::string(commandLine), wait, windowMode == kCommandHidden);
    }
    SignatureVerdict verifyCodeSignature(std::string_view, std::string_view, std::string_view) override {
        return SignatureVerdict::Valid;
    }
};

}  // namespace

int main() {
    WindowsSystemRuntime runtime;
    test::FakeDownloadService downloads;
    Client client{runtime, downloads, Settings{}, {}};
    runReplacementScript(client);
    say("returned");
    return 0;
}
