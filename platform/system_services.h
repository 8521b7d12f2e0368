#pragma once
// The system side of the runtime: HTTP, files and locks, INI, the environment and the program's
// directories, commands, text encoding and the installer's signature. Paths are native paths;
// texts are UTF-8 std::string, an absent text the empty string.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

namespace qm {

// Window mode for runCommand.
inline constexpr int kCommandHidden = 1;

// Until when a network request may hold its caller.
using NetworkDeadline = std::chrono::steady_clock::time_point;

enum class SignatureVerdict {
    Valid,
    Unreadable,      // missing, truncated or malformed file
    Unsigned,
    Tampered,        // image hash does not match the signed digest, or the signature does not verify
    Untrusted,       // chain does not end at a shipped trust anchor (self-signed included)
    WrongSigner,     // signer subject differs from the expected one
    NoTrustAnchors,  // this installation carries no publisher certificate: nothing can be trusted
};

enum class ScriptDialect {
    WindowsBatch,  // "5update.bat", in the console's code page (textToBytes), run by the command interpreter
    PosixShell,    // no script: a Windows installer never replaces this native client
};

class SystemServices {
public:
    virtual ~SystemServices() = default;

    // Empty on any failure. The answer's first byte is awaited for a bounded time, a trickle is cut
    // by a low-speed rule, and nothing holds the caller past the deadline.
    virtual Bytes httpGet(std::string_view url, NetworkDeadline deadline) = 0;
    // Several GETs at the same time; the bodies in the order of the addresses. Each as httpGet.
    virtual std::vector<Bytes> httpGetAll(const std::vector<std::string>& urls, NetworkDeadline deadline) = 0;
    // The clock network deadlines are reckoned in.
    virtual NetworkDeadline networkClockNow() = 0;
    virtual bool writeFile(std::string_view path, const Bytes& bytes) = 0;
    // Creates a new file and writes it whole: false (and no file left) when the path already names
    // anything, a link included, or when any byte cannot be written.
    virtual bool writeNewFile(std::string_view path, const Bytes& bytes) = 0;
    // Gives a file another name in the same directory, replacing a file (or link) of that name.
    virtual bool renameFile(std::string_view from, std::string_view to) = 0;
    virtual bool fileExists(std::string_view path) = 0;
    virtual bool deleteFile(std::string_view path) = 0;  // fails while another process holds the file
    // True when another process holds the file now (a running copy's lock file), as opposed to a
    // file that only cannot be deleted.
    virtual bool isFileHeld(std::string_view path) = 0;
    virtual int openFile(std::string_view path) = 0;     // file number, 0 on failure; open until exit
    // True only when this process now holds the lock and the locked file is still the one at the path
    // it was opened from (another copy may have deleted and re-created it in between).
    virtual bool lockFile(int fileNumber, std::int64_t position, std::int64_t length) = 0;
    // An exclusive lock of its own on the file at path (created when missing, never through a link),
    // for work that only one copy of the client may do at a time. Returns a lock number > 0; 0 when
    // another process holds it; -1 when it cannot be taken (no right to create it, a link, a
    // directory). releaseLock gives it back; the end of the process does too.
    virtual int takeLock(std::string_view path) = 0;
    virtual void releaseLock(int lockNumber) = 0;
    virtual std::string readIniValue(std::string_view path, std::string_view section, std::string_view key,
                                     std::string_view defaultValue = {}) = 0;
    // The same reading of an INI text held in memory (bytes as a file would hold them).
    virtual std::string readIniValueIn(const Bytes& content, std::string_view section, std::string_view key,
                                       std::string_view defaultValue = {}) = 0;
    virtual std::string readEnvironment(std::string_view name) = 0;
    virtual std::string getRunDirectory() = 0;  // no trailing separator
    // The directory the program file lies in, exactly as the system names it; empty when that name
    // cannot be held as text without change.
    virtual std::string getProgramDirectory() = 0;
    // No directory part; empty when the name cannot be held as text without change (bytes that are
    // not UTF-8, a name that would come back as another file's name).
    virtual std::string getExeFileName() = 0;
    // What stands in for the Windows directory when "windir" is unset: on Windows the empty text
    // (the root of the current drive), elsewhere a per-user directory that holds a "Temp" folder.
    virtual std::string getWindowsDirectoryFallback() = 0;
    // A per-user directory for the lock file, used when the shared one cannot hold a lock.
    virtual std::string getUserLockDirectory() = 0;
    // The per-user data directory (created when missing), for what the client remembers of the
    // user between runs; empty when there is none.
    virtual std::string getUserDataDirectory() = 0;
    // A diagnostic for whoever reads the program's log; the user sees nothing.
    virtual void logWarning(std::string_view text) = 0;
    virtual ScriptDialect scriptDialect() = 0;  // how the replacement script is written and run
    virtual char pathSeparator() = 0;
    // The text in the code page the command interpreter reads batch files in (GBK on a Chinese
    // Windows, the console's OEM code page on any Windows, GBK elsewhere), no terminator; empty
    // when a character has no code there.
    virtual Bytes textToBytes(std::string_view text) = 0;
    virtual int runCommand(std::string_view commandLine, bool wait, int windowMode) = 0;
    // True when the trust anchors file (relative: looked up beside the program, then in the installed
    // data directory) holds at least one certificate.
    virtual bool hasTrustAnchors(std::string_view trustAnchorsPemPath) = 0;
    virtual SignatureVerdict verifyCodeSignature(std::string_view path, std::string_view expectedSigner,
                                                 std::string_view trustAnchorsPemPath) = 0;
    // The product version a Windows program file declares in its version resource, as four dotted
    // numbers ("1.6.0.0"); empty when it declares none or the file cannot be read.
    virtual std::string programProductVersion(std::string_view path) = 0;
};

}  // namespace qm
