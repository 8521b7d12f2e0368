#pragma once
// The Flash player control: Ruffle in a web view, its page served by the player origin. The web
// view inside is created on the first movie, so a player that never plays costs no renderer.
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QWebEngineNewWindowRequest;
class QWebEngineView;

namespace qm::qt {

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

signals:
    void movieStarted();
    void movieFailed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWebEngineView* ensureView();
    void openOutside(QWebEngineNewWindowRequest& request);
    void withdrawPublished();
    void showFailure();
    void clearFailure();

    FlashOptions options_;
    QString movie_;
    QPointer<QWebEngineView> view_;
    QUrl page_;       // the player page on the player origin
    QUrl localFile_;  // the local movie file published for it
    QElapsedTimer lastPress_;  // the user's last mouse press on the player; invalid: none yet
    QPointer<QWidget> failureNotice_;
    bool loadFailed_ = false;
    bool movieFromFile_ = false;  // the movie last written is a local file, not a site address
};

}  // namespace qm::qt
