/*
 * Starts the installer transfer and reacts to its events. The start passes two gates, the
 * publisher certificate and then the update lock, before it fills the download record kept in
 * client.state and hands it to the service. A finished transfer leads to runReplacementScript, a
 * failed one to abandonUpdate.
 */
#include "update/installer_download.h"

#include <algorithm>
#include <limits>

#include "update/replacement_script.h"
#include "update/update_messages.h"
#include "update/update_session.h"
#include "update/update_window.h"

namespace qm {

void startInstallerDownload(Client& client) {
    Runtime& rt = client.runtime;
    // Without a publisher certificate no installer can ever be trusted: nothing is downloaded.
    if (!rt.hasTrustAnchors(client.settings.trustAnchorsFile)) {
        rt.messageBox(kNoPublisherCertificateMessage, kMessageBoxInformation, kNoticeTitle);
        return;
    }
    const UpdatePlace place = updatePlace(client);
    // The temporary file has a fixed name, so two copies updating in one directory would write the
    // same file; the lock is taken before the record is touched.
    switch (takeUpdateLock(client, place)) {
        case UpdateLockResult::Taken: break;
        case UpdateLockResult::HeldElsewhere:
            rt.messageBox(kUpdateBusyMessage, kMessageBoxInformation, kNoticeTitle);
            return;
        case UpdateLockResult::Unavailable:
            rt.messageBox(std::string(kUpdateDirectoryUnwritableMessage) + place.directory, kMessageBoxInformation,
                          kNoticeTitle);
            return;
    }

    rt.setProperty({updatewin::kWindow, updatewin::kLabel}, Property::Caption, std::string("正在更新 请等待..."));
    DownloadParams& params = *client.state.downloadParams;
    // Units differ by field: this is 4096 KiB, or 4 MiB, while writeChunkBytes below is 10240
    // bytes, or 10 KiB.
    params.receiveBufferKiB = 4096;
    params.url = client.siteAddress("/setup.exe");
    params.retryDelayMs = 1000;
    params.retryCount = 5;
    // runReplacementScript builds this same path again to verify the file, so directory and name
    // must agree in both places.
    params.localFile = client.pathIn(place.directory, kInstallerTempFile);
    params.connectTimeoutMs = 5000;
    params.answerTimeoutMs = 5000;
    params.stallTimeoutMs = 10000;
    params.writeChunkBytes = 10240;
    // Captures client by reference: it must outlive the transfer.
    params.eventCallback = [&client](DownloadEvent code, int taskId, int value, int detail, int reserved) {
        return onDownloadEvent(client, code, taskId, value, detail, reserved);
    };
    // Capped before the cast, so a setting above 9223372036854775807 becomes that limit and not a
    // negative number.
    params.maxBytes = static_cast<std::int64_t>(
        std::min<SettingNumber>(client.settings.maxInstallerBytes, std::numeric_limits<std::int64_t>::max()));
    client.downloads.startTransfer(*client.state.downloadTask, params);
}

int onDownloadEvent(Client& client, DownloadEvent code, int /*taskId*/, int value, int /*detail*/, int /*reserved*/) {
    switch (code) {
        case kDownloadSizeKnown:
            // Stored directly on the calling thread, unlike the other two events, which touch the
            // window and are posted.
            client.state.totalBytes.store(static_cast<double>(value));
            break;
        case kDownloadFinished:
            // Completion alone starts nothing: runReplacementScript checks the signature first.
            client.runtime.postToUiThread([&client] {
                client.runtime.messageBox("下载完成", kMessageBoxInformation, kNoticeTitle);
                runReplacementScript(client);
            });
            break;
        case kDownloadFailed:
            client.runtime.postToUiThread([&client] {
                abandonUpdate(client, client.state.downloadParams->localFile, kDownloadFailedMessage);
            });
            break;
        default:
            break;  // any other code tells the client nothing
    }
    return 0;
}

}  // namespace qm
