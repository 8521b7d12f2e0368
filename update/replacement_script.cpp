#include "update/replacement_script.h"

#include "core/text_utils.h"
#include "update/installer_download.h"
#include "update/update_messages.h"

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

// A name in single quotes for /bin/sh: every byte literal, a quote written as '\''.
std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

bool safeForShell(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/') return false;
    return true;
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

std::optional<std::string> posixReplacementScript(std::string_view exeFileName, long processId) {
    if (!safeForShell(exeFileName) || processId <= 0) return std::nullopt;
    const std::string pid = std::to_string(processId);
    return joinText({"#!/bin/sh\n",
                     "kill -9 ", pid, " 2>/dev/null\n",
                     "rm -f -- ", shellQuoted(exeFileName), "\n",
                     "rm -f -- setup.exe\n",
                     "mv -f -- ", kInstallerTempFile, " setup.exe\n",
                     "chmod +x setup.exe\n",
                     // Started detached, but only as what it is: a program of this machine directly,
                     // a Windows program through Wine where it is installed. Never handed to the shell:
                     // exec falls back to running an unknown binary as a shell script.
                     "case \"$(head -c 4 setup.exe | od -An -c | tr -d ' ')\" in\n",
                     "  177ELF|\\#!*) setsid ./setup.exe </dev/null >/dev/null 2>&1 & ;;\n",
                     "  MZ*) if command -v wine >/dev/null 2>&1; then setsid wine ./setup.exe </dev/null >/dev/null 2>&1 & fi ;;\n",
                     "esac\n",
                     "rm -f -- \"$0\"\n",
                     "exit 0\n"});
}

void runReplacementScript(Client& client) {
    Runtime& rt = client.runtime;
    const std::string installer = client.pathIn(rt.getCurrentDirectory(), kInstallerTempFile);
    const SignatureVerdict verdict =
        rt.verifyCodeSignature(installer, client.settings.expectedInstallerSigner, client.settings.trustAnchorsFile);
    if (verdict != SignatureVerdict::Valid) {
        // Downloaded code that does not check out is never kept and never run.
        rt.deleteFile(installer);
        rt.messageBox(verdict == SignatureVerdict::NoTrustAnchors ? kNoPublisherCertificateMessage : kBadSignatureMessage,
                      kMessageBoxInformation, kNoticeTitle);
        return;
    }

    const std::string exeName = rt.getExeFileName();
    if (rt.scriptDialect() == ScriptDialect::WindowsBatch) {
        const auto script = windowsReplacementScript(exeName);
        const Bytes bytes = script ? rt.textToBytes(*script) : Bytes{};
        if (bytes.empty()) {  // a name cmd would misread, or one GBK cannot hold
            rt.messageBox(kBadExeNameMessage, kMessageBoxInformation, "提示");
            return;
        }
        rt.writeFile(kWindowsScriptName, bytes);
        rt.runCommand(kWindowsScriptName, true, kCommandHidden);
    } else {
        const auto script = posixReplacementScript(exeName, rt.getProcessId());
        if (!script) {
            rt.messageBox(kBadExeNameMessage, kMessageBoxInformation, "提示");
            return;
        }
        rt.writeFile(kPosixScriptName, toBytes(*script));
        rt.runCommand(joinText({"/bin/sh ./", kPosixScriptName}), true, kCommandHidden);
    }
    // The script ends this process; should it come back, end in order.
    rt.endProgram(0);
}

}  // namespace qm
