/*
 * Runs a Python web server as a child process and answers questions about the requests it has
 * received. The constructor spawns the script and blocks until the port number turns up in a file,
 * so a constructed object is ready to give its base URL. The script's log is the sole source for
 * the queries: each call reads it again from the start, and waitForPath repeats that until the
 * path has appeared often enough. The port file and the log share a scratch directory, which the
 * destructor removes once the child has been stopped.
 */
#include "tests/support/platform_fixture_server.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/test_paths.h"

extern char** environ;

namespace qm::test {

std::filesystem::path demoSiteRoot() { return sourceDir() / "demo" / "site"; }

FixtureServer::FixtureServer(std::filesystem::path root, int delayMs)
    : root_(root.empty() ? demoSiteRoot() : std::move(root)), workDir_(makeScratchDir("fixture")) {
    logFile_ = workDir_ / "requests.log";
    const auto portFile = workDir_ / "port";
    const std::string script = (sourceDir() / "tests" / "support" / "fixture_server.py").string();
    std::vector<std::string> args = {"python3", script, "--root", root_.string(), "--port", "0",
                                     "--port-file", portFile.string(), "--log", logFile_.string(),
                                     "--delay-ms", std::to_string(delayMs)};
    // These pointers lead into the strings of args, so args must stay unchanged until the spawn;
    // the null pointer marks the end of the list.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the fixture server");
    pid_ = pid;
    // Python can take seconds to start on a busy machine: wait up to 30 s for the port.
    for (int i = 0; i < 1200 && port_ == 0; ++i) {
        // The file is opened anew each round because it may not exist yet; 1200 rounds of 25 ms
        // make the 30 s.
        std::ifstream in(portFile);
        if (!(in >> port_)) {
            port_ = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    if (port_ == 0) {
        // A server left running would keep the test's output open until ctest's own timeout.
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        throw std::runtime_error("the fixture server did not report its port");
    }
}

FixtureServer::~FixtureServer() {
    // The guard matters because kill() takes 0 or -1 as a whole group of processes. Waiting reaps
    // the child and ensures it has ended before its directory goes.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // With an error code remove_all reports failure without throwing a filesystem error, which
    // must not leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(workDir_, ignored);
}

std::string FixtureServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> FixtureServer::logLines() const {
    std::vector<std::string> lines;
    // A log that does not exist yet reads as no lines.
    std::ifstream in(logFile_);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::vector<std::string> FixtureServer::requestedPaths() const {
    // Each line starts {"method": "GET", "path": "<path>", ... with the path JSON-escaped; the
    // paths the client requests are ASCII, so only \" and \\ need undoing.
    std::vector<std::string> paths;
    const std::string key = "\"path\": \"";
    for (const auto& line : logLines()) {
        auto start = line.find(key);
        if (start == std::string::npos) continue;
        start += key.size();
        std::string path;
        for (std::size_t i = start; i < line.size() && line[i] != '"'; ++i) {
            // Stepping past the backslash keeps an escaped quote from ending the path: a\"b gives
            // a"b.
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            path += line[i];
        }
        paths.push_back(path);
    }
    return paths;
}

// Counts over the whole log, so requests made before the call count too. The path must match
// exactly, query included. The log is checked at least once, even with a zero timeout.
bool FixtureServer::waitForPath(const std::string& path, std::chrono::milliseconds timeout, int count) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        int seen = 0;
        for (const auto& p : requestedPaths())
            if (p == path) ++seen;
        if (seen >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace qm::test
