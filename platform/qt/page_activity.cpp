#include "platform/qt/page_activity.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qm::qt {

namespace {

using Lifecycle = QWebEnginePage::LifecycleState;

class PageActivity : public QObject {
public:
    explicit PageActivity(QWebEngineView* view) : QObject(view), view_(view) {
        view->installEventFilter(this);
        watchWindow();
        // Whether the engine recommends freezing changes with the page's sound, too: a music page
        // that falls silent in a hidden window is frozen then.
        connect(view->page(), &QWebEnginePage::recommendedStateChanged, this, &PageActivity::update);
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
            if (!pending_) {
                pending_ = true;
                QTimer::singleShot(0, this, [this] {
                    pending_ = false;
                    update();
                });
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void watchWindow() {
        QWidget* window = view_->window();
        if (window == window_) return;
        if (window_) window_->removeEventFilter(this);
        window_ = window;
        if (window_ != view_) window_->installEventFilter(this);
    }

    void update() {
        QWebEnginePage* page = view_->page();
        if (!page) return;
        const QWidget* window = view_->window();
        const bool windowSeen = window->isVisible() && !(window->windowState() & Qt::WindowMinimized);
        // The pages of a window being built load as usual.
        if (windowSeen) windowShownOnce_ = true;
        if (!windowShownOnce_) return;
        if (windowSeen && view_->isVisible() && !view_->size().isEmpty()) {
            // A frozen page must be active before it may be visible.
            if (page->lifecycleState() != Lifecycle::Active) page->setLifecycleState(Lifecycle::Active);
            if (!page->isVisible()) page->setVisible(true);
            return;
        }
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
};

}  // namespace

void watchPageActivity(QWebEngineView* view) { new PageActivity(view); }

}  // namespace qm::qt
