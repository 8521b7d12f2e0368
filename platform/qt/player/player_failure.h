#pragma once
// What a Flash player shows when its movie cannot be loaded (the site is down, the file is not a
// movie, the player itself fails to start): one line of Chinese in the player's place. Ruffle's
// own error screen names the engine and offers details with a stack trace and the player origin's
// secret address; a script in the player page removes it before it is ever drawn and reports the
// failure in the page title, which the view watches together with the page's own load and its
// renderer.
#include <QLabel>

#include "platform/qt/player/player_page.h"

class QWebEnginePage;

namespace qm::qt {

// The notice in the player's place: the full sentence where it fits on one line, a shorter one in
// a small player (a 120 px banner).
class PlayerFailureNotice : public QLabel {
    Q_OBJECT
public:
    explicit PlayerFailureNotice(QWidget* parent = nullptr);
    static QString fullText();
    static QString shortText();
    // While the stage tries again after the player's connections were cut.
    static QString retryingFullText();
    static QString retryingShortText();
    void setRetrying(bool retrying);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void chooseText();
    bool retrying_ = false;
};

// Installs the failure watch into page, for every player page it shows from now on, in a frame of
// its own or not: a movie that fails sets its page's title to kPlayerFailedTitle.
void watchForPlayerFailure(QWebEnginePage* page);

// The script the watch installs (run once a player page's document is ready).
QByteArray playerFailureScript();

}  // namespace qm::qt
