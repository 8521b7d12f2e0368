#pragma once
// platform/qt/runtime/: the runtime the handlers talk to, the program entry and its lifetime.
//
// The GUI and system runtime on Qt 6: windows built from their forms, events delivered to one
// sink on the UI thread, properties, dialogs, the tray, and the system operations (files, INI,
// HTTP, commands, signatures) delegated to platform/os and platform/net.
//
// Threads: every window operation may be called from any thread; off the UI thread it runs on the
// UI thread and the caller waits for it (so the UI thread must not be waiting for that caller).
#include <atomic>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QPointer>

#include "platform/runtime.h"

class QEventLoop;

namespace qm::qt {

class FormWindow;
class ActivationChannel;
struct FormControl;

class QtRuntime : public Runtime {
public:
    QtRuntime();
    ~QtRuntime() override;
    QtRuntime(const QtRuntime&) = delete;
    QtRuntime& operator=(const QtRuntime&) = delete;

    // WindowRuntime
    void setEventSink(EventSink sink) override;
    void loadStartWindow(const FormDecl& form) override;
    void runMessageLoop() override;
    void loadWindow(const FormDecl& form, bool modal = true) override;
    void destroyWindow(std::string_view window) override;
    PropertyValue getProperty(ControlRef ref, Property property) override;
    void setProperty(ControlRef ref, Property property, const PropertyValue& value) override;
    void messageBox(std::string_view text, int flags, std::optional<std::string_view> title = {}) override;
    void showNotice(std::string_view text, int flags, std::optional<std::string_view> title = {}) override;
    void setTrayIcon(std::string_view window, const Bytes& icon, std::optional<std::string_view> tip = {}) override;
    bool isTrayAvailable() override;
    void popupTrayMenu(std::string_view window, std::string_view menuGroup) override;
    void setTrayMenu(std::string_view window, std::string_view menuGroup) override;
    bool canMinimiseWindows() override;
    bool notifyDesktop(std::string_view title, std::string_view text) override;
    void openHyperlink(ControlRef hyperlink) override;
    std::uintptr_t installSessionWatcher(std::string_view window, std::function<void(unsigned)> watcher) override;
    bool listenForActivation(std::function<void()> onRequest) override;
    bool requestActivation() override;
    void postToUiThread(std::function<void()> task) override;
    void registerExitHook(std::function<void()> hook) override;
    [[noreturn]] void endProgram(int exitCode) override;

    // SystemServices
    Bytes httpGet(std::string_view url, NetworkDeadline deadline) override;
    std::vector<Bytes> httpGetAll(const std::vector<std::string>& urls, NetworkDeadline deadline) override;
    NetworkDeadline networkClockNow() override;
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
                             std::string_view defaultValue = {}) override;
    std::string readIniValueIn(const Bytes& content, std::string_view section, std::string_view key,
                               std::string_view defaultValue = {}) override;
    std::string readEnvironment(std::string_view name) override;
    std::string getRunDirectory() override;
    std::string getProgramDirectory() override;
    std::string getExeFileName() override;
    std::string getWindowsDirectoryFallback() override;
    std::string getUserLockDirectory() override;
    std::string getUserDataDirectory() override;
    void logWarning(std::string_view text) override;
    ScriptDialect scriptDialect() override;
    char pathSeparator() override;
    Bytes textToBytes(std::string_view text) override;
    int runCommand(std::string_view commandLine, bool wait, int windowMode) override;
    bool hasTrustAnchors(std::string_view trustAnchorsPemPath) override;
    SignatureVerdict verifyCodeSignature(std::string_view path, std::string_view expectedSigner,
                                         std::string_view trustAnchorsPemPath) override;
    std::string programProductVersion(std::string_view path) override;

    // Beyond the interface, for the program entry and the tests.
    // The live window of that name, null when there is none.
    FormWindow* window(std::string_view name) const;
    // Reports a session-end request to the installed session watchers, as the desktop does.
    void simulateSessionEndRequest();
    // Runs the exit hook (once) and tears the windows and the web environment down without ending
    // the process; endProgram does this and then ends the process.
    void shutdown();
    // For the tests of the update as it ships on Windows (only a test build's program calls it):
    // the update takes the Windows path here, writes its replacement script as on Windows and,
    // instead of running it, appends the command line to the file `record`.
    void standInForWindowsUpdate(std::string record);

private:
    FormWindow* createWindow(const FormDecl& form);
    void forgetWindow(FormWindow* window);
    bool deliver(const Event& event);
    FormControl* findControl(ControlRef ref, const char* operation);
    void warnOnce(const std::string& what);
    void runExitHookOnce();
    // Raises the window and asks for the focus, with the token a refused copy passed on (once).
    void bringForward(FormWindow& window, bool justShown);

    EventSink sink_;
    std::map<std::string, QPointer<FormWindow>, std::less<>> windows_;  // the live windows
    std::vector<QPointer<FormWindow>> allWindows_;  // every window made, until deleted
    std::string startWindow_;
    bool startWindowGone_ = false;
    std::string windowsUpdateRecord_;  // empty: commands run for real
    QPointer<QEventLoop> mainLoop_;
    std::set<std::string> warned_;
    std::map<std::string, std::string, std::less<>> trayMenus_;  // window -> its tray menu group

    std::mutex heldFilesMutex_;
    std::map<int, std::string> heldFilePaths_;  // file number -> the path it was opened from

    std::unique_ptr<ActivationChannel> activation_;  // once listening
    QByteArray activationToken_;  // while an activation request is handled: the token it carried
    bool handlingActivation_ = false;  // an activation request's handler runs
    bool broughtForward_ = false;      // ... and has asked the desktop already
    quint32 lastInputSerial_ = 0;      // Wayland: the user's last answer to a message box

    std::mutex exitMutex_;
    std::function<void()> exitHook_;
    std::atomic<bool> exitHookRan_{false};
    std::atomic<bool> ending_{false};
    std::atomic<int> endCode_{0};
};

}  // namespace qm::qt
