// The system operations of the Qt runtime: files, INI, environment, directories, commands, text
// encoding, rounding and code signatures, delegated to platform/os and platform/net.
#include <filesystem>
#include <fstream>
#include <future>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "core/log.h"
#include "platform/net/http_get.h"
#include "platform/os/authenticode.h"
#include "platform/os/files.h"
#include "platform/os/gbk.h"
#include "platform/os/ini.h"
#include "platform/os/private_directory.h"
#include "platform/os/program_version.h"
#include "platform/os/process.h"
#include "platform/os/trust_anchors.h"
#include "platform/os/update_files.h"
#include "platform/qt/host/os_flavour.h"
#include "platform/qt/host/program_files.h"
#include "platform/qt/runtime/qt_runtime.h"
#include "platform/qt/runtime/startup_trace.h"
#include "platform/qt/window/form_control.h"

namespace qm::qt {
namespace {

std::string nativePath(const QString& path) { return QDir::toNativeSeparators(QDir::cleanPath(path)).toStdString(); }

std::filesystem::path fsPath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The program file's directory and name exactly as the system gives them, or nullopt when either
// cannot be held as UTF-8 text that names the program file again: bytes that are not UTF-8, or a
// name the system's own conversion changed on the way.
std::optional<std::pair<std::string, std::string>> exactProgramLocation() {
    const std::string program = os::executablePath();
    const std::size_t cut = program.find_last_of(os::pathSeparator() == '\\' ? "\\/" : "/");
    if (program.empty() || cut == std::string::npos || !os::isValidUtf8(program)) return std::nullopt;
    std::string directory = program.substr(0, cut);
    std::string name = program.substr(cut + 1);
    if (name.empty()) return std::nullopt;
    std::error_code error;
    const std::string rejoined = directory + os::pathSeparator() + name;
    if (!std::filesystem::equivalent(fsPath(rejoined), fsPath(program), error) || error) return std::nullopt;
    return std::make_pair(std::move(directory), std::move(name));
}

// The per-user data directory, made when missing: its native path (empty when the system names
// none) and whether it now exists.
struct UserDataDirectory {
    std::string path;
    bool exists = false;
};

UserDataDirectory userDataDirectory() {
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const bool exists = !directory.isEmpty() && QDir().mkpath(directory);
    return {nativePath(directory), exists};
}

// The anchors' text; empty when the file is missing or unreadable. Anchors are a few kilobytes;
// anything past the first mebibyte is ignored.
std::string readTrustAnchors(std::string_view setting) {
    QFile file(trustAnchorsFileFor(QString::fromUtf8(setting.data(), qsizetype(setting.size())), programDirectory()));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    return file.read(1024 * 1024).toStdString();
}

}  // namespace

Bytes QtRuntime::httpGet(std::string_view url, NetworkDeadline deadline) {
    traceStartupStep("http get", url);
    Bytes body = qm::httpGet(url, deadline);
    traceStartupStep("http got", url);
    return body;
}

std::vector<Bytes> QtRuntime::httpGetAll(const std::vector<std::string>& urls, NetworkDeadline deadline) {
    // One thread per address; each request ends by the deadline, so the wait does too.
    std::vector<std::future<Bytes>> pending;
    pending.reserve(urls.size());
    for (const std::string& url : urls) pending.push_back(std::async(std::launch::async, [url, deadline] { return qm::httpGet(url, deadline); }));
    traceStartupStep("http get all", urls.empty() ? std::string_view() : urls.front());
    std::vector<Bytes> bodies;
    bodies.reserve(urls.size());
    for (auto& body : pending) bodies.push_back(body.get());
    traceStartupStep("http got all");
    return bodies;
}

NetworkDeadline QtRuntime::networkClockNow() { return std::chrono::steady_clock::now(); }

bool QtRuntime::writeFile(std::string_view path, const Bytes& bytes) {
    return os::writeFileReplacing(std::string(path), bytes);
}

bool QtRuntime::writeNewFile(std::string_view path, const Bytes& bytes) {
    return os::writeNewFile(std::string(path), bytes);
}

bool QtRuntime::renameFile(std::string_view from, std::string_view to) {
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);  // replaces `to`, a link itself, not its target
    return !error;
}

int QtRuntime::takeLock(std::string_view path) { return os::takeFileLock(std::string(path)); }

void QtRuntime::releaseLock(int lockNumber) { os::releaseFileLock(lockNumber); }

bool QtRuntime::fileExists(std::string_view path) { return os::fileExists(std::string(path)); }

bool QtRuntime::deleteFile(std::string_view path) { return os::deleteFileUnlessHeld(std::string(path)); }

bool QtRuntime::isFileHeld(std::string_view path) { return os::fileIsHeld(std::string(path)); }

int QtRuntime::openFile(std::string_view path) {
    const int number = os::openHeldFile(std::string(path));
    if (number > 0) {
        const std::lock_guard lock(heldFilesMutex_);
        heldFilePaths_[number] = std::string(path);
    }
    return number;
}

bool QtRuntime::lockFile(int fileNumber, std::int64_t, std::int64_t) {
    // The whole file is locked whatever the range: the guard only ever locks all of it.
    std::string path;
    {
        const std::lock_guard lock(heldFilesMutex_);
        const auto found = heldFilePaths_.find(fileNumber);
        if (found == heldFilePaths_.end()) return false;
        path = found->second;
    }
    return os::lockHeldFile(fileNumber) && os::heldFileIsStillAt(fileNumber, path);
}

std::string QtRuntime::readIniValue(std::string_view path, std::string_view section, std::string_view key,
                                    std::string_view defaultValue) {
    return os::readIniValue(std::string(path), section, key, defaultValue);
}

std::string QtRuntime::readIniValueIn(const Bytes& content, std::string_view section, std::string_view key,
                                      std::string_view defaultValue) {
    return os::readIniValueIn(toString(content), section, key, defaultValue);
}

std::string QtRuntime::readEnvironment(std::string_view name) {
    if (name.empty()) return {};
    return qEnvironmentVariable(std::string(name).c_str()).toStdString();
}

std::string QtRuntime::getRunDirectory() {
    // The program's own directory, as on the home platform, for a copy that owns it: the directory
    // is this account's (or the administrator's), no other account can write to it, and this one
    // can. Anywhere else another account could plant the files the client reads back, so they go
    // to the per-user data directory instead, as they do for an installed program (run by root, an
    // installed program could write to its folder, but must not change the installation).
    const QString programDir = programDirectory();
    if (!runsInstalled() && os::directoryIsPrivate(programDir.toStdString()) &&
        os::directoryIsWritable(programDir.toStdString()))
        return nativePath(programDir);
    return userDataDirectory().path;
}

std::string QtRuntime::getProgramDirectory() {
    const auto location = exactProgramLocation();
    return location ? location->first : std::string();
}

std::string QtRuntime::getExeFileName() {
    const auto location = exactProgramLocation();
    return location ? location->second : std::string();
}

std::string QtRuntime::getWindowsDirectoryFallback() { return windowsDirectoryFallback(); }

std::string QtRuntime::getUserLockDirectory() {
    // The same per-user place on every OS (on POSIX it is also where "windir" unset leads).
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString directory = QDir::cleanPath(base + QStringLiteral("/Temp"));
    QDir().mkpath(directory);
    return nativePath(directory);
}

std::string QtRuntime::getUserDataDirectory() {
    UserDataDirectory directory = userDataDirectory();
    return directory.exists ? std::move(directory.path) : std::string();
}

void QtRuntime::logWarning(std::string_view text) { logMessage(LogLevel::Warning, text); }

ScriptDialect QtRuntime::scriptDialect() {
    return windowsUpdateRecord_.empty() ? replacementScriptDialect() : ScriptDialect::WindowsBatch;
}

void QtRuntime::standInForWindowsUpdate(std::string record) { windowsUpdateRecord_ = std::move(record); }

char QtRuntime::pathSeparator() { return os::pathSeparator(); }

Bytes QtRuntime::textToBytes(std::string_view text) {
    const std::optional<std::string> encoded = os::utf8ToBatchText(text);
    if (!encoded) return {};
    return Bytes(encoded->begin(), encoded->end());
}

int QtRuntime::runCommand(std::string_view commandLine, bool wait, int windowMode) {
    if (!windowsUpdateRecord_.empty()) {
        // The stand-in runs nothing: it records what the Windows client would run, one line each.
        std::ofstream record(fsPath(windowsUpdateRecord_), std::ios::binary | std::ios::app);
        record << commandLine << (wait ? " (wait)" : "") << (windowMode == kCommandHidden ? " (hidden)" : "") << '\n';
        record.flush();
        if (!record) logMessage(LogLevel::Error, "the command could not be recorded in " + windowsUpdateRecord_);
        return record ? 0 : -1;
    }
    return os::runCommand(std::string(commandLine), wait, windowMode == kCommandHidden);
}

bool QtRuntime::hasTrustAnchors(std::string_view trustAnchorsPemPath) {
    return os::pemHoldsCertificate(readTrustAnchors(trustAnchorsPemPath));
}

SignatureVerdict QtRuntime::verifyCodeSignature(std::string_view path, std::string_view expectedSigner,
                                                std::string_view trustAnchorsPemPath) {
    const std::string pem = readTrustAnchors(trustAnchorsPemPath);
    // Without a publisher certificate nothing can be trusted: say so, rather than blame the file.
    if (!os::pemHoldsCertificate(pem)) return SignatureVerdict::NoTrustAnchors;
    return os::verifyAuthenticode(std::string(path), expectedSigner, pem);
}

std::string QtRuntime::programProductVersion(std::string_view path) {
    return os::productVersionOfFile(std::string(path)).value_or(std::string());
}

}  // namespace qm::qt
