#pragma once
// Who owns a file or a folder, and who may write to it, as Windows records it in the object's
// security descriptor. Included only by *_win.cpp files.
#include <string>

#include "platform/os/win32_support.h"

namespace qm::os::win32 {

// The owner and the access-control list of one file or folder; both point into the descriptor
// Windows allocated, which this object frees. A null dacl() means the object has no list at all,
// which lets every account do everything.
class Security {
public:
    Security() = default;
    Security(const Security&) = delete;
    Security& operator=(const Security&) = delete;
    ~Security();

    // Reads the owner and the list through a handle opened with READ_CONTROL. False on failure.
    bool read(HANDLE object);

    PSID owner() const { return owner_; }
    PACL dacl() const { return dacl_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    PSID owner_ = nullptr;
    PACL dacl_ = nullptr;
};

// Opens the file or folder at the path itself (a link is not followed) with no right but
// READ_CONTROL: an open that asks for no data access is not refused by a process that holds the
// file without sharing it. Invalid when the path names nothing.
HANDLE openForSecurity(const std::wstring& path);

// True when the SID is this process's user, or the owner this process gives the files it creates
// (an elevated administrator's files belong to the Administrators group).
bool isThisAccount(PSID sid);

}  // namespace qm::os::win32
