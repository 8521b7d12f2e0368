#pragma once
// Program entry and lifetime.
#include "core/client.h"

namespace qm {

// Makes the download record with its defaults and the task cell holding 0.
void initDownloadState(Client& client);
// The exit hook: stops the transfer task and releases the state, in this order.
void onProgramExit(Client& client);

// The entry: prepares the state, registers the exit hook, loads MainWindow, runs the message loop
// until MainWindow is gone, then ends the program with exit code 0.
int runClient(Runtime& runtime, DownloadService& downloads, Settings settings);

}  // namespace qm
