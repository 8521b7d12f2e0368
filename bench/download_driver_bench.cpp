// Downloads one address into one file with the libcurl download service, using the installer's
// transfer settings, and waits for the end. The download benchmark times this program against
// `curl -o`. Plain program with its own main (no benchmark library).
//
//   download_driver_bench URL FILE [--retries N] [--retry-delay MS] [--buffer BYTES] [--chunk BYTES]
// (--buffer sets receiveBufferKiB, --chunk writeChunkBytes.) Exit code 0 when the service reported
// the file complete, 1 otherwise.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/net/curl_download_service.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s URL FILE [--retries N] [--retry-delay MS] [--buffer BYTES] [--chunk BYTES]\n", argv[0]);
        return 2;
    }
    // The values the client's installer download uses.
    qm::DownloadParams params;
    params.url = argv[1];
    params.localFile = argv[2];
    params.receiveBufferKiB = 4096;
    params.retryDelayMs = 1000;
    params.retryCount = 5;
    params.connectTimeoutMs = 5000;
    params.answerTimeoutMs = 5000;
    params.stallTimeoutMs = 10000;
    params.writeChunkBytes = 10240;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--retries") params.retryCount = std::atoi(argv[i + 1]);
        else if (key == "--retry-delay") params.retryDelayMs = std::atoi(argv[i + 1]);
        else if (key == "--buffer") params.receiveBufferKiB = std::atoi(argv[i + 1]);
        else if (key == "--chunk") params.writeChunkBytes = std::atoi(argv[i + 1]);
    }

    std::mutex mutex;
    std::condition_variable ended;
    int endCode = 0;
    int endValue = 0;
    params.eventCallback = [&](int code, int, int value, int, int) {
        if (code == qm::kDownloadFinished || code == qm::kDownloadFailed) {
            std::lock_guard lock(mutex);
            endCode = code;
            endValue = value;
            ended.notify_all();
        }
        return 0;
    };

    const auto start = std::chrono::steady_clock::now();
    qm::CurlDownloadService service;
    qm::TaskCell task;
    service.startTransfer(task, params);
    {
        std::unique_lock lock(mutex);
        ended.wait(lock, [&] { return endCode != 0; });
    }
    service.stopTransfer(task);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "driver: %s value=%d seconds=%.3f\n", endCode == qm::kDownloadFinished ? "finished" : "failed",
                 endValue, seconds);
    return endCode == qm::kDownloadFinished ? 0 : 1;
}
