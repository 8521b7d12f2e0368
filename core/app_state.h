#pragma once
// The program-wide state: one instance for the whole run.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/bytes.h"
#include "platform/download_service.h"

namespace qm {

struct AppState {
    std::string latestVersion;                       // "Version" of the update information
    std::unique_ptr<DownloadParams> downloadParams;  // made by initDownloadState, released by the exit hook
    std::unique_ptr<TaskCell> downloadTask;          // likewise
    std::atomic<double> totalBytes{0.0};  // written by onDownloadEvent (maybe off the UI thread), read whole
    int sessionEnding = 0;                // set to 1 by the session watcher, never cleared
    std::string networkFlag;              // "Internet" of the update information
    std::string lockFilePath;
    int lockFileNumber = 0;
    std::uintptr_t previousWindowProc = 0;
    int updateLockNumber = 0;  // the update lock while this copy downloads or replaces; 0 when not held
    bool noTrayNoticeGiven = false;  // a close without a notification area has told the user once
};

}  // namespace qm
