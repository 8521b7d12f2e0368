#include "platform/qt/web/page_activity.h"

#include <QEvent>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qm::qt {

namespace {

using Lifecycle = QWebEnginePage::LifecycleState;

QHash<const QWidget*, std::function<bool()>>& playingTests() {
    static QHash<const QWidget*, std::function<bool()>> tests;
    return tests;
}

class PageActivity;
QList<QPointer<PageActivity>>& allActivities() {
    static QList<QPointer<PageActivity>> activities;
    return activities;
}

class PageActivity : public QObject {
public:
    explicit PageActivity(QWebEngineView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
        watchWindow();
        // Whether the engine recommends freezing changes with the page's sound, too: a page that
        // falls silent in a hidden window is frozen then, unless it plays for the user.
        connect(view->page(), &QWebEnginePage::recommendedStateChanged, this, &PageActivity::update);
        // What plays follows the panels' addresses and loads: any page's change is looked at again
        // on every watched page (a player plays when its panel's browser shows the playing page).
        connect(view->page(), &QWebEnginePage::urlChanged, this, &PageActivity::lookAgainAtAll);
        connect(view->page(), &QWebEnginePage::loadStarted, this, [this] { soundKept_ = false; });
        connect(view->page(), &QWebEnginePage::loadFinished, this, &PageActivity::lookAgainAtAll);
        allActivities().removeAll(QPointer<PageActivity>());
        allActivities().append(this);
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ParentChange:
            if (watched == view_) watchWindow();
            [[fallthrough]];
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            // Several of these come together (a window shown shows each of its controls): one look
            // once they are all in.
            lookAgainSoon();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static void lookAgainAtAll() {
        for (const QPointer<PageActivity>& activity : std::as_const(allActivities()))
            if (activity) activity->lookAgainSoon();
    }

    void lookAgainSoon() {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, this, [this] {
            pending_ = false;
            update();
        });
    }

    void watchWindow() {
        QWidget* window = view_->window();
        if (window == window_) return;
        if (window_) window_->removeEventFilter(this);
        window_ = window;
        if (window_ != view_) window_->installEventFilter(this);
    }

    // A player page keeps its sound running while asked to; any other page has no such function.
    void keepSound(QWebEnginePage* page, bool keep) {
        if (keep == soundKept_) return;
        soundKept_ = keep;
        page->runJavaScript(QStringLiteral("window.%1 && window.%1(%2)")
                                .arg(QLatin1String(kKeepSoundFunction), keep ? QStringLiteral("true") : QStringLiteral("false")));
    }

    void update() {
        QWebEnginePage* page = view_->page();
        if (!page) return;
        const QWidget* window = view_->window();
        const bool windowSeen = window->isVisible() && !(window->windowState() & Qt::WindowMinimized);
        // The pages of a window being built load as usual.
        if (windowSeen) windowShownOnce_ = true;
        if (!windowShownOnce_) return;
        const bool seen = windowSeen && view_->isVisible() && !view_->size().isEmpty();
        // What the user listens to runs as if it were seen, wherever its panel or window is, and
        // whatever it sounds like at this moment (a gap between two songs, a stream that buffers):
        // a player's movie runs on its display frames, which an unseen page does not get. A page in
        // sight runs anyway: the panels are asked only about what cannot be seen.
        const bool plays = !seen && playsForUser(view_->parentWidget());
        if (seen || plays) {
            // A frozen page must be active before it may be visible.
            if (page->lifecycleState() != Lifecycle::Active) page->setLifecycleState(Lifecycle::Active);
            if (!page->isVisible()) page->setVisible(true);
            keepSound(page, plays && !windowSeen);
            return;
        }
        keepSound(page, false);
        if (page->isVisible()) page->setVisible(false);
        if (windowSeen) {
            // A hidden panel in a shown window goes on loading what it is given (its next movie, its
            // idle page) as a hidden browser tab does: invisible, but never frozen.
            if (page->lifecycleState() != Lifecycle::Active) page->setLifecycleState(Lifecycle::Active);
            return;
        }
        // Never further than frozen: a discarded page would load again when it is shown.
        if (page->lifecycleState() == Lifecycle::Active && page->recommendedState() != Lifecycle::Active)
            page->setLifecycleState(Lifecycle::Frozen);
    }

    QWebEngineView* view_;
    QPointer<QWidget> window_;
    bool pending_ = false;
    bool windowShownOnce_ = false;
    bool soundKept_ = false;
};

}  // namespace

void watchPageActivity(QWebEngineView* view) { new PageActivity(view); }

bool playsForUser(const QWidget* control) {
    const auto found = playingTests().constFind(control);
    return found != playingTests().cend() && found.value() && found.value()();
}

void setPlayingTest(QWidget* control, std::function<bool()> plays) {
    if (!playingTests().contains(control))
        QObject::connect(control, &QObject::destroyed, [control] { playingTests().remove(control); });
    playingTests().insert(control, std::move(plays));
}

}  // namespace qm::qt
