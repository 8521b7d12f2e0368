#pragma once
// One download task: fetches DownloadParams::url into localFile with retries and HTTP Range
// resume, reports events through the record's callback, and publishes its progress.
// run() is the body of the task's own thread; every other member is safe from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/download_service.h"
#include "platform/net/curl_handles.h"
#include "platform/net/download_file.h"
#include "platform/net/http_response_head.h"

namespace qm::net {

class DownloadTransfer {
public:
    DownloadTransfer(std::uint32_t id, DownloadParams params);
    DownloadTransfer(const DownloadTransfer&) = delete;
    DownloadTransfer& operator=(const DownloadTransfer&) = delete;

    // Downloads until the file is complete, the task failed, or a stop was asked for.
    void run();
    // Makes run() return promptly without any further callback.
    void requestStop();

    std::int64_t transferredBytes() const { return published_.load(std::memory_order_relaxed); }
    bool hasEnded() const { return ended_.load(std::memory_order_acquire); }
    const std::string& localFile() const { return params_.localFile; }

private:
    // How one request ended.
    enum class Outcome {
        Complete,       // the whole file is on disk
        Broken,         // connection failed, broke off or stalled: retry with a Range request
        StartOver,      // the file changed or the range did not fit: retry from byte 0
        HttpError,      // a final non-2xx answer
        PermanentError, // retrying cannot help (bad address, unsupported scheme, ...)
        LocalFileError, // localFile cannot be written
        TooLarge,       // the file is larger than params_.maxBytes
        Stopped,
    };

    Outcome attempt();
    CurlEasy makeRequest(CurlHeaderList& headers);
    Outcome waitForRequest(CURL* easy);
    Outcome judgeFinishedRequest(CURLcode result);
    bool onHeadComplete();  // false aborts the request
    bool onBodyStart();     // false aborts the request
    void announceTotal(std::int64_t total);
    void publishProgress(bool always);
    void emit(DownloadEvent code, std::int64_t value, int detail = 0);
    void finish(DownloadEvent code, std::int64_t value, int detail = 0);  // the task's last event
    bool waitBeforeRetry();
    bool isHttp() const;
    bool exceedsMaximum(std::int64_t size) const;

    static std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBodyBytes(char* data, std::size_t size, std::size_t count, void* self);

    const std::uint32_t id_;
    const DownloadParams params_;
    DownloadFile file_;
    CurlMulti multi_;

    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<std::int64_t> published_{0};
    std::mutex waitMutex_;
    std::condition_variable waitWake_;

    // State of the whole download, kept across requests (task thread only).
    std::optional<std::int64_t> knownTotal_;
    std::optional<std::int64_t> announcedTotal_;
    std::string etag_;
    std::string lastModified_;
    int lastHttpStatus_ = 0;
    CURLcode lastCurlResult_ = CURLE_OK;

    // State of the current request.
    std::int64_t requestOffset_ = 0;
    CURL* currentEasy_ = nullptr;
    ResponseHead head_;
    bool answerStarted_ = false;  // the first header line arrived
    bool bodyStarted_ = false;
    std::optional<Outcome> verdict_;  // set by a callback that aborted the request
    std::chrono::steady_clock::time_point requestStart_;
    std::chrono::steady_clock::time_point lastByteTime_;
    std::uint64_t bytesSeen_ = 0;  // body bytes of all requests, to tell whether a read brought any
};

}  // namespace qm::net
