#pragma once
// The download transfer service on libcurl. Each started task runs on a thread of its own;
// the task cell's word holds the id the service gave the task (never 0).
//
// Events are called on the task's own thread, never on the caller's: kDownloadSizeKnown as soon
// as a response tells the total (again if the file changed on the server), kDownloadFinished once
// localFile is complete on disk, kDownloadFailed when the task gave up (value: the HTTP status, or
// 0 with the libcurl error code as the detail). taskId is the task's id. No event follows a stop.
//
// How the integer fields of DownloadParams are used:
//   receiveBufferKiB   libcurl receive buffer, clamped to 1 KiB .. libcurl's largest (CURL_MAX_READ_SIZE)
//   retryCount         retries after a broken, failed or stalled request; a non-2xx answer is not retried
//   resumePartial      1: keep a partial localFile and resume after its last byte; otherwise start empty
//   connectTimeoutMs   connect timeout; answerTimeoutMs: time from connect to the first answer byte;
//   stallTimeoutMs     longest gap between received bytes; 0 or less switches a timeout off
//   retryDelayMs       pause before a retry; writeChunkBytes: bytes gathered per write to localFile
//   progressStepBytes  getTransferredBytes moves in steps of at least this many bytes (and to the final count)
//   speedLimitBytesPerSecond  receive speed limit (0: none); connectionCount: ignored, one connection
// Beyond the twenty fields: maxBytes fails the task (kDownloadFailed, detail CURLE_FILESIZE_EXCEEDED)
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
