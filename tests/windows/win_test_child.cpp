// A helper process for the Windows tests. Its first argument names its role; it reports one byte
// on standard output where the test waits for it.
//   hold PATH            open and lock the file as the client does; report L (or F); stay
//   guard PATH EVENT     wait for the named event, then run the start-up guard; report W (runs)
//                        or R (refused); stay
//   hold-and-start PATH  hold the file, start "sleep" through the command runner without waiting;
//                        report L (or F); stay
//   sleep                write the process id to sleeper.pid in the current directory; sleep 60 s
//   args FILE ARG...     write the arguments after FILE, joined by '|', to FILE as UTF-8
//   mark FILE MS         after MS milliseconds, write "done" to FILE
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/process.h"
#include "tests/windows/win_test_support.h"

#include <shellapi.h>

using namespace qm::os;
using namespace qm::test::win;

namespace {

[[noreturn]] void reportAndStay(char result) {
    std::fputc(result, stdout);
    std::fflush(stdout);
    ::Sleep(INFINITE);
    std::_Exit(0);
}

bool hold(const std::string& path) {
    const int number = openHeldFile(path);
    return number > 0 && lockHeldFile(number);
}

// The client's start-up guard: refused when the file exists and cannot be deleted; otherwise
// written, opened and locked, and running only when the locked file is still the one at the path.
bool passGuard(const std::string& path) {
    if (fileExists(path) && !deleteFileUnlessHeld(path)) return false;
    writeFileInPlace(path, {});
    const int number = openHeldFile(path);
    return number != 0 && lockHeldFile(number) && heldFileIsStillAt(number, path);
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(utf8(std::wstring(argv[i])));
    if (args.empty()) return 2;
    const std::string& role = args[0];

    if (role == "hold" && args.size() == 2) reportAndStay(hold(args[1]) ? 'L' : 'F');
    if (role == "guard" && args.size() == 3) {
        const HANDLE gate = ::OpenEventW(SYNCHRONIZE, FALSE, wide(args[2]).c_str());
        if (!gate || ::WaitForSingleObject(gate, 30000) != WAIT_OBJECT_0) reportAndStay('?');
        reportAndStay(passGuard(args[1]) ? 'W' : 'R');
    }
    if (role == "hold-and-start" && args.size() == 2) {
        const bool held = hold(args[1]);
        const int started = runCommand(utf8(quotedProgram(L"win_test_child")) + " sleep", false, true);
        reportAndStay(held && started == 0 ? 'L' : 'F');
    }
    if (role == "sleep") {
        writeAll("sleeper.pid", std::to_string(::GetCurrentProcessId()));
        ::Sleep(60000);
        return 0;
    }
    if (role == "args" && args.size() >= 2) {
        std::string joined;
        for (std::size_t i = 2; i < args.size(); ++i) joined += (i > 2 ? "|" : "") + args[i];
        writeAll(fs::path(wide(args[1])), joined);
        return 0;
    }
    if (role == "mark" && args.size() == 3) {
        ::Sleep(static_cast<DWORD>(std::stoul(args[2])));
        writeAll(fs::path(wide(args[1])), "done");
        return 0;
    }
    return 2;
}
