/*
 * Runs the program's entry and its exit hook against fakes and checks the order of their steps.
 * The fake runtime ends the program by throwing ProgramEnded, so a test can look at the record
 * afterwards. The exit hook has to run once on both ways out: after the message loop and after a
 * refusal during start-up.
 */
#include "app/program.h"

#include <algorithm>

#include "tests/unit/client_fixture.h"

namespace qm::test {
namespace {

TEST(Program, EntryRunsItsStepsAndEndsWithZero) {
    FakeRuntime runtime;
    FakeDownloadService downloads;
    // Flag 1 and version 1.5 let the start-up go through to the message loop.
    runtime.httpResponses["http://site.test/up.txt"] = toBytes("[网络连接]\nInternet=1\n[当前版本]\nVersion=1.5\n");
    try {
        runClient(runtime, downloads, testSettings());
        // The entry is left only by the exception; a plain return is an error.
        FAIL() << "the entry returned";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exitCode, 0);
    }
    EXPECT_EQ(runtime.calls.front(), "registerExitHook");
    EXPECT_EQ(runtime.calls[1], "loadStartWindow MainWindow");
    EXPECT_EQ(runtime.calls[2], "httpGet http://site.test/up.txt");  // the start-up sequence runs from creation
    const auto loop = std::find(runtime.calls.begin(), runtime.calls.end(), "runMessageLoop");
    // Must hold before the next line looks at the call after the loop.
    ASSERT_NE(loop, runtime.calls.end());
    EXPECT_EQ(*(loop + 1), "endProgram 0");
    EXPECT_EQ(runtime.exitHookRuns, 1);
    // No download was started, yet the exit stops a task once, with the word 0 it was initialised
    // with.
    EXPECT_EQ(downloads.stops, std::vector<std::uint32_t>{0});
}

TEST(Program, ExitHookStopsTheNeverStartedTaskOnceAndReleasesInOrder) {
    FakeRuntime runtime;
    FakeDownloadService downloads;
    Client client{runtime, downloads, testSettings(), {}};
    initDownloadState(client);
    ASSERT_TRUE(client.state.downloadParams && client.state.downloadTask);
    EXPECT_EQ(client.state.downloadTask->word, 0u);
    EXPECT_EQ(client.state.downloadParams->loginPassword, "guest@example.org");
    EXPECT_EQ(client.state.downloadParams->receiveBufferKiB, 1);
    EXPECT_EQ(client.state.downloadParams->writeChunkBytes, 20480);

    // Values are filled in so that their release can be seen; an empty string would prove nothing.
    client.state.latestVersion = "1.6";
    client.state.networkFlag = "0";
    bool versionReleasedBeforeStop = false, recordAliveAtStop = false;
    // Runs inside the stop call and notes what is released at that moment: the version must be
    // gone already, while the parameters still exist.
    downloads.onStop = [&] {
        versionReleasedBeforeStop = client.state.latestVersion.empty();
        recordAliveAtStop = client.state.downloadParams != nullptr;
    };
    onProgramExit(client);
    EXPECT_EQ(downloads.stops, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(versionReleasedBeforeStop);
    EXPECT_TRUE(recordAliveAtStop);
    EXPECT_FALSE(client.state.downloadTask);
    EXPECT_FALSE(client.state.downloadParams);
    EXPECT_TRUE(client.state.networkFlag.empty());
    EXPECT_TRUE(client.state.lockFilePath.empty());
}

// No response is set up for up.txt, so the network counts as unusable and the start-up ends before
// the message loop.
TEST(Program, RefusalAtStartRunsTheExitHookOnce) {
    FakeRuntime runtime;
    FakeDownloadService downloads;
    EXPECT_THROW(runClient(runtime, downloads, testSettings()), ProgramEnded);
    EXPECT_EQ(runtime.exitHookRuns, 1);
    EXPECT_EQ(downloads.stops.size(), 1u);
    EXPECT_TRUE(runtime.callsStartingWith("runMessageLoop").empty());
}

}  // namespace
}  // namespace qm::test
