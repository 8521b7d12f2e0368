/*
 * Shows a busy cursor and a progress bar while a BrowserView's page loads, through one helper
 * object parented to the browser. The view's load signals set the loading state and the bar. Its
 * Enter, Leave and Hide events, seen through an event filter, combine with that state to decide
 * whether the cursor shows.
 */
#include "platform/qt/browser/loading_feedback.h"

#include <QApplication>
#include <QChildEvent>
#include <QCursor>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QWebEngineView>

#include "platform/qt/browser/browser_view.h"

namespace qm::qt {

namespace {

// The page sets its own cursors (a hand over a link) on the window it is drawn in, not on a
// widget; while a page loads, the application's override cursor is what stays over it. It is set
// only while the pointer is over the page, so the rest of the window keeps its cursors.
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
        // The signal covers views created later, the direct call one that exists already. follow()
        // skips a view it already has, since connecting twice would run its handlers twice.
        connect(browser, &BrowserView::webViewCreated, this, &LoadingFeedback::follow);
        follow();
    }
    // An override cursor belongs to the application and would outlast this object.
    ~LoadingFeedback() override { showBusy(false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_) {
            switch (event->type()) {
                case QEvent::Enter:
                    // Entering in mid-load brings the cursor up; with no load running this passes
                    // false.
                    showBusy(loading_);
                    break;
                case QEvent::Leave:
                case QEvent::Hide:
                    showBusy(false);
                    break;
                default:
                    break;
            }
        }
        return false;
    }

private:
    void follow() {
        QWebEngineView* view = browser_ ? browser_->webView() : nullptr;
        if (!view || view == view_) return;
        view_ = view;
        view->installEventFilter(this);
        connect(view, &QWebEngineView::loadStarted, this, [this] { setLoading(true); });
        connect(view, &QWebEngineView::loadProgress, this, [this](int percent) {
            if (progress_) progress_->setValue(percent);
        });
        connect(view, &QWebEngineView::loadFinished, this, [this] { setLoading(false); });
    }

    void setLoading(bool loading) {
        loading_ = loading;
        if (progress_) {
            progress_->setValue(0);
            progress_->setVisible(loading);
        }
        // Enter comes only when the pointer crosses into the view, so a load that starts under a
        // resting pointer is caught here by position.
        showBusy(loading && view_ && view_->isVisible() && view_->rect().contains(view_->mapFromGlobal(QCursor::pos())));
    }

    void showBusy(bool busy) {
        // Override cursors stack, one restore for each set. Two loadStarted signals in a row would
        // otherwise push twice, and a single restore would leave the busy cursor on.
        if (busy == busyShown_) return;
        busyShown_ = busy;
        if (busy) {
            QApplication::setOverrideCursor(Qt::BusyCursor);
        } else {
            QApplication::restoreOverrideCursor();
        }
    }

    QPointer<BrowserView> browser_;
    QPointer<QWebEngineView> view_;
    QPointer<QProgressBar> progress_;
    bool loading_ = false;
    bool busyShown_ = false;
};

}  // namespace

void attachLoadingFeedback(BrowserView* browser, QStatusBar* statusBar) {
    if (browser) new LoadingFeedback(browser, statusBar);
}

}  // namespace qm::qt
