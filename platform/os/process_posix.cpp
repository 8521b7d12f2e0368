// Commands through /bin/sh, and facts about the running process (Linux /proc).
#include "platform/os/process.h"

#include <cerrno>
#include <csignal>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qm::os {
namespace {

// posix_spawn attributes that give the child a clean signal state: nothing blocked, and the
// signals a GUI program commonly ignores (SIGPIPE) back at their default action.
class SpawnAttributes {
public:
    SpawnAttributes() {
        ok_ = ::posix_spawnattr_init(&attributes_) == 0;
        if (!ok_) return;
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGQUIT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGCHLD);
        ok_ = ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
              ::posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
              ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    bool ok() const { return ok_; }
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

int waitForExit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string withoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

int runCommand(const std::string& commandLine, bool wait, bool /*hidden: a POSIX child has no window*/) {
    // Without wait, a first shell starts the command in the background and ends at once; it is
    // reaped here, so the command is left to init and no zombie stays behind.
    std::string shell = "/bin/sh", dashC = "-c", background = "/bin/sh -c \"$1\" &", name = "sh";
    std::string line = commandLine;
    std::vector<char*> argv{shell.data(), dashC.data()};
    if (wait) {
        argv.push_back(line.data());
    } else {
        argv.push_back(background.data());
        argv.push_back(name.data());  // $0 of the first shell
        argv.push_back(line.data());  // $1
    }
    argv.push_back(nullptr);

    SpawnAttributes attributes;
    if (!attributes.ok()) return -1;
    pid_t pid = 0;
    // Held files are close-on-exec, so the shell and everything it starts run without them.
    if (::posix_spawn(&pid, shell.c_str(), nullptr, attributes.get(), argv.data(), environ) != 0) return -1;
    const int exitCode = waitForExit(pid);
    return wait ? exitCode : (exitCode == 0 ? 0 : -1);
}

std::string executablePath() {
    std::vector<char> buffer(512);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            // Linux marks an executable that was deleted while running (the replacement script
            // does that); the name it had is still the program's name.
            constexpr std::string_view deleted = " (deleted)";
            struct stat info {};
            if (path.ends_with(deleted) && ::lstat(path.c_str(), &info) != 0) path.resize(path.size() - deleted.size());
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string currentDirectory() {
    std::vector<char> buffer(512);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return {};
        buffer.resize(buffer.size() * 2);
    }
    return withoutTrailingSlashes(buffer.data());
}

long processId() { return static_cast<long>(::getpid()); }

char pathSeparator() { return '/'; }

}  // namespace qm::os
