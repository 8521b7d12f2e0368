#include "update/replacement_script.h"

#include "core/text_utils.h"
#include "ui/main_window_names.h"
#include "update/installer_download.h"
#include "update/update_messages.h"
#include "update/update_notice.h"
#include "update/update_session.h"
#include "update/update_window.h"
#include "update/version_order.h"

namespace qm {
namespace {

// Characters that cmd still reads specially inside a quoted text (a variable, a quote's end, delayed
// expansion), and control characters.
bool safeInQuotedBatchText(std::string_view text) {
    if (text.empty()) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '%' || c == '"' || c == '!') return false;
    }
    return true;
}

// A file name: quoted-safe, and no separator, drive or wildcard; also none of the characters that
// would need care outside quotes.
bool safeBatchFileName(std::string_view name) {
    if (!safeInQuotedBatchText(name)) return false;
    for (unsigned char c : name) {
        switch (c) {
            case '^': case '&': case '|': case '<': case '>': case '/': case '\\': case ':': case '*': case '?':
                return false;
            default: break;
        }
    }
    return true;
}

// Puts the verified download in place and names it in %installer%, checking each step by what is
// on disk afterwards (cmd sets no reliable error level for Del and ren; "NAME\*" exists only for a
// folder, where "NAME\" is taken for a file as well by some interpreters). Under its final name
// "setup.exe" when that name can be freed: a "setup.exe" that cannot be deleted (read-only, a
// folder, in use) is never started. Otherwise the download moves, still as the file the client
// wrote and verified, into a folder the script has just made, as "setup.exe" there: a program is
// started by its ".exe" name, so the verified file's own ".tmp" name would not run. When neither
// works the script ends there, before it touches the program, and starts nothing.
std::string placeInstallerLines() {
    return joinText({"if exist setup.exe\\* goto otherFolder\r\n",
                     "Del setup.exe\r\n",
                     "if exist setup.exe goto otherFolder\r\n",
                     "ren ", kInstallerTempFile, " setup.exe\r\n",
                     "if exist ", kInstallerTempFile, " goto otherFolder\r\n",
                     "if not exist setup.exe goto end\r\n",
                     "set installer=setup.exe\r\n",
                     "goto placed\r\n",
                     ":otherFolder\r\n",
                     "set folder=5update-%RANDOM%%RANDOM%\r\n",
                     "if exist \"%folder%\" goto end\r\n",
                     "md \"%folder%\"\r\n",
                     "if not exist \"%folder%\\*\" goto end\r\n",
                     "move ", kInstallerTempFile, " \"%folder%\\setup.exe\" >nul\r\n",
                     "if exist ", kInstallerTempFile, " goto end\r\n",
                     "if exist \"%folder%\\setup.exe\\*\" goto end\r\n",
                     "if not exist \"%folder%\\setup.exe\" goto end\r\n",
                     "set installer=%folder%\\setup.exe\r\n",
                     ":placed\r\n"});
}

// The script runs in the client's folder, where cmd would find a program named like Taskkill or
// ping (Taskkill.bat, ping.cmd) before the system's: both are called by their path in the system
// folder.
constexpr std::string_view kSystemTaskkill = "\"%SystemRoot%\\System32\\taskkill.exe\"";
constexpr std::string_view kSystemPing = "\"%SystemRoot%\\System32\\PING.EXE\"";

// A killed process's executable can stay in use for a moment after Taskkill returns: the delete is
// tried again about once a second, at most kDeleteAttempts times. Whether it went or not, the script
// then goes on to the installer: the client is already gone, and the installer can deal with a file
// still in use (or ask for a restart); stopping here would leave the user with neither.
std::string deleteProgramLines(const std::string& quotedName) {
    return joinText({"set attempts=0\r\n",
                     ":deleteClient\r\n",
                     "Del ", quotedName, "\r\n",
                     "if not exist ", quotedName, " goto install\r\n",
                     "set /a attempts+=1\r\n",
                     "if %attempts% geq ", std::to_string(kDeleteAttempts), " goto install\r\n",
                     kSystemPing, " -n 2 127.0.0.1 >nul\r\n",
                     "goto deleteClient\r\n",
                     ":install\r\n"});
}

// The verdict as the log names it, for a support request.
std::string_view verdictName(SignatureVerdict verdict) {
    switch (verdict) {
        case SignatureVerdict::Valid: return "valid";
        case SignatureVerdict::Unreadable: return "unreadable";
        case SignatureVerdict::Unsigned: return "unsigned";
        case SignatureVerdict::Tampered: return "tampered";
        case SignatureVerdict::Untrusted: return "untrusted";
        case SignatureVerdict::WrongSigner: return "wrong signer";
        case SignatureVerdict::NoTrustAnchors: return "no trust anchors";
    }
    return "unknown";
}

}  // namespace

std::optional<std::string> windowsReplacementScript(std::string_view directory, std::string_view exeFileName,
                                                    bool replaceProgram) {
    if (!safeInQuotedBatchText(directory) || !safeBatchFileName(exeFileName)) return std::nullopt;
    const std::string quotedName = joinText({"\"", exeFileName, "\""});
    // A directory that cannot be entered ends the script before it touches anything. The test is on
    // the error level (0 in a fresh interpreter, 1 after a failed cd) rather than "cd ... || Exit",
    // which some command interpreters (Wine's) follow even after a successful cd.
    return joinText({"@echo off\r\n",
                     "cd /d \"", directory, "\"\r\n",
                     "if errorlevel 1 Exit\r\n",
                     kSystemTaskkill, " /f /im ", quotedName, "\r\n",
                     placeInstallerLines(),
                     replaceProgram ? deleteProgramLines(quotedName) : std::string(),
                     "start \"\" \"%installer%\"\r\n",
                     ":end\r\n",
                     "Del %0\r\n",
                     "Exit"});
}

void runReplacementScript(Client& client) {
    Runtime& rt = client.runtime;
    const UpdatePlace place = updatePlace(client);
    const std::string installer = client.pathIn(place.directory, kInstallerTempFile);
    const SignatureVerdict verdict =
        rt.verifyCodeSignature(installer, client.settings.expectedInstallerSigner, client.settings.trustAnchorsFile);
    if (verdict != SignatureVerdict::Valid) {
        rt.logWarning(joinText({"update: the installer's signature is refused (", verdictName(verdict), "); it is removed"}));
        // Downloaded code that does not check out is never kept and never run.
        abandonUpdate(client, installer,
                      verdict == SignatureVerdict::NoTrustAnchors ? kNoPublisherCertificateMessage : kBadSignatureMessage);
        return;
    }
    // A signed installer of an earlier release is refused: the publisher's signature says who made
    // it, not which release it is, and its version resource lies under the signature. An installer
    // that declares no version is not judged (many older releases declare none).
    const std::string installerVersion = rt.programProductVersion(installer);
    const std::string own = ownVersion(client);
    if (!installerVersion.empty() && compareVersions(installerVersion, own) == VersionOrder::Older) {
        rt.logWarning("update: the installer declares version " + installerVersion + ", earlier than " + own +
                      "; it is removed");
        abandonUpdate(client, installer, kEarlierInstallerMessage);
        return;
    }
    // Where a Windows installer cannot replace the client, no update is offered (update_notice.h);
    // should one get this far all the same, nothing is kept and nothing runs.
    if (const auto notice = updateUnavailableNotice(client)) {
        abandonUpdate(client, installer, *notice);
        return;
    }

    const std::string exeName = rt.getExeFileName();  // empty when the name does not survive as text
    const auto script = exeName.empty() ? std::nullopt : windowsReplacementScript(place.directory, exeName, place.holdsProgram);
    const Bytes bytes = script ? rt.textToBytes(*script) : Bytes{};
    if (bytes.empty()) {  // a name cmd would misread, or one GBK cannot hold
        abandonUpdate(client, installer, kBadExeNameMessage);
        return;
    }
    // A fresh file that this copy creates: an earlier script is removed first, and whatever stands
    // at the name afterwards (another account's file, a link) makes the write fail, never run.
    const std::string scriptPath = client.pathIn(place.directory, kWindowsScriptName);
    rt.deleteFile(scriptPath);
    if (!rt.writeNewFile(scriptPath, bytes)) {
        abandonUpdate(client, installer, kScriptNotWrittenMessage);
        return;
    }
    rt.runCommand(joinText({"\"", scriptPath, "\""}), true, kCommandHidden);
    // The script ends this process; should it come back, end in order.
    rt.endProgram(0);
}

}  // namespace qm
