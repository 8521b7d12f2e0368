#pragma once
// What nobody can see or hear does no work. A web view whose page cannot be seen (the view is
// hidden or has no area, or its window is hidden in the tray or minimised) has its page marked
// invisible, which stops its painting and animation frames. In a hidden or minimised window the
// page is also frozen once the engine recommends it (once it is silent): no script, no timers, no
// player frames. What plays for the user is the exception: a control whose playing test says it
// plays (the music or TV panel's page and player) runs as if it were seen, in a hidden panel and in
// a hidden or minimised window, and in such a window its player's sound never rests, through
// silences, loading and buffering alike. When the view can be seen again its
// page is active and visible again, with its script, forms and player where they were: a frozen
// page is not reloaded.
#include <functional>

class QWebEngineView;
class QWidget;

namespace qm::qt {

// Watches view (and the window it lies in) for the rest of its life. A view whose window has not
// been shown yet is left alone: the pages of a window being built load as usual.
void watchPageActivity(QWebEngineView* view);

// Tells whether what `control` (the widget a web view lies in) plays for the user now. Asked each
// time one of its pages would be frozen or its sound would rest, and again whenever a page of any
// watched view changes its address or finishes loading.
void setPlayingTest(QWidget* control, std::function<bool()> plays);
// The answer of control's playing test; false for a control without one.
bool playsForUser(const QWidget* control);

// The function a player page offers for keeping its sound running (see playerScript).
inline constexpr char kKeepSoundFunction[] = "quillmereKeepSound";

}  // namespace qm::qt
