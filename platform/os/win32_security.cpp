// The security descriptor read through a handle (GetSecurityInfo), and this process's user and
// default owner from its token, read once.
#include "platform/os/win32_security.h"

#include <vector>

#include <aclapi.h>

namespace qm::os::win32 {
namespace {

// One kind of token information (TokenUser, TokenOwner) as its raw bytes; empty on failure.
std::vector<BYTE> tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
    DWORD size = 0;
    ::GetTokenInformation(token, kind, nullptr, 0, &size);
    std::vector<BYTE> bytes(size);
    if (size == 0 || !::GetTokenInformation(token, kind, bytes.data(), size, &size)) return {};
    return bytes;
}

struct ThisAccount {
    std::vector<BYTE> user, owner;  // TOKEN_USER and TOKEN_OWNER; empty when they could not be read

    ThisAccount() {
        HANDLE raw = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return;
        ScopedHandle token(raw);
        user = tokenInformation(token.get(), TokenUser);
        owner = tokenInformation(token.get(), TokenOwner);
    }
    PSID userSid() const { return user.empty() ? nullptr : reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid; }
    PSID ownerSid() const { return owner.empty() ? nullptr : reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner; }
};

}  // namespace

Security::~Security() {
    if (descriptor_) ::LocalFree(descriptor_);
}

bool Security::read(HANDLE object) {
    if (descriptor_) ::LocalFree(descriptor_);
    descriptor_ = nullptr;
    owner_ = nullptr;
    dacl_ = nullptr;
    return ::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner_,
                             nullptr, &dacl_, nullptr, &descriptor_) == ERROR_SUCCESS &&
           owner_ != nullptr;
}

HANDLE openForSecurity(const std::wstring& path) {
    if (path.empty()) return INVALID_HANDLE_VALUE;
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder as well as a file.
    return ::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool isThisAccount(PSID sid) {
    static const ThisAccount account;  // a process's token user and default owner do not change
    if (!sid || !::IsValidSid(sid)) return false;
    const PSID user = account.userSid();
    const PSID owner = account.ownerSid();
    return (user && ::EqualSid(sid, user)) || (owner && ::EqualSid(sid, owner));
}

}  // namespace qm::os::win32
