#include "app/program.h"

#include "app/event_wiring.h"
#include "ui/main_window_form.h"

namespace qm {

void initDownloadState(Client& client) {
    auto params = std::make_unique<DownloadParams>();
    params->loginPassword = client.settings.downloadDefaultPassword;
    client.state.downloadParams = std::move(params);
    client.state.downloadTask = std::make_unique<TaskCell>();
}

void onProgramExit(Client& client) {
    AppState& state = client.state;
    state.latestVersion.clear();
    if (state.downloadTask) {
        client.downloads.stopTransfer(*state.downloadTask);
        state.downloadTask.reset();
    }
    state.downloadParams.reset();
    state.networkFlag.clear();
    state.lockFilePath.clear();
}

int runClient(Runtime& runtime, DownloadService& downloads, Settings settings) {
    // The client lives in this frame for the whole run: every orderly end, endProgram from a
    // handler included, happens while it is still on the stack.
    Client client{runtime, downloads, std::move(settings), {}};
    initDownloadState(client);
    runtime.registerExitHook([&client] { onProgramExit(client); });
    runtime.setEventSink([&client](const Event& event) { return dispatchEvent(client, event); });
    runtime.loadStartWindow(mainWindowForm(client.settings));
    runtime.runMessageLoop();
    runtime.endProgram(0);
    return 0;  // not reached: endProgram ends the process
}

}  // namespace qm
