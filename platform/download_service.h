#pragma once
// The background download transfer service: fetches one file as a DownloadParams record says,
// reports events through the record's callback and answers progress queries.
#include <cstdint>
#include <functional>
#include <string>

namespace qm {

// Event codes reported through DownloadParams::eventCallback (argument 1; the value is argument 3).
inline constexpr int kDownloadSizeKnown = 3;  // value: total size in bytes
inline constexpr int kDownloadFinished = 4;   // localFile is complete on disk
inline constexpr int kDownloadFailed = 5;     // retries exhausted or a non-2xx answer; value: HTTP status or 0

// Five integers in, one out; the client returns 0. May be called on the service's own thread.
using DownloadEventCallback = std::function<int(int code, int second, int value, int fourth, int fifth)>;

inline constexpr const char* kDefaultExtensionList = ".exe|.rar|.zip|.gif|.jpg|.mp3|.rm";

// Twenty fields, in this order. Meanings of the integer fields as the libcurl service uses them:
//   intA  receive buffer size in KiB
//   intB  retry count after a broken or failed connection
//   intC  0: start the file anew; 1: resume a partial localFile left by an earlier run
//   intD  connect timeout, ms
//   intE  send timeout, ms (time allowed for the request to go out and the answer to start)
//   intF  receive timeout, ms: the transfer counts as stalled when no byte arrives for this long
//   intG  delay before a retry, ms
//   intH  write chunk: bytes gathered before they are written to localFile
//   intI  progress granularity: getTransferredBytes moves in steps of at least this many bytes
//   intJ  speed limit in bytes per second, 0 for none
//   intK  number of connections (the service uses one; values above 1 are treated as 1)
// loginName / loginPassword are used for FTP addresses only; textA, extensionList, dataA and dataB
// are carried but not used.
struct DownloadParams {
    std::int32_t intA = 1;
    std::string url;
    std::string localFile;
    std::string loginName = "anonymous";
    std::string loginPassword;  // the default comes from the setting downloadDefaultPassword
    std::int32_t intB = 1;
    std::int32_t intC = 0;
    std::int32_t intD = 20000;
    std::int32_t intE = 20000;
    std::int32_t intF = 20000;
    std::int32_t intG = 1000;
    std::int32_t intH = 20480;
    std::int32_t intI = 1024;
    std::int32_t intJ = 0;
    DownloadEventCallback eventCallback;
    std::string textA;
    std::int32_t intK = 1;
    std::string extensionList = kDefaultExtensionList;
    std::string dataA;
    std::string dataB;

    // Beyond the twenty fields: bounds the service keeps on every transfer.
    std::int64_t maxBytes = 0;  // a file larger than this fails the task (code 5); 0: no bound
    // A request slower than lowSpeedBytesPerSecond for lowSpeedSeconds on end counts as broken: it
    // is retried like a broken connection, within intB. 0 in either switches it off.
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
