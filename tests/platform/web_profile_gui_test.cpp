// The shared web profile keeps its cookies across runs of the program: this test program starts
// itself twice as a child that visits one address with a given profile folder, then reads in the
// fixture site's log which cookies the browser sent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "core/log.h"
#include "platform/qt/browser/browser_view.h"
#include "platform/qt/player/web_environment.h"
#include "tests/support/platform_fixture_server.h"
#include "tests/support/test_paths.h"

namespace {

// Child modes: visit an address, then shut the web environment down and return from main, or end
// the process with std::_Exit right after the shutdown, as the client's endProgram does (the
// application object still alive, no destructor run: only what the shutdown wrote is kept).
constexpr char kVisitMode[] = "--visit";
constexpr char kVisitAndExitMode[] = "--visit-then-exit";

// Visits `address` with the profile in `profileDir`. Exit code 0 when the page loaded.
int visit(int argc, char** argv) {
    const bool exitAtOnce = std::string(argv[1]) == kVisitAndExitMode;
    const QString profileDir = QString::fromLocal8Bit(argv[2]);
    const QString address = QString::fromLocal8Bit(argv[3]);
    qm::setLogThreshold(qm::LogLevel::Info);
    qm::qt::prepareWebEngine();
    QApplication app(argc, argv);
    qm::qt::initWebEnvironment(address, profileDir);
    int result = 3;
    {
        qm::qt::BrowserView browser;
        browser.resize(400, 300);
        browser.show();
        QObject::connect(&browser, &qm::qt::BrowserView::loadFinished, [&](bool ok) { result = ok ? 0 : 2; });
        browser.setAddress(address);
        QElapsedTimer clock;
        clock.start();
        while (result == 3 && clock.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    qm::qt::shutdownWebEnvironment();
    if (exitAtOnce) std::_Exit(result);
    return result;
}

// Runs this program in child mode and returns what it wrote to stderr; fails the test when it
// does not end within a minute (a hang at shutdown) or reports an error.
std::string runVisit(const std::filesystem::path& profileDir, const std::string& address, const char* mode = kVisitMode) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {mode, QString::fromStdString(profileDir.string()), QString::fromStdString(address)});
    const bool started = child.waitForStarted(10000);
    EXPECT_TRUE(started) << "could not start " << QCoreApplication::applicationFilePath().toStdString();
    if (!started) return {};
    const bool ended = child.waitForFinished(60000);
    if (!ended) child.kill();
    const std::string output = child.readAllStandardError().toStdString();
    EXPECT_TRUE(ended) << "the visit to " << address << " did not end: a hang at shutdown?\n" << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << address << "\n" << output;
    return output;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string cookieHeaderOf(const qm::test::FixtureServer& site, const std::string& path) {
    for (const auto& line : site.logLines()) {
        if (line.find("\"path\": \"" + path + "\"") == std::string::npos) continue;
        const std::string key = "\"cookie\": \"";
        const auto start = line.find(key);
        if (start == std::string::npos) return {};
        return line.substr(start + key.size(), line.find('"', start + key.size()) - start - key.size());
    }
    return "(not requested)";
}

// The visits that set cookies end the way the client does, right after the shutdown: what the
// shutdown did not wait for is lost.
TEST(WebProfile, KeepsCookiesAcrossRuns) {
    qm::test::FixtureServer site(qm::test::makeScratchDir("profile-site"));
    const auto profile = qm::test::makeScratchDir("profile-kept");
    const auto freshProfile = qm::test::makeScratchDir("profile-fresh");

    const std::string setting = runVisit(profile, site.baseUrl() + "/__cookie/set?x=1", kVisitAndExitMode);
    const std::string showing = runVisit(profile, site.baseUrl() + "/__cookie/show?run=2");
    runVisit(profile, site.baseUrl() + "/__cookie/set?y=2", kVisitAndExitMode);
    runVisit(profile, site.baseUrl() + "/__fault/session/__cookie/set?z=3", kVisitAndExitMode);
    runVisit(profile, site.baseUrl() + "/__cookie/show?run=5");
    runVisit(freshProfile, site.baseUrl() + "/__cookie/show?run=6");

    EXPECT_EQ(cookieHeaderOf(site, "/__cookie/show?run=2"), "x=1") << "the second run sent the first run's cookie";
    EXPECT_EQ(cookieHeaderOf(site, "/__cookie/show?run=5"), "x=1; y=2; z=3")
        << "cookies set just before the end are kept, session cookies too";
    EXPECT_EQ(cookieHeaderOf(site, "/__cookie/show?run=6"), "") << "another profile folder has no such cookie";
    const std::string waiting = "waiting for the engine to write the cookies that changed";
    EXPECT_TRUE(contains(setting, waiting)) << setting;
    EXPECT_FALSE(contains(showing, waiting)) << "a run that changed no cookie waits for nothing\n" << showing;
    std::error_code ignored;
    std::filesystem::remove_all(profile, ignored);
    std::filesystem::remove_all(freshProfile, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && (std::string(argv[1]) == kVisitMode || std::string(argv[1]) == kVisitAndExitMode))
        return visit(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
