#pragma once
// What every GUI test program shares: one QApplication made the way the client makes it, before
// the first test, and a wait that keeps the event loop running.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "platform/qt/player/web_environment.h"
#include "platform/qt/window/ui_fonts.h"
#include "tests/support/test_paths.h"

namespace qm::test {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        useBuildTreeRuffle();
        qt::prepareWebEngine();
        static int argc = 1;
        static char name[] = "quillmere_gui_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Quillmere"));
        QApplication::setQuitOnLastWindowClosed(false);
        qt::installClientFonts();
    }

private:
    QApplication* app_ = nullptr;  // lives until the process ends, as in the client
};

// Registers the environment once per program: `QM_GUI_TEST_APPLICATION();` at namespace scope.
#define QM_GUI_TEST_APPLICATION()                                                         \
    [[maybe_unused]] const auto* const kQtTestApplication =                               \
        ::testing::AddGlobalTestEnvironment(new ::qm::test::QtApplicationEnvironment)

// Runs the event loop until done() holds; false after timeoutMs.
template <class Predicate>
bool waitUntil(Predicate done, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace qm::test
