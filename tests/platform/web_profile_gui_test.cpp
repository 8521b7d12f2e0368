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

#include "platform/qt/browser_view.h"
#include "platform/qt/web_environment.h"
#include "tests/support/platform_fixture_server.h"
#include "tests/support/test_paths.h"

namespace {

// Child modes: visit an address, then shut the web environment down and return from main, or end
// the process with std::exit right after the shutdown (as endProgram may, the application object
// still alive).
constexpr char kVisitMode[] = "--visit";
constexpr char kVisitAndExitMode[] = "--visit-then-exit";

// Visits `address` with the profile in `profileDir`. Exit code 0 when the page loaded.
int visit(int argc, char** argv) {
    const bool exitAtOnce = std::string(argv[1]) == kVisitAndExitMode;
    const QString profileDir = QString::fromLocal8Bit(argv[2]);
    const QString address = QString::fromLocal8Bit(argv[3]);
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
    if (exitAtOnce) std::exit(result);
    return result;
}

// Runs this program in child mode; fails the test when it does not end within a minute (a hang
// at shutdown) or reports an error.
void runVisit(const std::filesystem::path& profileDir, const std::string& address, const char* mode = kVisitMode) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {mode, QString::fromStdString(profileDir.string()), QString::fromStdString(address)});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(60000);
    if (!ended) child.kill();
    ASSERT_TRUE(ended) << "the visit to " << address << " did not end: a hang at shutdown?";
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << address;
}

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

TEST(WebProfile, KeepsCookiesAcrossRuns) {
    qm::test::FixtureServer site(qm::test::makeScratchDir("profile-site"));
    const auto profile = qm::test::makeScratchDir("profile-kept");
    const auto freshProfile = qm::test::makeScratchDir("profile-fresh");

    runVisit(profile, site.baseUrl() + "/__cookie/set?x=1");
    runVisit(profile, site.baseUrl() + "/__cookie/show?run=2");
    runVisit(profile, site.baseUrl() + "/__cookie/set?y=2", kVisitAndExitMode);
    runVisit(profile, site.baseUrl() + "/__cookie/show?run=4");
    runVisit(freshProfile, site.baseUrl() + "/__cookie/show?run=5");

    EXPECT_EQ(cookieHeaderOf(site, "/__cookie/show?run=2"), "x=1") << "the second run sent the first run's cookie";
    EXPECT_EQ(cookieHeaderOf(site, "/__cookie/show?run=4"), "x=1; y=2") << "a run that exits at once keeps its cookie";
    EXPECT_EQ(cookieHeaderOf(site, "/__cookie/show?run=5"), "") << "another profile folder has no such cookie";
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
