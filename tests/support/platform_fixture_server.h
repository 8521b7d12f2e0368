#pragma once
// Starts the fixture content site (tests/support/fixture_server.py) on a free loopback port for the
// life of the object and reads its request log.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

class FixtureServer {
public:
    // Serves `root` (the demo site when empty). delayMs is added to every request.
    explicit FixtureServer(std::filesystem::path root = {}, int delayMs = 0);
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    std::string baseUrl() const;  // "http://127.0.0.1:PORT", no trailing slash
    int port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }

    // The raw request paths (with query) in the order the server logged them.
    std::vector<std::string> requestedPaths() const;
    // Whole JSON lines of the log.
    std::vector<std::string> logLines() const;
    // Waits until the log holds `path` at least `count` times; false on timeout.
    bool waitForPath(const std::string& path, std::chrono::milliseconds timeout, int count = 1) const;

private:
    std::filesystem::path root_;
    std::filesystem::path workDir_;
    std::filesystem::path logFile_;
    int pid_ = -1;
    int port_ = 0;
};

// The demo content site of the repository.
std::filesystem::path demoSiteRoot();

}  // namespace qm::test
