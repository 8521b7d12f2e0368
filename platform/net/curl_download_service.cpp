/*
 * Keeps a table of downloads, each a transfer object with its own thread, while the caller's cell
 * holds just the table key. startTransfer() adds an entry, getTransferredBytes() reads its counter
 * and stopTransfer() takes it out. One mutex guards the table and the id counter. Threads are
 * joined after that mutex is released, because an event callback on such a thread may itself call
 * the service and would otherwise block for good.
 */
#include "platform/net/curl_download_service.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <thread>
#include <vector>

#include "platform/net/curl_global.h"
#include "platform/net/download_transfer.h"

namespace qm {
namespace {

// The cell is the caller's; reads and writes of its word are atomic so that a progress query on
// another thread never sees a torn id.
std::uint32_t loadId(const TaskCell& task) {
    return std::atomic_ref<const std::uint32_t>(task.word).load();
}
void storeId(TaskCell& task, std::uint32_t id) { std::atomic_ref<std::uint32_t>(task.word).store(id); }

// The bytes go in as char8_t, so they are read as UTF-8 whatever the system's narrow encoding.
// "a/../b.bin" and "b.bin" come out equal.
std::filesystem::path comparablePath(const std::string& utf8) {
    std::error_code ignored;
    const std::filesystem::path path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
    return std::filesystem::absolute(path, ignored).lexically_normal();
}

}  // namespace

struct CurlDownloadService::Task {
    // Shared with the thread, which may outlive the entry when a task stops itself from its callback.
    std::shared_ptr<net::DownloadTransfer> transfer;
    std::thread thread;

    // Called on the task's own thread, a join would wait for itself, so the thread is let go; the
    // shared pointer in its lambda keeps the transfer alive until run() returns.
    void stopAndJoin() {
        transfer->requestStop();
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id()) thread.detach();
        else thread.join();
    }
};

CurlDownloadService::CurlDownloadService() { net::ensureCurlGlobalInit(); }

CurlDownloadService::~CurlDownloadService() {
    std::unordered_map<std::uint32_t, std::unique_ptr<Task>> tasks;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
    }
    // Tells all tasks to stop before the first join, so that they wind down side by side.
    for (auto& [id, task] : tasks) task->transfer->requestStop();
    for (auto& [id, task] : tasks) task->stopAndJoin();
}

int CurlDownloadService::startTransfer(TaskCell& task, const DownloadParams& params) {
    std::unique_ptr<Task> ended;  // a finished task this start replaces; joined outside the lock
    {
        std::lock_guard lock(mutex_);
        if (auto found = tasks_.find(loadId(task)); found != tasks_.end()) {
            if (!found->second->transfer->hasEnded()) return 0;
            ended = std::move(found->second);
            tasks_.erase(found);
        }
        const auto target = comparablePath(params.localFile);
        for (const auto& [id, other] : tasks_)
            if (!other->transfer->hasEnded() && comparablePath(other->transfer->localFile()) == target) return 0;

        // Skips 0, which stands for no task, and ids still in the table: 4294967295 is followed by
        // 1, or by 2 if 1 is taken.
        do {
            lastId_ = lastId_ == std::numeric_limits<std::uint32_t>::max() ? 1 : lastId_ + 1;
        } while (tasks_.contains(lastId_));
        const std::uint32_t id = lastId_;
        auto entry = std::make_unique<Task>();
        entry->transfer = std::make_shared<net::DownloadTransfer>(id, params);
        entry->thread = std::thread([transfer = entry->transfer] { transfer->run(); });
        tasks_.emplace(id, std::move(entry));
        // The new thread may report events before this line; a callback that asks the service
        // about the cell waits for the lock and then finds the id.
        storeId(task, id);
    }
    if (ended) ended->stopAndJoin();
    return 1;
}

std::int32_t CurlDownloadService::getTransferredBytes(const TaskCell& task) {
    std::lock_guard lock(mutex_);
    const auto found = tasks_.find(loadId(task));
    if (found == tasks_.end()) return 0;
    const auto bytes = found->second->transfer->transferredBytes();
    return static_cast<std::int32_t>(std::min<std::int64_t>(bytes, std::numeric_limits<std::int32_t>::max()));
}

void CurlDownloadService::stopTransfer(TaskCell& task) {
    std::unique_ptr<Task> stopping;
    {
        std::lock_guard lock(mutex_);
        const auto found = tasks_.find(loadId(task));
        if (found == tasks_.end()) return;
        stopping = std::move(found->second);
        tasks_.erase(found);
        storeId(task, 0);
    }
    stopping->stopAndJoin();
}

}  // namespace qm
