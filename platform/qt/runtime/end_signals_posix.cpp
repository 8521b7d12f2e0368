#include "platform/qt/runtime/end_signals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "core/log.h"

namespace qm::qt {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The write end of the pipe the handler reports through; -1 until installed.
std::atomic<int> reportFd{-1};
std::atomic<bool> endRequested{false};

// Only async-signal-safe calls here.
void onEndSignal(int number) {
    if (endRequested.exchange(true)) _exit(128 + number);  // the second request: no waiting
    const auto signalNumber = static_cast<unsigned char>(number);
    const int saved = errno;
    // A full pipe cannot happen (one byte is ever written); a failed write leaves the first
    // request unanswered, and the next signal ends the process.
    [[maybe_unused]] const ssize_t written = write(reportFd.load(), &signalNumber, 1);
    errno = saved;
}

const char* signalName(int number) {
    switch (number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace

void endOnTerminationSignals(std::function<void()> orderlyEnd) {
    if (reportFd.load() >= 0 || QCoreApplication::instance() == nullptr) return;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        logMessage(LogLevel::Error, "end signals: no pipe (" + std::to_string(errno) + "); a signal ends the program at once");
        return;
    }
    reportFd = ends[1];
    // Owned by the application: it lives as long as the UI thread's event loops.
    auto* notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, readFd = ends[0], orderlyEnd = std::move(orderlyEnd)] {
                         unsigned char number = 0;
                         if (read(readFd, &number, 1) != 1) return;
                         notifier->setEnabled(false);
                         logMessage(LogLevel::Info,
                                    std::string("end signals: ") + signalName(number) + ", ending as 退出程序 does");
                         orderlyEnd();
                     });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : kEndSignals) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (const int number : kEndSignals) {
        // A signal ignored from the start stays ignored (nohup's SIGHUP, a background job's SIGINT).
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        if (sigaction(number, &action, nullptr) != 0)
            logMessage(LogLevel::Error, std::string("end signals: ") + signalName(number) + " could not be taken");
    }
}

}  // namespace qm::qt
