#include "update/replacement_script.h"

#include "core/text_utils.h"
#include "update/installer_download.h"
#include "update/update_messages.h"
#include "update/update_window.h"

namespace qm {
namespace {

// Characters that cmd still reads specially inside a quoted name, and control characters.
bool safeForBatch(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return false;
        switch (c) {
            case '%': case '"': case '^': case '&': case '|': case '<': case '>': case '!':
            case '/': case '\\': case ':': case '*': case '?':
                return false;
            default: break;
        }
    }
    return true;
}

// Linux and the like: a Windows installer cannot replace a native client. It is kept, verified,
// under its final name, and the user is told where.
void keepVerifiedInstaller(Client& client, const std::string& directory, const std::string& installer) {
    Runtime& rt = client.runtime;
    const std::string kept = client.pathIn(directory, kKeptInstallerName);
    if (!rt.renameFile(installer, kept)) {
        rt.deleteFile(installer);
        rt.messageBox(kInstallerNotKeptMessage, kMessageBoxInformation, kNoticeTitle);
        return;
    }
    rt.messageBox(joinText({kInstallerKeptMessage, kept, kInstallerKeptMessageEnd}), kMessageBoxInformation,
                  kNoticeTitle);
    rt.destroyWindow(updatewin::kWindow);
}

}  // namespace

std::optional<std::string> windowsReplacementScript(std::string_view exeFileName) {
    if (!safeForBatch(exeFileName)) return std::nullopt;
    const std::string quotedName = joinText({"\"", exeFileName, "\""});
    return joinText({"@echo off\r\n",
                     "Taskkill /f /im ", quotedName, "\r\n",
                     "Del ", quotedName, "\r\n",
                     "Del setup.exe\r\n",
                     "ren ", kInstallerTempFile, " setup.exe\r\n",
                     "start setup.exe\r\n",
                     "Del %0\r\n",
                     "Exit"});
}

void runReplacementScript(Client& client) {
    Runtime& rt = client.runtime;
    const std::string directory = rt.getCurrentDirectory();
    const std::string installer = client.pathIn(directory, kInstallerTempFile);
    const SignatureVerdict verdict =
        rt.verifyCodeSignature(installer, client.settings.expectedInstallerSigner, client.settings.trustAnchorsFile);
    if (verdict != SignatureVerdict::Valid) {
        // Downloaded code that does not check out is never kept and never run.
        rt.deleteFile(installer);
        rt.messageBox(verdict == SignatureVerdict::NoTrustAnchors ? kNoPublisherCertificateMessage : kBadSignatureMessage,
                      kMessageBoxInformation, kNoticeTitle);
        return;
    }

    if (rt.scriptDialect() != ScriptDialect::WindowsBatch) {
        keepVerifiedInstaller(client, directory, installer);
        return;
    }

    const auto script = windowsReplacementScript(rt.getExeFileName());
    const Bytes bytes = script ? rt.textToBytes(*script) : Bytes{};
    if (bytes.empty()) {  // a name cmd would misread, or one GBK cannot hold
        rt.messageBox(kBadExeNameMessage, kMessageBoxInformation, kNoticeTitle);
        return;
    }
    rt.writeFile(kWindowsScriptName, bytes);
    rt.runCommand(kWindowsScriptName, true, kCommandHidden);
    // The script ends this process; should it come back, end in order.
    rt.endProgram(0);
}

}  // namespace qm
