#pragma once
// The display the client draws on, at start and while it runs.
//
// Starting without a display (DISPLAY and WAYLAND_DISPLAY unset, or their server gone): Qt ends the
// program with a fatal message about its platform plugin, which aborts the process (exit code 134
// and a core dump). While the application connects, that fatal message instead prints
// kNoDisplayMessage on standard error and ends the program with exit code 1.
//
// The display going away while the client runs (the X server or the Wayland compositor ended, as
// at the end of a session that asks nobody first): Qt says so in a warning and ends the process
// with exit(1) at once. From that warning on, the client ends as 退出程序 does instead (the exit
// hook, the downloads cancelled and their partial files removed), with exit code 0.
#include <functional>
#include <string_view>

namespace qm::qt {

inline constexpr std::string_view kNoDisplayMessage =
    "Quillmere 无法启动：找不到可用的图形显示（DISPLAY 或 WAYLAND_DISPLAY）。"
    " / Quillmere cannot start: no graphical display was found (DISPLAY or WAYLAND_DISPLAY).";
inline constexpr int kNoDisplayExitCode = 1;

// Around the construction of QApplication: from begin until connected, a fatal message of Qt's
// means the display could not be reached.
void beginDisplayConnection();
void displayConnected();

// After displayConnected: orderlyEnd runs (on the UI thread, once) when Qt reports that the
// display went away, and must end the process.
void endWhenTheDisplayGoes(std::function<void()> orderlyEnd);

}  // namespace qm::qt
