/*
 * Carries one download from its first request to its last event on the thread that calls run().
 * Each pass of run() has attempt() build a new easy handle, drive it through the multi handle and
 * return an Outcome, which decides between finishing, resuming and starting over. While libcurl
 * performs, it calls onHeaderLine() and onBodyBytes(); they judge the answer, fill the file and,
 * when they break off for a reason of their own, leave it in verdict_. The file, the known total,
 * the entity tag and the date carry over between attempts. requestStop() comes from another thread
 * and wakes either wait.
 */
#include "platform/net/download_transfer.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "platform/net/curl_global.h"

namespace qm::net {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kUserAgent = "Quillmere-Download/1";
constexpr long kMaxRedirects = 5;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// Errors that another request would only repeat.
bool isPermanent(CURLcode result) {
    switch (result) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_LOGIN_DENIED:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_OUT_OF_MEMORY:
            return true;
        // Everything else, such as a lost connection or a timeout, may pass and costs one retry.
        default:
            return false;
    }
}

// Event values are plain ints: a size of 5368709120 is reported as 2147483647.
int clampToInt32(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
}

// Ends run() by marking the task as ended, whichever way it returns.
struct EndMark {
    std::atomic<bool>& ended;
    ~EndMark() { ended.store(true, std::memory_order_release); }
};

}  // namespace

// file_ is built from params_, so params_ has to be initialised before it. A multi handle that
// could not be made is not reported here but by run(), as a failed download.
DownloadTransfer::DownloadTransfer(std::uint32_t id, DownloadParams params)
    : id_(id),
      params_(std::move(params)),
      file_(params_.localFile, static_cast<std::size_t>(std::max<std::int32_t>(params_.writeChunkBytes, 1))) {
    ensureCurlGlobalInit();
    multi_.reset(curl_multi_init());
}

void DownloadTransfer::run() {
    // finish() sets the flag itself; this covers the returns after a stop, which skip finish().
    EndMark endMark{ended_};
    if (!multi_ || !file_.open(params_.resumePartial == 1)) {
        finish(kDownloadFailed, 0);
        return;
    }
    // Makes the bytes of a resumed file visible to progress queries before the first request.
    publishProgress(true);
    // Counts requests beyond the first: a retryCount of 2 allows three in all. Starting over uses
    // up a retry just as a broken connection does, so a server that keeps refusing the range
    // cannot hold the loop for ever.
    int retriesLeft = std::max<std::int32_t>(params_.retryCount, 0);
    for (;;) {
        if (stop_) return;
        const Outcome outcome = attempt();
        switch (outcome) {
            case Outcome::Complete: {
                const auto size = file_.bytesOnDisk();
                publishProgress(true);
                // When the server gave no length, this is where the size event comes from; if the
                // same total was announced before, nothing is sent.
                announceTotal(size);
                finish(kDownloadFinished, size);
                return;
            }
            case Outcome::HttpError:
                finish(kDownloadFailed, lastHttpStatus_);
                return;
            case Outcome::PermanentError:
                finish(kDownloadFailed, 0, lastCurlResult_);
                return;
            case Outcome::LocalFileError:
                finish(kDownloadFailed, 0);
                return;
            case Outcome::TooLarge:
                finish(kDownloadFailed, 0, CURLE_FILESIZE_EXCEEDED);
                return;
            case Outcome::Stopped:
                return;
            case Outcome::StartOver:
            case Outcome::Broken:
                break;
        }
        if (retriesLeft == 0) {
            finish(kDownloadFailed, 0, lastCurlResult_);
            return;
        }
        --retriesLeft;
        // A refused range is followed at once by a request from byte 0, with the old total, tag
        // and date forgotten. A broken request pauses first and then resumes from the bytes on
        // disk.
        if (outcome == Outcome::StartOver) {
            if (!file_.restart()) {
                finish(kDownloadFailed, 0);
                return;
            }
            knownTotal_.reset();
            etag_.clear();
            lastModified_.clear();
            publishProgress(true);
        } else if (!waitBeforeRetry()) {
            return;
        }
    }
}

void DownloadTransfer::finish(DownloadEvent code, std::int64_t value, int detail) {
    // The file is closed and the task counts as ended before the last event, so that the event's
    // receiver may at once start a new task on the same file.
    file_.close();
    ended_.store(true, std::memory_order_release);
    emit(code, value, detail);
}

void DownloadTransfer::requestStop() {
    stop_.store(true);
    {
        // Taking the lock orders the flag before a waiter's check, so the wake-up cannot be missed.
        std::lock_guard lock(waitMutex_);
    }
    waitWake_.notify_all();
    // The condition variable ends a pause between retries, this call ends a curl_multi_poll; the
    // thread may be in either. It is the multi function libcurl allows from another thread while
    // the handle is in use.
    if (multi_) curl_multi_wakeup(multi_.get());
}

DownloadTransfer::Outcome DownloadTransfer::attempt() {
    // Written bytes alone make the offset. waitForRequest() flushes after each request, so no
    // gathered bytes are missed or fetched twice.
    requestOffset_ = file_.bytesOnDisk();
    head_ = ResponseHead{};
    bodyStarted_ = false;
    answerStarted_ = false;
    verdict_.reset();
    // Declared before the easy handle so that it is destroyed after it: libcurl keeps a pointer to
    // the list and does not copy it.
    CurlHeaderList headers;
    CurlEasy easy = makeRequest(headers);
    if (!easy) return Outcome::PermanentError;
    currentEasy_ = easy.get();
    const Outcome outcome = waitForRequest(easy.get());
    currentEasy_ = nullptr;
    return outcome;
}

CurlEasy DownloadTransfer::makeRequest(CurlHeaderList& headers) {
    CurlEasy easy(curl_easy_init());
    if (!easy) return easy;
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_URL, params_.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    // Narrower than the protocols for the first address: a redirect cannot lead to FTP.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals for its timeouts; they act on the whole process, and this
    // runs on one thread of several.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    // The installer's 4096 KiB asks for 4 MiB, which libcurl's limit caps.
    const std::int64_t bufferBytes = static_cast<std::int64_t>(params_.receiveBufferKiB) * 1024;
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE,
                     static_cast<long>(std::clamp<std::int64_t>(bufferBytes, 1024, CURL_MAX_READ_SIZE)));
    if (params_.connectTimeoutMs > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(params_.connectTimeoutMs));
    if (params_.speedLimitBytesPerSecond > 0)
        curl_easy_setopt(h, CURLOPT_MAX_RECV_SPEED_LARGE, static_cast<curl_off_t>(params_.speedLimitBytesPerSecond));
    // A trickle is cut off like a broken connection (CURLE_OPERATION_TIMEDOUT) and retried.
    if (params_.lowSpeedBytesPerSecond > 0 && params_.lowSpeedSeconds > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(params_.lowSpeedBytesPerSecond));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(params_.lowSpeedSeconds));
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &DownloadTransfer::onHeaderLine);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DownloadTransfer::onBodyBytes);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    // Set for HTTP as well, the default name "anonymous" would go out as an Authorization header.
    if (!isHttp()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, params_.loginName.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, params_.loginPassword.c_str());
    }
    if (requestOffset_ > 0) {
        if (isHttp()) {
            // An offset of 1000 gives "1000-": everything after the first 1000 bytes, as positions
            // count from 0.
            const std::string range = std::to_string(requestOffset_) + "-";
            curl_easy_setopt(h, CURLOPT_RANGE, range.c_str());  // libcurl copies the text
            // If-Range: the server sends the whole (new) file instead of a range when it changed.
            // A weak entity tag may not be used there; the date is the fallback.
            std::string ifRange;
            if (!etag_.empty() && !etag_.starts_with("W/")) ifRange = etag_;
            else if (!lastModified_.empty()) ifRange = lastModified_;
            if (!ifRange.empty()) appendHeader(headers, ("If-Range: " + ifRange).c_str());
        } else {
            curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(requestOffset_));
        }
    }
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    return easy;
}

DownloadTransfer::Outcome DownloadTransfer::waitForRequest(CURL* easy) {
    CURLM* multi = multi_.get();
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return Outcome::PermanentError;
    requestStart_ = Clock::now();
    lastByteTime_ = requestStart_;
    std::optional<Clock::time_point> connectedAt;
    CURLcode result = CURLE_OK;
    std::optional<Outcome> early;
    for (;;) {
        int running = 0;
        const auto seenBefore = bytesSeen_;
        curl_multi_perform(multi, &running);
        if (running == 0) {
            int queued = 0;
            // curl_multi_perform tells only how many requests still run; how this one ended has to
            // be taken from the message queue.
            while (CURLMsg* message = curl_multi_info_read(multi, &queued))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
            break;
        }
        if (stop_) {
            early = Outcome::Stopped;
            break;
        }
        // The answer must start within answerTimeoutMs of the connection; then bytes must keep coming,
        // no gap longer than stallTimeoutMs.
        const auto now = Clock::now();
        std::optional<Clock::time_point> deadline;
        if (!answerStarted_) {
            if (!connectedAt) {
                curl_off_t connectMicros = 0;
                // The connect time reads 0 until the connection stands. Until then no deadline is
                // set here, and libcurl's own connect timeout is the bound.
                if (curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectMicros) == CURLE_OK && connectMicros > 0)
                    connectedAt = requestStart_ + std::chrono::microseconds(connectMicros);
            }
            // Connected after 150 ms with an answerTimeoutMs of 20000, the answer must start
            // within 20150 ms of the request's start.
            if (connectedAt && params_.answerTimeoutMs > 0)
                deadline = *connectedAt + milliseconds(params_.answerTimeoutMs);
        } else if (params_.stallTimeoutMs > 0) {
            deadline = lastByteTime_ + milliseconds(params_.stallTimeoutMs);
        }
        // Waking at least once a second lets the loop notice a new connection and set its
        // deadline.
        auto wait = milliseconds(1000);
        if (deadline) {
            if (now >= *deadline) {
                lastCurlResult_ = CURLE_OPERATION_TIMEDOUT;
                early = Outcome::Broken;
                break;
            }
            // Rounds up: 0.4 ms cut to 0 would make the poll return at once and the loop spin
            // until the deadline.
            wait = std::min(wait, std::chrono::ceil<milliseconds>(*deadline - now));
        }
        // While data keeps coming, read on at once: a wait per buffer-full would double the system
        // calls of a fast transfer.
        if (bytesSeen_ == seenBefore)
            curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    // Done after a broken request too, so that the retry resumes behind the last byte received.
    if (!file_.flush()) return Outcome::LocalFileError;
    publishProgress(false);
    // After an early exit result still holds CURLE_OK, so it must not be judged as a finished
    // request.
    if (early) return *early;
    return judgeFinishedRequest(result);
}

DownloadTransfer::Outcome DownloadTransfer::judgeFinishedRequest(CURLcode result) {
    if (stop_) return Outcome::Stopped;
    // Comes before the libcurl result, which after an abort by a callback is merely a write error
    // and hides the reason.
    if (verdict_) return *verdict_;
    lastCurlResult_ = result;
    if (result != CURLE_OK) return isPermanent(result) ? Outcome::PermanentError : Outcome::Broken;
    // An empty FTP file delivers no body bytes, so its size is learned here. For HTTP, reaching
    // this means no final head came.
    if (!bodyStarted_ && !onBodyStart()) return verdict_.value_or(Outcome::Broken);
    // With a total of 5000 and 3000 bytes on disk the request counts as broken, and the next one
    // asks for the rest from byte 3000. Without a known total, libcurl's success is enough.
    if (knownTotal_ && file_.bytesOnDisk() != *knownTotal_) return Outcome::Broken;
    return Outcome::Complete;
}

// Runs for each complete head, including interim and redirect ones, before any body byte of that
// answer is stored. False makes onHeaderLine() abort the request, with the reason in verdict_.
bool DownloadTransfer::onHeadComplete() {
    const int status = head_.status;
    if (status >= 100 && status < 200) return true;                 // informational; the real head follows
    if (status >= 300 && status < 400 && head_.hasLocation) return true;  // libcurl follows the redirect
    if (status == 416 && requestOffset_ > 0) {
        verdict_ = Outcome::StartOver;  // what is on disk is not a prefix of the file the server has
        return false;
    }
    if (status < 200 || status >= 300) {
        lastHttpStatus_ = status;
        verdict_ = Outcome::HttpError;
        return false;
    }
    std::optional<std::int64_t> total;
    if (status == 206) {
        const auto& range = head_.contentRange;
        // After a request from byte 1000, "bytes 1000-4999/5000" fits; a range that starts
        // elsewhere would leave a gap or an overlap in the file.
        const bool fits = range && range->first == requestOffset_;
        // Tag, date and total count as changed only when both answers gave one; a missing value
        // proves nothing.
        const bool tagChanged = !etag_.empty() && !head_.etag.empty() && head_.etag != etag_;
        const bool dateChanged =
            !lastModified_.empty() && !head_.lastModified.empty() && head_.lastModified != lastModified_;
        const bool totalChanged = fits && knownTotal_ && range->total && *range->total != *knownTotal_;
        if (!fits || tagChanged || dateChanged || totalChanged) {
            verdict_ = Outcome::StartOver;
            return false;
        }
        // The length header of a range answer covers just the part sent, 4000 in the example
        // above, so the total comes from the range. If the server left it open, the earlier total
        // stays.
        total = range->total ? range->total : knownTotal_;
        if (!head_.etag.empty()) etag_ = head_.etag;
        if (!head_.lastModified.empty()) lastModified_ = head_.lastModified;
    } else {
        // A whole-file answer: the server ignored the range or the file changed. Start over with it.
        if (file_.bytesReceived() > 0) {
            // The body that follows is the whole file, so emptying the file here lets this same
            // request go on, without the extra one that StartOver costs.
            if (!file_.restart()) {
                verdict_ = Outcome::LocalFileError;
                return false;
            }
            requestOffset_ = 0;
            publishProgress(true);
        }
        total = head_.contentLength;
        etag_ = head_.etag;
        lastModified_ = head_.lastModified;
    }
    // Checked before the size is announced and before the body is stored.
    if (total && exceedsMaximum(*total)) {
        verdict_ = Outcome::TooLarge;
        return false;
    }
    knownTotal_ = total;
    if (total) announceTotal(*total);
    bodyStarted_ = true;
    return true;
}

bool DownloadTransfer::onBodyStart() {
    if (isHttp()) {
        verdict_ = Outcome::Broken;  // body bytes without a final head
        return false;
    }
    // FTP: libcurl knows the size of what this request sends, which starts at requestOffset_.
    curl_off_t remaining = -1;
    bodyStarted_ = true;
    if (currentEasy_ && curl_easy_getinfo(currentEasy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &remaining) == CURLE_OK &&
        remaining >= 0) {
        // Resumed at 1000 with 4000 bytes to come, the total is 5000.
        knownTotal_ = requestOffset_ + remaining;
        announceTotal(*knownTotal_);
    }
    return true;
}

void DownloadTransfer::announceTotal(std::int64_t total) {
    if (announcedTotal_ == total) return;
    announcedTotal_ = total;
    emit(kDownloadSizeKnown, total);
}

// With a step of 1024 and 4096 shown, 5000 on disk is held back and 5120 is published. A count
// below the shown one goes out at once, as it means the file was emptied. Relaxed order is enough
// because the number guards no other data.
void DownloadTransfer::publishProgress(bool always) {
    const std::int64_t onDisk = file_.bytesOnDisk();
    const std::int64_t step = std::max<std::int32_t>(params_.progressStepBytes, 1);
    const std::int64_t shown = published_.load(std::memory_order_relaxed);
    if (always || onDisk - shown >= step || onDisk < shown) published_.store(onDisk, std::memory_order_relaxed);
}

void DownloadTransfer::emit(DownloadEvent code, std::int64_t value, int detail) {
    if (stop_ || !params_.eventCallback) return;
    try {
        params_.eventCallback(code, static_cast<int>(id_), clampToInt32(value), detail, 0);
    } catch (...) {
        // An exception must not end the task's thread (and with it the program); the event is delivered.
    }
}

bool DownloadTransfer::waitBeforeRetry() {
    std::unique_lock lock(waitMutex_);
    // The predicate covers a stop set before the wait begins as well as spurious wake-ups. A
    // negative delay counts as 0.
    waitWake_.wait_for(lock, milliseconds(std::max<std::int32_t>(params_.retryDelayMs, 0)),
                       [this] { return stop_.load(); });
    return !stop_;
}

// A file of exactly maxBytes still passes.
bool DownloadTransfer::exceedsMaximum(std::int64_t size) const { return params_.maxBytes > 0 && size > params_.maxBytes; }

// Looks at the address first asked for. The result holds across redirects too, since those stay
// within http and https.
bool DownloadTransfer::isHttp() const {
    return startsWithNoCase(params_.url, "http://") || startsWithNoCase(params_.url, "https://");
}

// Returning less than the length it was given is how a callback makes libcurl abort the request.
std::size_t DownloadTransfer::onHeaderLine(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<DownloadTransfer*>(self);
    const std::size_t length = size * count;
    if (transfer.stop_) return 0;
    transfer.answerStarted_ = true;
    transfer.lastByteTime_ = Clock::now();
    // For FTP these are the server's reply lines: they show that it answers, but hold no HTTP head
    // to parse.
    if (!transfer.isHttp()) return length;
    if (transfer.head_.addLine(std::string_view(data, length)) && !transfer.onHeadComplete()) return 0;
    return length;
}

std::size_t DownloadTransfer::onBodyBytes(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<DownloadTransfer*>(self);
    const std::size_t length = size * count;
    if (transfer.stop_ || transfer.verdict_) return 0;
    if (!transfer.bodyStarted_ && !transfer.onBodyStart()) return 0;
    transfer.lastByteTime_ = Clock::now();
    // waitForRequest() compares this counter before and after each perform to see whether data is
    // flowing.
    transfer.bytesSeen_ += length;
    // Tested before the block is stored: with maxBytes 1000 and 900 received, a block of 200 fails
    // the task and is not written.
    if (transfer.exceedsMaximum(transfer.file_.bytesReceived() + static_cast<std::int64_t>(length))) {
        transfer.verdict_ = Outcome::TooLarge;  // a body longer than announced, or with no length at all
        return 0;
    }
    if (!transfer.file_.append(data, length)) {
        transfer.verdict_ = Outcome::LocalFileError;
        return 0;
    }
    transfer.publishProgress(false);
    return length;
}

}  // namespace qm::net
