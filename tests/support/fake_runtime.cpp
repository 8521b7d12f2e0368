/*
 * Answers the program's platform calls from plain in-memory containers, so a test can set the
 * outside world up beforehand and check afterwards what was asked of it. The platform calls write
 * a line to the log before doing anything else, so a refused request leaves its trace too. Files,
 * properties, locks and HTTP replies come from maps, sets and flags that the test fills in. Events
 * travel the other way, through sink_, when a window is created or a test raises one. Nothing here
 * blocks: posted tasks wait for runUiTasks, modal windows run a script, and network time is a
 * counter that httpGet moves on.
 */
#include "tests/support/fake_runtime.h"

#include <algorithm>
#include <sstream>

namespace qm::test {
namespace {

// Strips the ends only; blanks inside the text stay. The carriage return is included so that files
// with CRLF line ends read the same as those with LF. Text of blanks alone must return early, as
// substr throws when given npos as its start.
std::string trim(std::string text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Quotes a given text and leaves none bare, so the log tells an empty title ("") from an absent
// one (none).
std::string opt(std::optional<std::string_view> text) { return text ? "\"" + std::string(*text) + "\"" : "none"; }

}  // namespace

// Renders a value for log lines. Bytes appear by size only, four of them as "<4 bytes>", so two
// different contents of equal length look alike in the log; compare the stored value where the
// content matters.
std::string describe(const PropertyValue& value) {
    if (std::holds_alternative<bool>(value)) return std::get<bool>(value) ? "true" : "false";
    if (std::holds_alternative<int>(value)) return std::to_string(std::get<int>(value));
    if (std::holds_alternative<std::string>(value)) return std::get<std::string>(value);
    if (std::holds_alternative<Bytes>(value)) return "<" + std::to_string(std::get<Bytes>(value).size()) + " bytes>";
    return "<none>";
}

// A window's own properties use an empty control name: window A with control B gives "A/B " and
// the property name, the window itself "A/ " and the name. Both the properties map and the log
// lines use this form.
std::string FakeRuntime::key(ControlRef ref, Property property) {
    return std::string(ref.window) + "/" + std::string(ref.control) + " " + propertyName(property);
}

// Reads without logging, so a test's own look at the state does not show up among the program's
// calls. A property that was never set comes back as a default PropertyValue.
PropertyValue FakeRuntime::property(std::string_view window, std::string_view control, Property p) const {
    auto it = properties.find(key({window, control}, p));
    return it == properties.end() ? PropertyValue{} : it->second;
}

// The handler's answer is dropped; use ask or raiseCloseQuery where it matters.
void FakeRuntime::raise(const Event& event) {
    if (sink_) sink_(event);
}

// With no handler attached the answer is true, whereas ask answers false in that case.
bool FakeRuntime::raiseCloseQuery(std::string_view window) {
    return sink_ ? sink_(Event{window, "", EventKind::CloseQuery}) : true;
}

bool FakeRuntime::ask(const Event& query) { return sink_ ? sink_(query) : false; }

void FakeRuntime::runUiTasks() {
    while (!uiTasks.empty()) {
        // The task leaves the queue before it runs, because it may post further tasks and so
        // reallocate the vector. Those run in this same loop, so a task that keeps posting itself
        // would never let it end.
        auto task = std::move(uiTasks.front());
        uiTasks.erase(uiTasks.begin());
        task();
    }
}

// rfind with position 0 matches at the start of the line only; an empty prefix returns the whole
// log.
std::vector<std::string> FakeRuntime::callsStartingWith(std::string_view prefix) const {
    std::vector<std::string> matching;
    for (const auto& call : calls)
        if (call.rfind(prefix, 0) == 0) matching.push_back(call);
    return matching;
}

// Drops the calls that merely ask for something, so a test can compare what the program did
// without depending on how often it looked. A query method added to this class needs its name in
// this list, or its calls count as effects.
std::vector<std::string> FakeRuntime::effects() const {
    static const std::set<std::string, std::less<>> queries = {
        "fileExists",      "getExeFileName",  "getProgramDirectory", "getProperty",
        "getRunDirectory", "getUserDataDirectory", "getUserLockDirectory", "getWindowsDirectoryFallback", "hasTrustAnchors",
        "isFileHeld",      "readEnvironment", "readIniValue",        "readIniValueIn", "textToBytes",
    };
    std::vector<std::string> kept;
    // The method name is the text up to the first space; for a line without one, such as
    // "getRunDirectory", find gives npos and substr takes the whole line.
    for (const auto& call : calls)
        if (queries.count(std::string_view(call).substr(0, call.find(' '))) == 0) kept.push_back(call);
    return kept;
}

// Writes the declared state straight into the map, so no setProperty lines appear in the log for
// it.
void FakeRuntime::createWindow(const FormDecl& form) {
    openWindows.insert(std::string(form.name));
    properties[key({form.name, ""}, Property::Visible)] = form.visibleWhenLoaded;
    properties[key({form.name, ""}, Property::Title)] = std::string(form.title);
    properties[key({form.name, ""}, Property::PositionState)] = kPositionNormal;
    // The form's own icon is not copied: any non-empty icon is stored as the same four bytes.
    if (!form.icon.empty()) properties[key({form.name, ""}, Property::Icon)] = Bytes{0, 0, 1, 0};
    for (const ControlDecl& control : form.controls) {
        properties[key({form.name, control.name}, Property::Visible)] = control.visible;
        // A control without a caption gets no entry, so reading its caption gives the default
        // value and not an empty string.
        if (!control.caption.empty())
            properties[key({form.name, control.name}, Property::Caption)] = std::string(control.caption);
        if (control.kind == ControlKind::RollupMenu) {
            properties[key({form.name, control.name}, Property::CurrentGroup)] = 0;
            properties[key({form.name, control.name}, Property::CurrentItem)] = -1;
        }
    }
    // Raised last, so that a handler finds the properties in place and what it sets is not
    // overwritten by the declared values.
    raise(Event{form.name, "", EventKind::Created});
}

void FakeRuntime::loadStartWindow(const FormDecl& form) {
    log("loadStartWindow " + std::string(form.name));
    // Set before createWindow, as that raises Created and the handler runs before this method
    // returns.
    startWindow_ = form.name;
    createWindow(form);
}

void FakeRuntime::runMessageLoop() { log("runMessageLoop"); }

// A modal load runs the script the test stored under the form's name where a real window would
// wait for the user, then counts the window as closed. The Created handler has already run by
// then. If the script ends the program, the ProgramEnded exception skips the closing steps, so the
// window stays in openWindows and no "modal closed" line follows.
void FakeRuntime::loadWindow(const FormDecl& form, bool modal) {
    log("loadWindow " + std::string(form.name) + (modal ? " modal" : ""));
    createWindow(form);
    if (!modal) return;
    auto script = whileModal.find(std::string(form.name));
    if (script != whileModal.end()) script->second();
    openWindows.erase(std::string(form.name));
    log("modal closed " + std::string(form.name));
}

// The window's properties stay in the map, so a test can still read them after the close.
void FakeRuntime::destroyWindow(std::string_view window) {
    log("destroyWindow " + std::string(window));
    openWindows.erase(std::string(window));
}

PropertyValue FakeRuntime::getProperty(ControlRef ref, Property p) {
    log("getProperty " + key(ref, p));
    return property(ref.window, ref.control, p);
}

// Stores the value without raising any event.
void FakeRuntime::setProperty(ControlRef ref, Property p, const PropertyValue& value) {
    log("setProperty " + key(ref, p) + "=" + describe(value));
    properties[key(ref, p)] = value;
}

void FakeRuntime::messageBox(std::string_view text, int flags, std::optional<std::string_view> title) {
    log("messageBox \"" + std::string(text) + "\" " + std::to_string(flags) + " " + opt(title));
}

void FakeRuntime::showNotice(std::string_view text, int flags, std::optional<std::string_view> title) {
    log("showNotice \"" + std::string(text) + "\" " + std::to_string(flags) + " " + opt(title));
}

void FakeRuntime::setTrayIcon(std::string_view window, const Bytes& icon, std::optional<std::string_view> tip) {
    log("setTrayIcon " + std::string(window) + " " + describe(icon) + " " + opt(tip));
}

void FakeRuntime::setTrayMenu(std::string_view window, std::string_view menuGroup) {
    log("setTrayMenu " + std::string(window) + " " + std::string(menuGroup));
}

bool FakeRuntime::notifyDesktop(std::string_view title, std::string_view text) {
    log("notifyDesktop \"" + std::string(title) + "\" \"" + std::string(text) + "\"" +
        (notificationService ? "" : " (no service)"));
    return notificationService;
}

void FakeRuntime::popupTrayMenu(std::string_view window, std::string_view menuGroup) {
    log("popupTrayMenu " + std::string(window) + " " + std::string(menuGroup));
}

void FakeRuntime::openHyperlink(ControlRef hyperlink) {
    log("openHyperlink " + std::string(hyperlink.window) + "/" + std::string(hyperlink.control));
}

// The watcher is only kept; a test plays a session change by calling sessionWatcher itself.
std::uintptr_t FakeRuntime::installSessionWatcher(std::string_view window, std::function<void(unsigned)> watcher) {
    log("installSessionWatcher " + std::string(window));
    sessionWatcher = std::move(watcher);
    return 0x2000;
}

bool FakeRuntime::listenForActivation(std::function<void()> onRequest) {
    log("listenForActivation");
    activationListener = std::move(onRequest);
    return true;
}

bool FakeRuntime::requestActivation() {
    log("requestActivation");
    return activationAnswered;
}

// Only queues the task, even when called from the test's single thread; it runs at the next
// runUiTasks.
void FakeRuntime::postToUiThread(std::function<void()> task) {
    log("postToUiThread");
    uiTasks.push_back(std::move(task));
}

void FakeRuntime::registerExitHook(std::function<void()> hook) {
    log("registerExitHook");
    exitHook_ = std::move(hook);
}

// Does not return: the exception takes the place of the process ending and carries the exit code
// to the test. Code after a call to this method therefore does not run, but destructors on the way
// up do.
void FakeRuntime::endProgram(int exitCode) {
    log("endProgram " + std::to_string(exitCode));
    if (exitHook_) {
        // The hook is moved out and the member cleared before the call, so a hook that itself
        // calls endProgram does not run a second time. The explicit nullptr is needed because a
        // moved-from std::function is in an unspecified state.
        auto hook = std::move(exitHook_);
        exitHook_ = nullptr;
        ++exitHookRuns;
        hook();
    }
    throw ProgramEnded{exitCode};
}

// Simulates time without waiting. With the clock at 0, a deadline of 10 s and a latency of 12 s,
// the clock stops at 10 s and the body is empty; a latency of exactly 10 s still delivers. A
// further request with that same deadline is then refused at once and is not added to
// httpDeadlines. An address without a prepared response also gives an empty body, so the caller
// cannot tell it from a timeout.
Bytes FakeRuntime::httpGet(std::string_view url, NetworkDeadline deadline) {
    if (deadline <= networkClock) {
        log("httpGet " + std::string(url) + " (deadline passed)");
        return {};
    }
    log("httpGet " + std::string(url));
    httpDeadlines.push_back(deadline);
    if (const auto latency = httpLatency.find(std::string(url)); latency != httpLatency.end()) {
        networkClock += latency->second;
        if (networkClock > deadline) {
            networkClock = deadline;
            return {};
        }
    }
    auto it = httpResponses.find(std::string(url));
    return it == httpResponses.end() ? Bytes{} : it->second;
}

// The GETs run side by side: together they take as long as the slowest.
std::vector<Bytes> FakeRuntime::httpGetAll(const std::vector<std::string>& urls, NetworkDeadline deadline) {
    const NetworkDeadline start = networkClock;
    NetworkDeadline end = start;
    std::vector<Bytes> bodies;
    for (const std::string& url : urls) {
        // Each request starts from the same moment. Latencies of 2 s and 5 s thus leave the clock
        // 5 s on, not 7 s, and a slow first address does not use up the time of the next. Bodies
        // keep the order of the addresses, with an empty one for each failure.
        networkClock = start;
        bodies.push_back(httpGet(url, deadline));
        end = std::max(end, networkClock);
    }
    networkClock = end;
    return bodies;
}

bool FakeRuntime::writeFile(std::string_view path, const Bytes& bytes) {
    log("writeFile " + std::string(path) + " " + describe(bytes));
    if (unwritable.count(std::string(path)) != 0) return false;
    const auto slash = path.find_last_of("/\\");
    // The part before the last slash of either kind, "a/b" for "a/b/c.ini". A bare file name gives
    // an empty directory.
    const std::string directory(path.substr(0, slash == std::string_view::npos ? 0 : slash));
    if (unwritableDirectories.count(directory) != 0) return false;
    files[std::string(path)] = bytes;
    return true;
}

// Refuses a path that already exists, where writeFile replaces the content.
bool FakeRuntime::writeNewFile(std::string_view path, const Bytes& bytes) {
    log("writeNewFile " + std::string(path) + " " + describe(bytes));
    if (files.count(std::string(path)) != 0 || unwritable.count(std::string(path)) != 0) return false;
    files[std::string(path)] = bytes;
    return true;
}

// An existing target is replaced. On failure the source stays as it was.
bool FakeRuntime::renameFile(std::string_view from, std::string_view to) {
    log("renameFile " + std::string(from) + " " + std::string(to));
    auto found = files.find(std::string(from));
    if (found == files.end() || unwritable.count(std::string(to)) != 0) return false;
    // The content has to be moved out before the erase, which destroys the entry that found points
    // to.
    Bytes bytes = std::move(found->second);
    files.erase(found);
    files[std::string(to)] = std::move(bytes);
    return true;
}

// Returns 0 when another process has the lock, -1 when the lock file cannot be written, otherwise
// a new lock number. A path listed in both sets counts as locked. Locks are kept by number and not
// by path, so taking the same path twice gives two separate locks.
int FakeRuntime::takeLock(std::string_view path) {
    log("takeLock " + std::string(path));
    if (lockedByOtherProcess.count(std::string(path)) != 0) return 0;
    if (unwritable.count(std::string(path)) != 0) return -1;
    heldLocks.insert(nextLockNumber_);
    return nextLockNumber_++;
}

void FakeRuntime::releaseLock(int lockNumber) {
    log("releaseLock " + std::to_string(lockNumber));
    heldLocks.erase(lockNumber);
}

bool FakeRuntime::fileExists(std::string_view path) {
    log("fileExists " + std::string(path));
    return files.count(std::string(path)) != 0;
}

// Also false when the file does not exist, since erase then removes nothing.
bool FakeRuntime::deleteFile(std::string_view path) {
    log("deleteFile " + std::string(path));
    if (heldByOtherProcess.count(std::string(path)) != 0 || undeletable.count(std::string(path)) != 0) return false;
    return files.erase(std::string(path)) != 0;
}

bool FakeRuntime::isFileHeld(std::string_view path) {
    log("isFileHeld " + std::string(path));
    return heldByOtherProcess.count(std::string(path)) != 0;
}

// Returns 0 on failure; each successful open gets a new number, even for the same path.
int FakeRuntime::openFile(std::string_view path) {
    log("openFile " + std::string(path));
    return openSucceeds && files.count(std::string(path)) != 0 ? nextFileNumber_++ : 0;
}

bool FakeRuntime::lockFile(int fileNumber, std::int64_t position, std::int64_t length) {
    log("lockFile " + std::to_string(fileNumber) + " " + std::to_string(position) + " " + std::to_string(length));
    return lockSucceeds;
}

namespace {

// A small INI reader: [section] lines, key=value lines, exact names.
std::string iniValue(std::string text, std::string_view section, std::string_view key, std::string_view defaultValue) {
    // Without this the mark would stick to the first line, and a section header there would not be
    // recognised.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // UTF-8, as the real reader takes it
    std::istringstream in(text);
    std::string current;
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        // The size test comes first, as front and back must not be called on an empty line.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = trim(line.substr(1, line.size() - 2));
        } else if (current == section) {
            const auto equals = line.find('=');
            // Splits at the first equals sign, so "url=a?b=1" gives "a?b=1". The first match wins,
            // and a key with nothing after the sign returns an empty string, not the default. Keys
            // above the first header belong to the section with the empty name.
            if (equals != std::string::npos && trim(line.substr(0, equals)) == key) return trim(line.substr(equals + 1));
        }
    }
    return std::string(defaultValue);
}

}  // namespace

std::string FakeRuntime::readIniValue(std::string_view path, std::string_view section, std::string_view key,
                                      std::string_view defaultValue) {
    log("readIniValue " + std::string(path) + " " + std::string(section) + " " + std::string(key));
    auto file = files.find(std::string(path));
    if (file == files.end()) return std::string(defaultValue);
    return iniValue(toString(file->second), section, key, defaultValue);
}

std::string FakeRuntime::readIniValueIn(const Bytes& content, std::string_view section, std::string_view key,
                                        std::string_view defaultValue) {
    log("readIniValueIn " + describe(PropertyValue(content)) + " " + std::string(section) + " " + std::string(key));
    return iniValue(toString(content), section, key, defaultValue);
}

std::string FakeRuntime::readEnvironment(std::string_view name) {
    log("readEnvironment " + std::string(name));
    auto it = environment.find(std::string(name));
    return it == environment.end() ? std::string() : it->second;
}

std::string FakeRuntime::getRunDirectory() {
    log("getRunDirectory");
    return runDirectory;
}

std::string FakeRuntime::getProgramDirectory() {
    log("getProgramDirectory");
    return programDirectory;
}

std::string FakeRuntime::getExeFileName() {
    log("getExeFileName");
    return exeFileName;
}

std::string FakeRuntime::getWindowsDirectoryFallback() {
    log("getWindowsDirectoryFallback");
    return windowsDirectoryFallback;
}

std::string FakeRuntime::getUserLockDirectory() {
    log("getUserLockDirectory");
    return userLockDirectory;
}

std::string FakeRuntime::getUserDataDirectory() {
    log("getUserDataDirectory");
    return userDataDirectory;
}

// Kept in two places: in the log for its order among the other calls, and in warnings for the bare
// text.
void FakeRuntime::logWarning(std::string_view text) {
    log("logWarning " + std::string(text));
    warnings.emplace_back(text);
}

// One character that cannot be encoded empties the whole result. In UTF-8 such characters start
// with a byte of 0xF0 or above; the loop variable is unsigned because a plain char may be negative
// there and would not pass the comparison.
Bytes FakeRuntime::textToBytes(std::string_view text) {
    log("textToBytes");
    // Stands in for GBK: characters outside the Basic Multilingual Plane cannot be encoded.
    for (unsigned char c : text)
        if (c >= 0xF0) return {};
    return toBytes(text);
}

// Nothing is started, and the result is 0 whether or not the caller asked to wait.
int FakeRuntime::runCommand(std::string_view commandLine, bool wait, int windowMode) {
    log("runCommand " + std::string(commandLine) + (wait ? " wait" : "") + " mode " + std::to_string(windowMode));
    return 0;
}

bool FakeRuntime::hasTrustAnchors(std::string_view trustAnchorsPemPath) {
    log("hasTrustAnchors " + std::string(trustAnchorsPemPath));
    return trustAnchorsPresent;
}

// Missing trust anchors take precedence over the verdict the test prepared. The path and the
// signer are logged but do not affect the answer.
SignatureVerdict FakeRuntime::verifyCodeSignature(std::string_view path, std::string_view expectedSigner,
                                                  std::string_view trustAnchorsPemPath) {
    log("verifyCodeSignature " + std::string(path) + " " + std::string(expectedSigner) + " " +
        std::string(trustAnchorsPemPath));
    return trustAnchorsPresent ? signatureVerdict : SignatureVerdict::NoTrustAnchors;
}

std::string FakeRuntime::programProductVersion(std::string_view path) {
    log("programProductVersion " + std::string(path));
    return installerProductVersion;
}

}  // namespace qm::test
