#pragma once
// The Flash player's right-click menu: the client's own, in Chinese, with entries that work (play,
// pause, play again from the start). Ruffle's own menu is off: it is half English, offers
// debugging entries, and lives inside the player's page, where a small player clips it and only a
// click on the player closes it. This menu is a window of its own: never clipped, and Esc or a
// click elsewhere closes it.
#include <functional>

class QPoint;
class QString;
class QWebEngineView;

namespace qm::qt {

// Asks the player in view's page whether its movie plays, then pops the menu up at globalPos.
// player is a script expression for the player element (null when there is none); restart plays
// the movie again from its start.
void showPlayerMenu(QWebEngineView* view, const QString& player, const QPoint& globalPos, std::function<void()> restart);

}  // namespace qm::qt
