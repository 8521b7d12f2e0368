#pragma once
// What nobody can see or hear does no work. A web view whose page cannot be seen (the view is
// hidden or has no area, or its window is hidden in the tray or minimised) has its page marked
// invisible, which stops its painting and animation frames. In a hidden or minimised window the
// page is also frozen once the engine recommends it: no script, no timers, no player frames. The
// engine never recommends freezing a page that is playing sound, so a music player in a hidden
// window plays on. When the view can be seen again its page is active and visible again, with its
// script, forms and player where they were: a frozen page is not reloaded.
class QWebEngineView;

namespace qm::qt {

// Watches view (and the window it lies in) for the rest of its life. A view whose window has not
// been shown yet is left alone: the pages of a window being built load as usual.
void watchPageActivity(QWebEngineView* view);

}  // namespace qm::qt
