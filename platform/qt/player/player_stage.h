#pragma once
// One web page plays every Flash player that lies in the same widget (the banner strip's two
// banners): each player's page is a frame of that stage page, at its player's place, and the rest
// of the stage is drawn in the window's own colour. One page is made, composed and handed to Qt
// where a page per player would cost that for each, and its frames share one renderer and one
// compiled player. The stage lies just under its players, which let the mouse through to it: the
// players keep their places, names and failure notices, the stage takes the clicks, keys and
// right-clicks and tells each player what its frame reports. A player without a parent widget has
// a stage of its own inside itself.
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "platform/qt/web/renderer_crash_rule.h"

class QWebEngineNewWindowRequest;
class QWebEngineView;

namespace qm::qt {

class FlashPlayerView;

class PlayerStage : public QWidget {
    Q_OBJECT
public:
    // The stage player plays on, made with its web view on first use; null outside the web
    // environment.
    static PlayerStage* of(FlashPlayerView* player);
    ~PlayerStage() override;

    // Shows page (a player page; empty: none) in player's frame, once the handler that asked has
    // returned: the players written together load with the stage page.
    void play(FlashPlayerView* player, const QUrl& page);
    // Lays the frames out again (a player was shown, hidden, moved, or its movie failed).
    void layOutSoon();

    QWebEngineView* view() const;
    // Script expressions, in the stage page, for player's frame and for the player element in it
    // (null while there is none).
    QString frameElement(const FlashPlayerView* player) const;
    QString playerElement(const FlashPlayerView* player) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Member {
        QPointer<FlashPlayerView> player;
        QString id;
        QUrl page;
        QString report;  // what its frame reported last
    };

    explicit PlayerStage(QWidget* host);
    Member& join(FlashPlayerView* player);
    Member* memberAt(const QPoint& stagePosition);
    QRect placeOf(const FlashPlayerView* player) const;
    QColor colourBeside(const QRect& area) const;
    void layOut();
    void readReports(const QString& title);
    void failEveryPlayer(bool retrying = false);
    // After the player origin's connections were cut: plays the failed players again later, with
    // back-off and a bounded number of tries, while the window shows. True when a try is coming.
    bool retryAfterBreak();
    void retryNow();
    void rendererEnded(bool abnormal);
    // Publishes the stage page again with every player's page, as when it first played.
    void publishAgain();
    void openOutside(QWebEngineNewWindowRequest& request);

    QPointer<QWebEngineView> view_;
    QList<Member> members_;
    QUrl stagePage_;             // the stage page on the player origin; empty until something plays
    bool stageLoaded_ = false;
    bool layOutPending_ = false;
    int nextId_ = 0;
    QElapsedTimer lastPress_;    // the user's last mouse press on the stage; invalid: none yet
    RendererCrashRule crashRule_;
    QElapsedTimer crashClock_;
    bool republishPending_ = false;  // a crash soon after another: published again a while later
    bool brokeSincePublished_ = false;  // a connection of the player origin was cut meanwhile
    bool retryPending_ = false;
    int retries_ = 0;                   // tries since the players last started
};

}  // namespace qm::qt
