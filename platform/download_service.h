#pragma once
// The background download transfer service: fetches one file as a DownloadParams record says,
// reports events through the record's callback and answers progress queries.
#include <cstdint>
#include <functional>
#include <string>

namespace qm {

// The event codes the service reports through DownloadParams::eventCallback. A callback may be
// handed any other code too; such a code tells the client nothing.
enum DownloadEvent : int {
    kDownloadSizeKnown = 3,  // value: total size in bytes
    kDownloadFinished = 4,   // localFile is complete on disk
    kDownloadFailed = 5,     // retries exhausted or a non-2xx answer; value: HTTP status or 0
};

// The event code, the id of the task that reports it, the event's value, a detail the service may
// add (the failure's transfer error code) and a last argument no service fills. Returns 0. May be
// called on the service's own thread.
using DownloadEventCallback = std::function<int(DownloadEvent code, int taskId, int value, int detail, int reserved)>;

inline constexpr const char* kDefaultExtensionList = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";

// The download record: twenty fields in this order (each one's position noted beside it), then the
// bounds the service keeps on every transfer. Timeouts and delays are in milliseconds.
struct DownloadParams {
    std::int32_t receiveBufferKiB = 1;  // position 1
    std::string url;                    // position 2
    std::string localFile;              // position 3
    std::string loginName = "anonymous";  // position 4; with loginPassword, for FTP addresses only
    std::string loginPassword;  // position 5; the default comes from the setting downloadDefaultPassword
    std::int32_t retryCount = 1;        // position 6: retries after a broken or failed connection
    std::int32_t resumePartial = 0;     // position 7: 1 resumes a partial localFile, else it starts anew
    std::int32_t connectTimeoutMs = 20000;  // position 8
    // Position 9: time allowed for the request to go out and the answer to start.
    std::int32_t answerTimeoutMs = 20000;
    // Position 10: the transfer counts as stalled when no byte arrives for this long.
    std::int32_t stallTimeoutMs = 20000;
    std::int32_t retryDelayMs = 1000;     // position 11
    std::int32_t writeChunkBytes = 20480;  // position 12: bytes gathered before they go to localFile
    // Position 13: getTransferredBytes moves in steps of at least this many bytes.
    std::int32_t progressStepBytes = 1024;
    std::int32_t speedLimitBytesPerSecond = 0;  // position 14; 0: none
    DownloadEventCallback eventCallback;      // position 15
    std::string reservedText;                 // position 16: carried, not used
    std::int32_t connectionCount = 1;         // position 17
    std::string extensionList = kDefaultExtensionList;  // position 18: carried, not used
    std::string reservedData1;                // position 19: carried, not used
    std::string reservedData2;                // position 20: carried, not used

    std::int64_t maxBytes = 0;  // a file larger than this fails the task (code 5); 0: no bound
    // A request slower than lowSpeedBytesPerSecond for lowSpeedSeconds on end counts as broken: it
    // is retried like a broken connection, within retryCount. 0 in either switches it off.
    std::int32_t lowSpeedBytesPerSecond = 1024;
    std::int32_t lowSpeedSeconds = 30;
};

// The task cell: one word the service fills from startTransfer on; the client never reads it.
struct TaskCell {
    std::uint32_t word = 0;
};

class DownloadService {
public:
    virtual ~DownloadService() = default;
    // Starts downloading params.url into params.localFile and returns at once (the record is copied).
    // A second start on a task that is still running is ignored and returns 0; 1 otherwise.
    virtual int startTransfer(TaskCell& task, const DownloadParams& params) = 0;
    // Bytes of the file received so far (on disk, resumed bytes included); safe from any thread.
    virtual std::int32_t getTransferredBytes(const TaskCell& task) = 0;
    // Stops the transfer and joins its thread; safe for a task that never started (word 0).
    virtual void stopTransfer(TaskCell& task) = 0;
};

}  // namespace qm
