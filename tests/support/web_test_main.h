#pragma once
// The main() of a test program whose tests use the web environment: a QApplication, the fixture
// site serving a scratch folder, and the web environment with a scratch profile. The application
// and the engine are gone before the scratch folders are removed (the engine finishes writing the
// profile while the application object goes).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <QApplication>
#include <QString>

#include "platform/qt/player/web_environment.h"
#include "platform/qt/web/web_view_drawing.h"
#include "tests/support/platform_fixture_server.h"
#include "tests/support/test_paths.h"

namespace qm::test {

// Runs the program's tests with `site` pointing at the fixture site while they run; `prepare`
// runs once the application exists, before the web views' drawing is chosen and the web
// environment starts.
inline int runWebTests(int argc, char** argv, const std::string& name, FixtureServer*& site,
                       const std::function<void()>& prepare = {}) {
    testing::InitGoogleTest(&argc, argv);
    const auto root = makeScratchDir(name + "-site");
    const auto profileDir = makeScratchDir(name + "-profile");
    int result = 1;
    {
        useBuildTreeRuffle();
        qt::prepareWebEngine();
        QApplication app(argc, argv);
        if (prepare) prepare();
        qt::chooseWebViewDrawing();  // the views are drawn as the client's are
        FixtureServer server(root);
        site = &server;
        qt::initWebEnvironment(QString::fromStdString(server.baseUrl()), QString::fromStdString(profileDir.string()));
        result = RUN_ALL_TESTS();
        qt::shutdownWebEnvironment();
        site = nullptr;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::remove_all(profileDir, ignored);
    return result;
}

}  // namespace qm::test
