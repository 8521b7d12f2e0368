#include "platform/qt/flash_player_view.h"

#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "core/log.h"
#include "platform/qt/player_failure.h"
#include "platform/qt/player_origin.h"
#include "platform/qt/player_menu.h"
#include "platform/qt/player_page.h"
#include "platform/qt/system_links.h"
#include "platform/qt/web_environment.h"

namespace qm::qt {

namespace {

// A press opens at most one window, if the movie asks within this time; Chromium's own user
// activation lasts as long.
constexpr qint64 kPressGrantMs = 5000;
// Windows opened by all players together, at most one in this time.
constexpr qint64 kWindowIntervalMs = 1000;

bool windowIntervalPassed() {
    static QElapsedTimer lastWindow;
    if (lastWindow.isValid() && lastWindow.elapsed() < kWindowIntervalMs) return false;
    lastWindow.start();
    return true;
}

}  // namespace

FlashPlayerView::FlashPlayerView(const FlashOptions& options, QWidget* parent) : QWidget(parent), options_(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

FlashPlayerView::~FlashPlayerView() { withdrawPublished(); }

QWebEngineView* FlashPlayerView::ensureView() {
    if (view_) return view_;
    view_ = createWebView(this);
    if (!view_) return nullptr;
    view_->setFocusPolicy(Qt::ClickFocus);
    // Right-click belongs to the player's own menu, not to the browser's (see eventFilter).
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    if (ruffleOptions(options_).value(QStringLiteral("wmode")).toString() == QLatin1String("transparent"))
        view_->page()->setBackgroundColor(Qt::transparent);
    layout()->addWidget(view_);
    // The page's input goes to a child widget the view creates with the page: watch for it.
    view_->installEventFilter(this);
    // A link the movie opens in a new window (getURL, navigateToURL) goes to the system web
    // browser, as it did from the Flash control outside a browser. Left unadopted, the request
    // opens no window here.
    connect(view_->page(), &QWebEnginePage::newWindowRequested, this, &FlashPlayerView::openOutside);
    connect(view_->page(), &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        if (title == QLatin1String(kPlayerStartedTitle)) emit movieStarted();
    });
    // The page's player starts once players may (after the home page): see whenPlayersMayStart.
    connect(view_, &QWebEngineView::loadFinished, this, [view = view_](bool ok) {
        if (!ok) return;
        whenPlayersMayStart(view, [view] {
            if (view) view->page()->runJavaScript(QString::fromLatin1(kStartPlayerScript));
        });
    });
    watchForPlayerFailure(view_, [this] {
        if (!page_.isEmpty()) showFailure();
    });
    return view_;
}

bool FlashPlayerView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) child->installEventFilter(this);
    } else if (watched == view_ && event->type() == QEvent::ChildPolished) {
        // The player is no stop of the Tab order: only a click gives it the focus.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->setFocusPolicy(Qt::ClickFocus);
    } else if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
                event->type() == QEvent::MouseButtonDblClick) &&
               watched->parent() == view_ && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The right button is the menu's, never the movie's: the page sees no right click at all.
        if (event->type() == QEvent::MouseButtonPress && options_.menu)
            showPlayerMenu(view_, static_cast<QMouseEvent*>(event)->globalPosition().toPoint(),
                           [self = QPointer<FlashPlayerView>(this)] {
                               if (self) self->setMovie(self->movie_);
                           });
        return true;
    } else if (event->type() == QEvent::MouseButtonPress && watched->parent() == view_) {
        lastPress_.start();
    } else if (event->type() == QEvent::KeyPress && watched->parent() == view_) {
        // Tab and Shift+Tab leave a player that a click focused, whatever the movie does with keys.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab)
            return focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
    }
    return QWidget::eventFilter(watched, event);
}

// Only a window the user asked for opens: the browser must count the request as user initiated,
// and the user must have pressed a mouse button on this player just before; that press is then
// used up. A looping movie that calls getURL on every frame opens nothing by itself, and one
// that clicks through opens at most one window a second.
void FlashPlayerView::openOutside(QWebEngineNewWindowRequest& request) {
    const bool pressed = lastPress_.isValid() && lastPress_.elapsed() <= kPressGrantMs;
    if (!request.isUserInitiated() || !pressed) return;
    const PlayerOrigin* origin = playerOrigin();
    const QUrl outside = origin ? origin->outsideAddress(request.requestedUrl()) : QUrl();
    if (outside.isEmpty() || !windowIntervalPassed()) return;
    lastPress_.invalidate();
    openInSystem(outside);
}

void FlashPlayerView::withdrawPublished() {
    if (PlayerOrigin* origin = playerOrigin()) {
        origin->withdraw(page_);
        origin->withdraw(localFile_);
    }
    page_.clear();
    localFile_.clear();
}

// The error display: the notice replaces the web view in the layout until the next movie. A movie
// played from a file (a banner, fetched at start) that cannot play shows nothing at all, as a banner
// that could not be fetched leaves an empty file: the player's place stays empty.
void FlashPlayerView::showFailure() {
    if (!loadFailed_) logMessage(LogLevel::Warning, "Flash player: " + movie_.toStdString() + " could not be loaded");
    loadFailed_ = true;
    if (view_) view_->hide();
    if (movieFromFile_) {
        emit movieFailed();
        return;
    }
    if (!failureNotice_) {
        failureNotice_ = new PlayerFailureNotice(this);
        layout()->addWidget(failureNotice_);
    }
    failureNotice_->show();
    emit movieFailed();
}

void FlashPlayerView::clearFailure() {
    loadFailed_ = false;
    if (failureNotice_) failureNotice_->hide();
    if (view_) view_->show();
}

void FlashPlayerView::setMovie(const QString& movie) {
    movie_ = movie;
    clearFailure();
    PlayerOrigin* origin = playerOrigin();
    if (!origin) {
        if (!movie.trimmed().isEmpty())
            logMessage(LogLevel::Warning,
                       "Flash player: the web environment is not running; " + movie.toStdString() + " not played");
        return;
    }
    withdrawPublished();

    PlayerPageContent content{options_, {}, {}, origin->contentOrigin(), origin->siteRoot(), origin->base()};
    const QString trimmed = movie.trimmed();
    const QUrl address(trimmed);
    movieFromFile_ = false;
    if (trimmed.isEmpty()) {
        // No movie: an empty page stops whatever played.
    } else if (address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https")) {
        content.movie = origin->siteAddress(address);
        if (content.movie.isEmpty())
            logMessage(LogLevel::Warning,
                       "Flash player: " + trimmed.toStdString() + " is not on the content site; not played");
    } else {
        const QString path = address.isLocalFile() ? address.toLocalFile() : trimmed;
        movieFromFile_ = true;
        // An empty file (a banner that could not be fetched) plays nothing and costs no player.
        if (QFileInfo(path).size() > 0) {
            localFile_ = origin->publishFile(path);
            content.movie = localFile_;
        } else {
            showFailure();
        }
    }
    if (content.movie.isEmpty() && !view_) return;  // nothing plays, nothing to stop
    QWebEngineView* view = ensureView();
    if (!view) return;
    // A movie's relative addresses resolve against its own folder.
    content.base = content.movie.adjusted(QUrl::RemoveFilename | QUrl::RemoveQuery | QUrl::RemoveFragment);
    page_ = origin->publishPage(playerPageHtml(content));
    // The page loads once the handler that set the movie has returned: at start-up the home page,
    // whose address is set after the banners', then starts loading first and is not queued behind
    // Ruffle's start in the renderer they share. A movie set again meanwhile loads only its own page.
    QTimer::singleShot(0, view, [this, view, page = page_] {
        if (page_ == page) view->setUrl(page);
    });
}

}  // namespace qm::qt
