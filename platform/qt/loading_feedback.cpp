/*
 * Shows page loading as a progress bar in the status bar and a busy cursor over the page. One
 * object, a child of the browser view, waits for the web view to exist and then follows its load
 * signals. The loading flag they set also steers the event filter, which puts the busy cursor back
 * when the page changes it mid-load. The shape the page last asked for is kept and restored at the
 * end.
 */
#include "platform/qt/loading_feedback.h"

#include <QChildEvent>
#include <QCursor>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QWebEngineView>

#include "platform/qt/browser_view.h"

namespace qm::qt {

namespace {

class LoadingFeedback : public QObject {
public:
    LoadingFeedback(BrowserView* browser, QStatusBar* statusBar) : QObject(browser), browser_(browser) {
        if (statusBar) {
            progress_ = new QProgressBar(statusBar);
            progress_->setObjectName(QStringLiteral("loadProgress"));
            progress_->setAccessibleName(QStringLiteral("网页加载进度"));
            progress_->setRange(0, 100);
            progress_->setMaximumWidth(120);
            progress_->setMaximumHeight(14);
            progress_->setTextVisible(false);
            statusBar->addPermanentWidget(progress_);
            progress_->hide();
        }
        connect(browser, &BrowserView::webViewCreated, this, &LoadingFeedback::follow);
        // The web view may exist already, in which case its creation signal has passed; follow()
        // ignores a missing view or one it already has.
        follow();
    }

protected:
    // The page's input widget takes the cursor the page asks for (a hand over a link, a text bar
    // over text); while a page loads, the busy cursor stays over it whatever the old page asks.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && watched == view_) {
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
                // A child added after follow() ran would otherwise go without the filter.
                child->installEventFilter(this);
                if (loading_) showBusy(child);
            }
        } else if (event->type() == QEvent::CursorChange && loading_ && watched != view_) {
            showBusy(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    void follow() {
        QWebEngineView* view = browser_ ? browser_->webView() : nullptr;
        if (!view || view == view_) return;
        view_ = view;
        view->installEventFilter(this);
        for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->installEventFilter(this);
        connect(view, &QWebEngineView::loadStarted, this, [this] { setLoading(true); });
        connect(view, &QWebEngineView::loadProgress, this, [this](int percent) {
            if (progress_) progress_->setValue(percent);
        });
        connect(view, &QWebEngineView::loadFinished, this, [this] { setLoading(false); });
    }

    void setLoading(bool loading) {
        // The flag changes before the cursors do: restoring one sends a CursorChange, and with
        // loading_ still true the filter would make it busy again.
        loading_ = loading;
        if (progress_) {
            progress_->setValue(0);
            progress_->setVisible(loading);
        }
        if (!view_) return;
        for (QWidget* input : view_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (loading) {
                showBusy(input);
            } else if (input->cursor().shape() == Qt::BusyCursor) {
                input->setCursor(pageCursor_);
            }
        }
    }

    void showBusy(QWidget* input) {
        const Qt::CursorShape shape = input->cursor().shape();
        // Setting the busy cursor leads back here through the filter; this return ends that loop
        // and keeps BusyCursor from being saved as the page's own shape.
        if (shape == Qt::BusyCursor) return;
        pageCursor_ = shape;  // what the page asked for last: back once the load ends
        input->setCursor(Qt::BusyCursor);
    }

    QPointer<BrowserView> browser_;
    QPointer<QWebEngineView> view_;
    // Owned by the status bar, so it can go before this object does; null as well when no status
    // bar was given.
    QPointer<QProgressBar> progress_;
    Qt::CursorShape pageCursor_ = Qt::ArrowCursor;
    bool loading_ = false;
};

}  // namespace

void attachLoadingFeedback(BrowserView* browser, QStatusBar* statusBar) {
    if (browser) new LoadingFeedback(browser, statusBar);
}

}  // namespace qm::qt
