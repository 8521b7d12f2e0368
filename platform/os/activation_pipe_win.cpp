/*
 * Derives a pipe name from the process's own token and session, creates the pipe under an access
 * list built from the same SID, and compares the process at the other end with this one. The SID
 * text read from a process token is what ties the steps together: it goes into the name, the
 * access list and the peer check. Failures come back as an empty string, 0 or false, never as an
 * error code.
 */
#include "platform/os/activation_pipe.h"

#include <vector>

#include "platform/os/win32_support.h"  // windows.h first: sddl.h builds on it

#include <sddl.h>

namespace qm::os {
namespace {

using win32::ScopedHandle;

// The user SID of a process's token, as text; empty when it cannot be read.
std::wstring userSidText(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return {};
    const ScopedHandle token(rawToken);
    // The first call has no buffer and is expected to fail; it only reports the size needed, so
    // its result is ignored and size is tested instead.
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    // The SID pointer leads into buffer, which must therefore outlive this call; the text is a
    // separate system allocation, copied and then released with LocalFree.
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

DWORD sessionOf(DWORD processId) {
    DWORD session = 0;
    return ::ProcessIdToSessionId(processId, &session) ? session : DWORD(-1);
}

}  // namespace

std::string activationPipeName() {
    const std::wstring sid = userSidText(::GetCurrentProcess());
    if (sid.empty()) return {};
    const std::string text = win32::toUtf8(sid.data(), sid.size());
    return "quillmere-activate-" + text + "-" + std::to_string(sessionOf(::GetCurrentProcessId()));
}

std::intptr_t createFirstActivationPipe(const std::string& name) {
    const std::wstring sid = userSidText(::GetCurrentProcess());
    if (sid.empty() || name.empty()) return 0;
    // Protected (no inherited entries), all rights to this account and nobody else.
    const std::wstring sddl = L"D:P(A;;GA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return 0;
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    const std::wstring path = L"\\\\.\\pipe\\" + win32::toWide(name);
    // The first-instance flag makes creation fail if the name exists, instead of joining another
    // owner's pipe. Overlapped mode obliges callers to pass an OVERLAPPED structure for I/O on
    // this handle.
    const HANDLE pipe = ::CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                           PIPE_UNLIMITED_INSTANCES, 0, 0, 0, &attributes);
    ::LocalFree(descriptor);
    // Failure is INVALID_HANDLE_VALUE (-1), not null, so it is mapped to the 0 that callers test.
    return pipe == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<std::intptr_t>(pipe);
}

void closeActivationPipe(std::intptr_t pipe) {
    if (pipe != 0) ::CloseHandle(reinterpret_cast<HANDLE>(pipe));
}

bool pipePeerIsThisAccount(std::intptr_t pipe) {
    const HANDLE handle = reinterpret_cast<HANDLE>(pipe);
    DWORD flags = 0;
    if (pipe == 0 || !::GetNamedPipeInfo(handle, &flags, nullptr, nullptr, nullptr)) return false;
    ULONG peer = 0;
    // The flag tells which end this handle is, and so which peer to ask for.
    const BOOL known = (flags & PIPE_SERVER_END) ? ::GetNamedPipeClientProcessId(handle, &peer)
                                                 : ::GetNamedPipeServerProcessId(handle, &peer);
    if (!known || peer == 0) return false;
    const ScopedHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, peer));
    if (!process.valid()) return false;
    const std::wstring peerSid = userSidText(process.get());
    // Without the empty test, two failed SID reads would compare equal and pass.
    return !peerSid.empty() && peerSid == userSidText(::GetCurrentProcess()) &&
           sessionOf(peer) == sessionOf(::GetCurrentProcessId());
}

}  // namespace qm::os
