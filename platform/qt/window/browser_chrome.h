#pragma once
// What makes a window with browsers behave like a browser window. Its first declared browser is
// its main browser: the other browsers' new windows on the content site open there. The window's
// keys act on the browser the user sees (the main browser, or a panel's browser over it): F5 and
// Ctrl+R reload, Alt+Left and Alt+Right go back and forward, Ctrl+F finds, Ctrl+P prints,
// Ctrl+plus, Ctrl+minus and Ctrl+0 zoom. The window's status bar, if it has one, reports the
// downloads of every page and the main browser's loading (loading_feedback.h).
namespace qm::qt {

class FormWindow;

// Called once the window's controls are built; does nothing for a window without a browser.
void attachBrowserChrome(FormWindow& window);

}  // namespace qm::qt
