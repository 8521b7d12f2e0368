// Windows: the owner and the access-control list of the folder itself, read through a handle to it
// (a junction or a symbolic link is not followed, and is not counted as the client's own).
#include "platform/os/private_directory.h"

#include <vector>

#include "platform/os/win32_security.h"

namespace qm::os {
namespace {

using win32::ScopedHandle;

// Every right that lets an account put a file in the folder, replace or remove one there, or give
// itself such a right. Entries that only apply to what is created inside (inherit-only) count as
// well: they would let the account change the files the client writes there.
constexpr ACCESS_MASK kWriteRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                     WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
static_assert(FILE_ADD_FILE == FILE_WRITE_DATA && FILE_ADD_SUBDIRECTORY == FILE_APPEND_DATA);

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != FALSE; }

bool isTrustedOwner(PSID owner) {
    return win32::isThisAccount(owner) || isWellKnown(owner, WinBuiltinAdministratorsSid) ||
           isWellKnown(owner, WinLocalSystemSid);
}

// Who may hold write rights: this account, the administrators and the system, and CREATOR OWNER,
// which grants nothing on the folder itself and, on what is created inside, stands for its
// creator (the client's files are the client's).
bool mayWrite(PSID sid) {
    return win32::isThisAccount(sid) || isWellKnown(sid, WinBuiltinAdministratorsSid) ||
           isWellKnown(sid, WinLocalSystemSid) || isWellKnown(sid, WinCreatorOwnerSid);
}

bool isDenyEntry(BYTE type) {
    return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
           type == ACCESS_DENIED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

// Only the entries that allow decide: a deny entry takes nothing away here (an account it names may
// still be allowed through another group). An entry of a kind not read here counts as one that
// lets another account write.
bool onlyTrustedMayWrite(const ACL* dacl) {
    if (!dacl) return false;  // no list: every account may do everything
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* raw = nullptr;
        if (!::GetAce(const_cast<ACL*>(dacl), index, &raw)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        if (isDenyEntry(header->AceType)) continue;
        // Plain and conditional (callback) allow entries share this layout.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            return false;
        auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        if ((entry->Mask & kWriteRights) != 0 && !mayWrite(&entry->SidStart)) return false;
    }
    return true;
}

bool isRealFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// The folder's whole security descriptor (owner, group and list, all of which AccessCheck needs),
// read by its name: a link leads to the folder the files would land in. Empty on failure.
std::vector<BYTE> securityDescriptorOf(const std::wstring& path) {
    constexpr SECURITY_INFORMATION kParts =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD size = 0;
    ::GetFileSecurityW(path.c_str(), kParts, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<BYTE> descriptor(size);
    if (!::GetFileSecurityW(path.c_str(), kParts, descriptor.data(), size, &size)) return {};
    return descriptor;
}

}  // namespace

bool directoryIsWritable(const std::string& path) {
    const std::wstring wide = win32::toWide(path);
    const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    std::vector<BYTE> descriptor = securityDescriptorOf(wide);
    if (descriptor.empty()) return false;
    // AccessCheck wants an impersonation token: a copy of this process's own.
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &raw)) return false;
    const ScopedHandle processToken(raw);
    raw = nullptr;
    if (!::DuplicateToken(processToken.get(), SecurityImpersonation, &raw)) return false;
    const ScopedHandle token(raw);
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof(privileges);
    DWORD granted = 0;
    BOOL allowed = FALSE;
    return ::AccessCheck(descriptor.data(), token.get(), FILE_ADD_FILE, &mapping, &privileges, &privilegesSize,
                         &granted, &allowed) &&
           allowed;
}

bool directoryIsPrivate(const std::string& path) {
    const std::wstring wide = win32::toWide(path);
    // By its name as well as through the handle: Wine opens the target of a Unix symbolic link even
    // when asked for the link itself, but shows the name as a reparse point.
    if (wide.empty() || !isRealFolder(::GetFileAttributesW(wide.c_str()))) return false;
    ScopedHandle folder(win32::openForSecurity(wide));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!folder.valid() || !::GetFileInformationByHandle(folder.get(), &info) || !isRealFolder(info.dwFileAttributes))
        return false;
    win32::Security security;
    return security.read(folder.get()) && isTrustedOwner(security.owner()) && onlyTrustedMayWrite(security.dacl());
}

// Only the directory itself is judged on Windows: the folders above an installed program belong to
// the system (TrustedInstaller owns "Program Files"), and a drive's root lets every account make
// folders of its own, so the POSIX rule would refuse every ordinary installation.
bool directoryPathIsPrivate(const std::string& path) { return directoryIsPrivate(path); }

}  // namespace qm::os
