#pragma once
// A recording fake of the runtime for unit tests of the behaviour layer: every operation is
// appended to `calls` as one readable line, and the answers are scripted through the public fields.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace qm::test {

// Thrown by endProgram so that a test can see the end of the program and its code.
struct ProgramEnded {
    int exitCode;
};

class FakeRuntime : public Runtime {
public:
    // Log of operations, e.g. "setProperty MainWindow/超文本浏览框1 Address=http://site/Game.htm".
    std::vector<std::string> calls;

    // Scripted world
    std::map<std::string, PropertyValue> properties;  // key: "window/control Property"
    std::map<std::string, Bytes> httpResponses;       // by address; missing: empty (failure)
    std::vector<NetworkDeadline> httpDeadlines;       // the deadline of each GET, in order
    // The network clock: it moves only when a test moves it, or by a GET's latency. A GET whose
    // deadline has passed requests nothing and fails, as the real one does.
    NetworkDeadline networkClock = NetworkDeadline{} + std::chrono::hours(1);
    std::map<std::string, std::chrono::milliseconds> httpLatency;  // by address: how long its GET waits
    std::map<std::string, Bytes> files;               // an in-memory file system by path
    std::set<std::string> heldByOtherProcess;         // files whose delete fails: a running copy holds them
    std::set<std::string> undeletable;                // files whose delete fails although nobody holds them
    std::set<std::string> lockedByOtherProcess;       // paths whose takeLock fails
    std::set<std::string> unwritable;                 // paths whose writes fail
    std::set<std::string> unwritableDirectories;      // writes to files directly in these fail
    std::set<int> heldLocks;                          // lock numbers taken and not released
    std::vector<std::string> warnings;                // what logWarning was given
    std::map<std::string, std::string> environment;
    std::string runDirectory = "/opt/quillmere";
    std::string exeFileName = "quillmere";
    std::string programDirectory = "/opt/quillmere";
    bool trustAnchorsPresent = true;
    std::string windowsDirectoryFallback = "/home/user/.local/share/Quillmere";
    std::string userLockDirectory = "/home/user/.local/share/Quillmere/Temp";
    std::string userDataDirectory = "/home/user/.local/share/Quillmere";
    char separator = '/';
    ScriptDialect dialect = ScriptDialect::PosixShell;
    bool trayAvailable = true;
    bool minimisesWindows = true;     // what canMinimiseWindows answers
    bool notificationService = true;  // false: notifyDesktop shows nothing
    bool lockSucceeds = true;
    bool openSucceeds = true;  // false: openFile gives no file number even for an existing file
    SignatureVerdict signatureVerdict = SignatureVerdict::Valid;
    std::string installerProductVersion = "1.6.0.0";  // what programProductVersion answers
    // Runs while a modal window is open, as the user would act in it (by window name).
    std::map<std::string, std::function<void()>> whileModal;
    std::vector<std::function<void()>> uiTasks;  // posted, not yet run

    // Helpers for tests
    static std::string key(ControlRef ref, Property property);
    PropertyValue property(std::string_view window, std::string_view control, Property property) const;
    void raise(const Event& event);     // delivers an event to the sink
    bool raiseCloseQuery(std::string_view window);
    bool ask(const Event& query);       // delivers a query (e.g. PlayingQuery); false without a sink
    void runUiTasks();                  // runs what was posted to the UI thread
    std::vector<std::string> callsStartingWith(std::string_view prefix) const;
    // The calls with an effect outside the program (HTTP, files, locks, windows, commands), without
    // the pure queries (directories, environment, INI values, properties, whether a file exists).
    std::vector<std::string> effects() const;
    int exitHookRuns = 0;
    std::set<std::string> openWindows;

    // Runtime
    void setEventSink(EventSink sink) override { sink_ = std::move(sink); }
    void loadStartWindow(const FormDecl& form) override;
    void runMessageLoop() override;
    void loadWindow(const FormDecl& form, bool modal) override;
    void destroyWindow(std::string_view window) override;
    PropertyValue getProperty(ControlRef ref, Property property) override;
    void setProperty(ControlRef ref, Property property, const PropertyValue& value) override;
    void messageBox(std::string_view text, int flags, std::optional<std::string_view> title) override;
    void showNotice(std::string_view text, int flags, std::optional<std::string_view> title) override;
    void setTrayIcon(std::string_view window, const Bytes& icon, std::optional<std::string_view> tip) override;
    bool isTrayAvailable() override { return trayAvailable; }
    void popupTrayMenu(std::string_view window, std::string_view menuGroup) override;
    void setTrayMenu(std::string_view window, std::string_view menuGroup) override;
    bool canMinimiseWindows() override { return minimisesWindows; }
    bool notifyDesktop(std::string_view title, std::string_view text) override;
    void openHyperlink(ControlRef hyperlink) override;
    std::uintptr_t installSessionWatcher(std::string_view window, std::function<void(unsigned)> watcher) override;
    bool listenForActivation(std::function<void()> onRequest) override;
    bool requestActivation() override;
    void postToUiThread(std::function<void()> task) override;
    void registerExitHook(std::function<void()> hook) override;
    [[noreturn]] void endProgram(int exitCode) override;
    Bytes httpGet(std::string_view url, NetworkDeadline deadline) override;
    std::vector<Bytes> httpGetAll(const std::vector<std::string>& urls, NetworkDeadline deadline) override;
    NetworkDeadline networkClockNow() override { return networkClock; }
    bool writeFile(std::string_view path, const Bytes& bytes) override;
    bool writeNewFile(std::string_view path, const Bytes& bytes) override;
    bool renameFile(std::string_view from, std::string_view to) override;
    int takeLock(std::string_view path) override;
    void releaseLock(int lockNumber) override;
    bool fileExists(std::string_view path) override;
    bool deleteFile(std::string_view path) override;
    bool isFileHeld(std::string_view path) override;
    int openFile(std::string_view path) override;
    bool lockFile(int fileNumber, std::int64_t position, std::int64_t length) override;
    std::string readIniValue(std::string_view path, std::string_view section, std::string_view key,
                             std::string_view defaultValue) override;
    std::string readIniValueIn(const Bytes& content, std::string_view section, std::string_view key,
                               std::string_view defaultValue) override;
    std::string readEnvironment(std::string_view name) override;
    std::string getRunDirectory() override;
    std::string getProgramDirectory() override;
    std::string getExeFileName() override;
    std::string getWindowsDirectoryFallback() override;
    std::string getUserLockDirectory() override;
    std::string getUserDataDirectory() override;
    void logWarning(std::string_view text) override;
    ScriptDialect scriptDialect() override { return dialect; }
    char pathSeparator() override { return separator; }
    Bytes textToBytes(std::string_view text) override;
    int runCommand(std::string_view commandLine, bool wait, int windowMode) override;
    bool hasTrustAnchors(std::string_view trustAnchorsPemPath) override;
    SignatureVerdict verifyCodeSignature(std::string_view path, std::string_view expectedSigner,
                                         std::string_view trustAnchorsPemPath) override;
    std::string programProductVersion(std::string_view path) override;

    std::function<void(unsigned)> sessionWatcher;
    std::function<void()> activationListener;  // what listenForActivation was given
    bool activationAnswered = true;            // what requestActivation answers

private:
    void log(std::string line) { calls.push_back(std::move(line)); }
    void createWindow(const FormDecl& form);
    EventSink sink_;
    std::function<void()> exitHook_;
    std::string startWindow_;
    int nextFileNumber_ = 3;
    int nextLockNumber_ = 1;
};

std::string describe(const PropertyValue& value);

}  // namespace qm::test
