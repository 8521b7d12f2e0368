#pragma once
// A recording fake of the download transfer service.
#include <functional>
#include <vector>

#include "platform/download_service.h"

namespace qm::test {

class FakeDownloadService : public DownloadService {
public:
    struct Start {
        std::uint32_t cellWord;
        DownloadParams params;  // a copy as it was handed over
    };
    std::vector<Start> starts;
    std::vector<std::uint32_t> stops;  // the cell word at each stop
    std::int32_t transferredBytes = 0;
    std::function<void()> onStop;  // lets a test look at the state at the moment of the stop

    int startTransfer(TaskCell& task, const DownloadParams& params) override {
        starts.push_back({task.word, params});
        task.word = 7;
        return 1;
    }
    std::int32_t getTransferredBytes(const TaskCell&) override { return transferredBytes; }
    void stopTransfer(TaskCell& task) override {
        stops.push_back(task.word);
        if (onStop) onStop();
    }
};

}  // namespace qm::test
