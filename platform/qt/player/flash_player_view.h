#pragma once
// platform/qt/player/: the Flash player and the shared web environment that starts its origin.
//
// The Flash player control: Ruffle in a page served by the player origin, shown in a frame of the
// stage page of the widget it lies in (player_stage.h). The stage is made on the first movie, so
// players that never play cost no renderer. The control itself draws nothing but its failure
// notice, and lets the mouse through to the stage under it.
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

namespace qm::qt {

class PlayerStage;

// The Flash control's settings, with its own names and values.
struct FlashOptions {
    QString wmode = "Window", quality = "High", scale = "ShowAll";
    bool play = true, loop = true;
    QString allowNetworking = "all", allowFullScreen = "false";
    bool menu = true;  // the client's player menu on a right click (player_menu.h); false: none
};

class FlashPlayerView : public QWidget {
    Q_OBJECT
public:
    explicit FlashPlayerView(const FlashOptions& options, QWidget* parent = nullptr);
    ~FlashPlayerView() override;

    // A local file path or an http(s) address on the content site; writing plays it (again);
    // empty: no movie. An address on any other site is refused: the player stays empty.
    void setMovie(const QString& movie);
    QString movie() const { return movie_; }  // as last written
    // The movie last written could not be loaded: a one-line notice stands in the player's place
    // until the next movie is written (for a movie from the site; one from a file shows nothing).
    bool loadFailed() const { return loadFailed_; }
    const FlashOptions& options() const { return options_; }

signals:
    void movieStarted();
    void movieFailed();

private:
    friend class PlayerStage;
    // What the player's frame reported.
    void reportStarted() { emit movieStarted(); }
    void reportFailed(bool retrying = false) { showFailure(retrying); }
    // The stage plays the movie again (its connections were cut): the failure goes.
    void reportRetry() { clearFailure(); }

    void withdrawPublished();
    void showFailure(bool retrying = false);
    void clearFailure();

    FlashOptions options_;
    QString movie_;
    QPointer<PlayerStage> stage_;
    QUrl page_;       // the player page on the player origin
    QUrl localFile_;  // the local movie file published for it
    QPointer<QWidget> failureNotice_;
    bool loadFailed_ = false;
    bool movieFromFile_ = false;  // the movie last written is a local file, not a site address
};

}  // namespace qm::qt
