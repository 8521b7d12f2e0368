#pragma once
// The download transfer service on libcurl. Each started task runs on a thread of its own;
// the task cell's word holds the id the service gave the task (never 0).
//
// Events are called on the task's own thread, never on the caller's: code 3 (total size) as soon
// as a response tells it (again if the file changed on the server), code 4 once localFile is
// complete on disk, code 5 when the task gave up (value: the HTTP status, or 0 with the libcurl
// error code as the fourth argument). The second argument is the task id. No event follows a stop.
//
// How the integer fields of DownloadParams are used:
//   intA  libcurl receive buffer in KiB, clamped to 1 KiB .. libcurl's largest (CURL_MAX_READ_SIZE)
//   intB  retries after a broken, failed or stalled request; a non-2xx answer is not retried
//   intC  1: keep a partial localFile and resume after its last byte; otherwise start empty
//   intD  connect timeout (ms); intE: time from connect to the first answer byte (ms);
//   intF  longest gap between received bytes (ms); 0 or less switches a timeout off
//   intG  pause before a retry (ms); intH: bytes gathered per write to localFile;
//   intI  getTransferredBytes moves in steps of at least this many bytes (and to the final count);
//   intJ  receive speed limit in bytes per second (0: none); intK: ignored, one connection
// Beyond the twenty fields: maxBytes fails the task (code 5, fourth argument CURLE_FILESIZE_EXCEEDED)
// as soon as the announced size or the bytes received pass it; a request slower than
// lowSpeedBytesPerSecond for lowSpeedSeconds is broken off and retried like a broken connection.
// A retry resumes from the bytes on disk with a Range request guarded by If-Range (entity tag or
// date). A whole-file answer (200), a changed entity tag, date or total, or a range that does not
// fit makes the download start over from byte 0.
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/download_service.h"

namespace qm {

namespace net {
class DownloadTransfer;
}

class CurlDownloadService : public DownloadService {
public:
    CurlDownloadService();
    // Stops every task and waits for their threads.
    ~CurlDownloadService() override;
    CurlDownloadService(const CurlDownloadService&) = delete;
    CurlDownloadService& operator=(const CurlDownloadService&) = delete;

    // Returns 0 without starting anything when the task is still running or another running task
    // writes the same localFile. A task that has ended may be started again.
    int startTransfer(TaskCell& task, const DownloadParams& params) override;
    // Clamped to the 32-bit range; 0 for a task the service does not know.
    std::int32_t getTransferredBytes(const TaskCell& task) override;
    // Stops the task, waits for its thread and sets the cell back to 0. Called from the task's own
    // event callback it cannot wait for itself: the thread then ends on its own, right after.
    void stopTransfer(TaskCell& task) override;

private:
    struct Task;
    std::mutex mutex_;
    std::unordered_map<std::uint32_t, std::unique_ptr<Task>> tasks_;
    std::uint32_t lastId_ = 0;
};

}  // namespace qm
