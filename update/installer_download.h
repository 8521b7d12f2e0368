#pragma once
// The installer download: "升级" fills the download record and starts the transfer into the update's
// directory; the service's events set the total size and, when the file is complete, hand over to
// the replacement script. A failed download is removed and the window offers the update again.
#include "core/client.h"

namespace qm {

inline constexpr std::string_view kInstallerTempFile = "VELDKAP.exe.tmp";

void startInstallerDownload(Client& client);
// The download record's callback. May be called on the service's thread: the message boxes, the
// hand-over and the clean-up after a failure are posted to the UI thread. Always returns 0.
int onDownloadEvent(Client& client, DownloadEvent code, int taskId, int value, int detail, int reserved);

}  // namespace qm
