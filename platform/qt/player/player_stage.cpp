#include "platform/qt/player/player_stage.h"

#include <QChildEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <string>
#include <utility>

#include "core/log.h"
#include "platform/qt/player/flash_player_view.h"
#include "platform/qt/player/player_failure.h"
#include "platform/qt/player/player_menu.h"
#include "platform/qt/player/player_origin.h"
#include "platform/qt/player/player_page.h"
#include "platform/qt/player/web_environment.h"
#include "platform/qt/web/page_activity.h"
#include "platform/qt/web/system_links.h"

namespace qm::qt {

namespace {

// Players whose connections to the player origin were cut try again after 2, 4, 8, 16 and 32 s.
constexpr int kFirstRetryMs = 2000;
constexpr int kMaxRetries = 5;

// Windows opened by all players together, at most one in this time.
constexpr qint64 kWindowIntervalMs = 1000;

bool windowIntervalPassed() {
    static QElapsedTimer lastWindow;
    if (lastWindow.isValid() && lastWindow.elapsed() < kWindowIntervalMs) return false;
    lastWindow.start();
    return true;
}

bool isMouseButtonEvent(const QEvent* event) {
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
           event->type() == QEvent::MouseButtonDblClick;
}

}  // namespace

PlayerStage* PlayerStage::of(FlashPlayerView* player) {
    if (!playerOrigin()) return nullptr;
    QWidget* host = player->parentWidget() ? player->parentWidget() : player;
    auto* stage = host->findChild<PlayerStage*>(QString(), Qt::FindDirectChildrenOnly);
    if (!stage) stage = new PlayerStage(host);
    return stage->view_ ? stage : nullptr;
}

PlayerStage::PlayerStage(QWidget* host) : QWidget(host) {
    setObjectName(QStringLiteral("playerStage"));
    view_ = createWebView(this);
    if (!view_) return;
    view_->setFocusPolicy(Qt::ClickFocus);
    // Right-click belongs to the players' own menu, not to the browser's (see eventFilter).
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    // The page's input goes to a child widget the view creates with the page: watch for it.
    view_->installEventFilter(this);
    QWebEnginePage* page = view_->page();
    watchForPlayerFailure(page);
    // Whether a player plays for the user is its own control's answer.
    setPlayingTest(this, [this] {
        for (const Member& member : std::as_const(members_))
            if (member.player && playsForUser(member.player)) return true;
        return false;
    });
    // A link a movie opens in a new window (getURL, navigateToURL) goes to the system web browser,
    // as it did from the Flash control outside a browser. Left unadopted, the request opens no
    // window here.
    connect(page, &QWebEnginePage::newWindowRequested, this, &PlayerStage::openOutside);
    connect(page, &QWebEnginePage::titleChanged, this, &PlayerStage::readReports);
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        // A load that another load replaced also ends "not ok": only the page still shown counts.
        if (!ok && view_->page()->requestedUrl() != view_->url()) return;
        stageLoaded_ = ok;
        if (!ok) return failEveryPlayer(retryAfterBreak());
        layOutSoon();
        // The players start once players may (after the home page): see whenPlayersMayStart.
        whenPlayersMayStart(view_, [view = view_] {
            if (view) view->page()->runJavaScript(QString::fromLatin1(kStartPlayerScript));
        });
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                rendererEnded(status != QWebEnginePage::NormalTerminationStatus);
            });
    crashClock_.start();
    if (PlayerOrigin* origin = playerOrigin())
        connect(origin, &PlayerOrigin::connectionBroken, this, [this] { brokeSincePublished_ = true; });
}

bool PlayerStage::retryAfterBreak() {
    if (!brokeSincePublished_) return false;
    if (retryPending_) return true;
    if (retries_ >= kMaxRetries) {
        logMessage(LogLevel::Warning, "player stage: the player origin's connections were cut; no tries left");
        return false;
    }
    const int delayMs = kFirstRetryMs << retries_;
    ++retries_;
    retryPending_ = true;
    logMessage(LogLevel::Warning, "player stage: the player origin's connections were cut; trying again in " +
                                      std::to_string(delayMs / 1000) + " s");
    QTimer::singleShot(delayMs, this, &PlayerStage::retryNow);
    return true;
}

void PlayerStage::retryNow() {
    // Nobody sees a hidden window's players: the try waits until the window shows again.
    if (!window()->isVisible()) {
        QTimer::singleShot(kFirstRetryMs, this, &PlayerStage::retryNow);
        return;
    }
    retryPending_ = false;
    for (Member& member : members_) {
        if (!member.player || !member.player->loadFailed()) continue;
        member.player->reportRetry();
    }
    publishAgain();
}

// The banners play again without a restart: the stage page is published again at once after a
// first crash. After a crash soon after another the players fail (the music panel's player shows
// its notice and plays again when its panel is chosen) and the stage is published again only once
// the rule's window has passed, so a renderer that keeps crashing costs one try per window.
void PlayerStage::rendererEnded(bool abnormal) {
    const CrashAction action =
        crashRule_.onRendererEnd(abnormal ? RendererEnd::Abnormal : RendererEnd::Normal, crashClock_.elapsed());
    if (action == CrashAction::None) return;
    stageLoaded_ = false;
    if (action == CrashAction::ReloadNow) {
        logMessage(LogLevel::Warning, "player stage: its renderer ended; publishing the stage again");
        QTimer::singleShot(0, this, &PlayerStage::publishAgain);
        return;
    }
    logMessage(LogLevel::Warning, "player stage: its renderer ended again; the players fail until it is published again");
    failEveryPlayer();
    if (std::exchange(republishPending_, true)) return;
    QTimer::singleShot(int(RendererCrashRule::kRepeatWindowMs), this, [this] {
        republishPending_ = false;
        if (!stageLoaded_) publishAgain();
    });
}

void PlayerStage::publishAgain() {
    if (PlayerOrigin* origin = playerOrigin()) origin->withdraw(stagePage_);
    stagePage_.clear();
    stageLoaded_ = false;
    for (Member& member : members_) member.report.clear();
    layOutSoon();
}

PlayerStage::~PlayerStage() {
    if (PlayerOrigin* origin = playerOrigin()) origin->withdraw(stagePage_);
}

PlayerStage::Member& PlayerStage::join(FlashPlayerView* player) {
    for (Member& member : members_)
        if (member.player == player) return member;
    members_.append(Member{player, QStringLiteral("p%1").arg(nextId_++), {}, {}});
    player->installEventFilter(this);
    connect(player, &QObject::destroyed, this, [this] {
        members_.removeIf([](const Member& member) { return member.player.isNull(); });
        layOutSoon();
    });
    return members_.last();
}

void PlayerStage::play(FlashPlayerView* player, const QUrl& page) {
    Member& member = join(player);
    member.page = page;
    // A stage page lost with its renderer, or never loaded, is loaded (again) with this layout.
    if (!stageLoaded_ && !page.isEmpty()) {
        if (PlayerOrigin* origin = playerOrigin()) origin->withdraw(stagePage_);
        stagePage_.clear();
    }
    layOutSoon();
}

QRect PlayerStage::placeOf(const FlashPlayerView* player) const {
    return player == parentWidget() ? player->rect() : player->geometry();
}

QWebEngineView* PlayerStage::view() const { return view_; }

QString PlayerStage::frameElement(const FlashPlayerView* player) const {
    for (const Member& member : members_)
        if (member.player == player) return QStringLiteral("document.getElementById('%1')").arg(member.id);
    return QStringLiteral("null");
}

QString PlayerStage::playerElement(const FlashPlayerView* player) const {
    return QStringLiteral("(function (f) { var d = f && f.contentDocument; return d ? d.querySelector('ruffle-player') : null; })(%1)")
        .arg(frameElement(player));
}

void PlayerStage::layOutSoon() {
    if (layOutPending_) return;
    layOutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        layOutPending_ = false;
        layOut();
    });
}

// The stage covers its players' places, lies just under the lowest of them (and so under every
// control laid over them), and shows while any of them does.
void PlayerStage::layOut() {
    if (!view_) return;
    const QWidget* host = parentWidget();
    QRect area;
    bool anyShown = false;
    for (const Member& member : std::as_const(members_)) {
        if (!member.player) continue;
        area |= placeOf(member.player);
        anyShown = anyShown || !member.player->isHidden();
    }
    QList<StageFrame> frames;
    bool anyPage = false;
    for (const Member& member : std::as_const(members_)) {
        if (!member.player) continue;
        const bool shown = !member.player->isHidden() && !member.player->loadFailed();
        frames.append(StageFrame{member.id, placeOf(member.player).translated(-area.topLeft()), member.page, shown});
        anyPage = anyPage || !member.page.isEmpty();
    }
    setGeometry(area);
    view_->setGeometry(rect());
    if (host == members_.value(0).player) {
        setVisible(true);  // the stage inside a player without a parent: the player shows it
    } else {
        setVisible(anyShown);
        for (QObject* child : host->children())
            if (auto* lowest = qobject_cast<FlashPlayerView*>(child)) {
                stackUnder(lowest);
                break;
            }
    }

    if (stageLoaded_) {
        view_->page()->runJavaScript(QStringLiteral("window.%1 && window.%1(%2)")
                                         .arg(QLatin1String(kLayOutFunction), QString::fromUtf8(stageLayout(frames))));
    } else if (stagePage_.isEmpty() && anyPage) {
        PlayerOrigin* origin = playerOrigin();
        if (!origin) return;
        stagePage_ = origin->publishPage(stagePageHtml(colourBeside(area), frames));
        brokeSincePublished_ = false;
        view_->setUrl(stagePage_);
    }
}

// The colour the widget under the stage shows beside it (a group box's fill is not quite the
// palette's window colour), so that the stage's space between the players matches what surrounds it.
QColor PlayerStage::colourBeside(const QRect& area) const {
    QWidget* host = parentWidget();
    const QPoint middle = area.center();
    for (const QPoint& beside : {QPoint(area.left() - 1, middle.y()), QPoint(area.right() + 1, middle.y()),
                                 QPoint(middle.x(), area.top() - 1), QPoint(middle.x(), area.bottom() + 1)}) {
        if (!host->rect().contains(beside) || host->childAt(beside) != nullptr) continue;
        const QImage pixel = host->grab(QRect(beside, QSize(1, 1))).toImage();
        if (!pixel.isNull()) return pixel.pixelColor(0, 0);
    }
    return palette().color(QPalette::Window);
}

void PlayerStage::readReports(const QString& title) {
    if (!title.startsWith(QLatin1String(kStageTitlePrefix))) return;
    const QStringList parts = title.mid(int(qstrlen(kStageTitlePrefix))).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        const QString id = part.left(equals), report = part.mid(equals + 1);
        for (Member& member : members_) {
            if (member.id != id || member.report == report || !member.player) continue;
            member.report = report;
            if (report == QLatin1String(kPlayerStartedTitle)) {
                retries_ = 0;
                member.player->reportStarted();
            }
            if (report == QLatin1String(kPlayerFailedTitle)) member.player->reportFailed(retryAfterBreak());
        }
    }
}

void PlayerStage::failEveryPlayer(bool retrying) {
    for (Member& member : members_) {
        if (member.page.isEmpty() || !member.player) continue;
        member.report = QLatin1String(kPlayerFailedTitle);
        member.player->reportFailed(retrying);
    }
}

PlayerStage::Member* PlayerStage::memberAt(const QPoint& stagePosition) {
    const QPoint inHost = stagePosition + pos();
    for (Member& member : members_)
        if (member.player && !member.player->isHidden() && !member.player->loadFailed() &&
            placeOf(member.player).contains(inHost))
            return &member;
    return nullptr;
}

bool PlayerStage::eventFilter(QObject* watched, QEvent* event) {
    const bool fromPage = view_ && watched->parent() == view_;
    if (watched != view_ && !fromPage) {
        // A player: its place or visibility changed.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            layOutSoon();
            break;
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == view_ && event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) child->installEventFilter(this);
    } else if (watched == view_ && event->type() == QEvent::ChildPolished) {
        // A player is no stop of the Tab order: only a click gives it the focus.
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->setFocusPolicy(Qt::ClickFocus);
    } else if (fromPage && isMouseButtonEvent(event) && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The right button is the menu's, never the movie's: the page sees no right click at all.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        Member* member = memberAt(static_cast<QWidget*>(watched)->mapTo(this, mouse->position().toPoint()));
        if (event->type() == QEvent::MouseButtonPress && member && member->player->options().menu)
            showPlayerMenu(view_, playerElement(member->player), mouse->globalPosition().toPoint(),
                           [player = member->player] {
                               if (player) player->setMovie(player->movie());
                           });
        return true;
    } else if (fromPage && event->type() == QEvent::MouseButtonPress) {
        lastPress_.start();
    } else if (fromPage && event->type() == QEvent::KeyPress) {
        // Tab and Shift+Tab leave a player that a click focused, whatever the movie does with keys.
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab)
            return focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
    }
    return QWidget::eventFilter(watched, event);
}

// Only a window the user asked for opens: the browser must count the request as user initiated
// (it does so only for the frame that was clicked), and the user must have pressed a mouse button
// on the stage just before; that press is then used up. A looping movie that calls getURL on
// every frame opens nothing by itself, and one that clicks through opens at most one window a
// second.
void PlayerStage::openOutside(QWebEngineNewWindowRequest& request) {
    const bool pressed = lastPress_.isValid() && lastPress_.elapsed() <= kPressGrantMs;
    if (!request.isUserInitiated() || !pressed) return;
    const PlayerOrigin* origin = playerOrigin();
    const QUrl outside = origin ? origin->outsideAddress(request.requestedUrl()) : QUrl();
    if (outside.isEmpty() || !windowIntervalPassed()) return;
    lastPress_.invalidate();
    openInSystem(outside);
}

}  // namespace qm::qt
