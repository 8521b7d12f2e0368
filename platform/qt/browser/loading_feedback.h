#pragma once
// Signs of life while the main browser loads a page: the busy cursor while the pointer is over the
// page, and the load's progress in a pane of its own at the right of the status bar, which shows
// only while a page loads (the status bar's own pane, where downloads report, keeps its text).
class QStatusBar;

namespace qm::qt {

class BrowserView;

// Follows every page the browser loads from now on; statusBar may be null (cursor only).
void attachLoadingFeedback(BrowserView* browser, QStatusBar* statusBar);

}  // namespace qm::qt
