#include "platform/qt/browser_chrome.h"

#include <functional>

#include <QChildEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QWebEngineView>

#include "platform/qt/browser_view.h"
#include "platform/qt/download_manager.h"
#include "platform/qt/form_window.h"
#include "platform/qt/web_environment.h"

namespace qm::qt {

namespace {

// Downloads are the profile's: one manager takes them all, the first window's with a status bar.
QPointer<DownloadManager>& downloadManager() {
    static QPointer<DownloadManager> manager;
    return manager;
}

// The window's keys for its main browser. They are taken as key presses by the window and by the
// page's input widget: a page with the focus takes every key itself, shortcuts included, so the
// filter sits on that widget too (the view creates it with each page, hence ChildAdded).
class BrowserKeys : public QObject {
public:
    BrowserKeys(QWidget* window, BrowserView* browser) : QObject(window), browser_(browser) {
        window->installEventFilter(this);
        connect(browser, &BrowserView::webViewCreated, this, [this] { watchView(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && watched == browser_->webView()) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) child->installEventFilter(this);
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::function<void()> act = actionFor(key);
        if (!act) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // the key press comes here, not to a shortcut of the page's widget
            return true;
        }
        act();
        return true;
    }

private:
    void watchView() {
        QWebEngineView* view = browser_->webView();
        if (!view || view == watchedView_) return;
        watchedView_ = view;
        view->installEventFilter(this);
        for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->installEventFilter(this);
    }

    std::function<void()> actionFor(const QKeyEvent* key) const {
        BrowserView* b = browser_;
        if (!b) return {};
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool ctrl = modifiers == Qt::ControlModifier;
        const bool ctrlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
        switch (key->key()) {
            case Qt::Key_F5:
                if (modifiers == Qt::NoModifier) return [b] { b->reload(); };
                break;
            case Qt::Key_R:
                if (ctrl) return [b] { b->reload(); };
                break;
            case Qt::Key_Left:
                if (modifiers == Qt::AltModifier) return [b] { b->back(); };
                break;
            case Qt::Key_Right:
                if (modifiers == Qt::AltModifier) return [b] { b->forward(); };
                break;
            case Qt::Key_F:
                if (ctrl) return [b] { b->showFindBar(); };
                break;
            case Qt::Key_P:
                if (ctrl) return [b] { b->print(); };
                break;
            case Qt::Key_Plus:
            case Qt::Key_Equal:  // Ctrl+= is Ctrl+plus without Shift on most keyboards
                if (ctrl || ctrlShift) return [b] { b->zoom(+1); };
                break;
            case Qt::Key_Minus:
                if (ctrl) return [b] { b->zoom(-1); };
                break;
            case Qt::Key_0:
                if (ctrl) return [b] { b->zoom(0); };
                break;
            default:
                break;
        }
        return {};
    }

    QPointer<BrowserView> browser_;
    QPointer<QWebEngineView> watchedView_;
};

}  // namespace

void attachBrowserChrome(FormWindow& window) {
    BrowserView* main = nullptr;
    QStatusBar* statusBar = nullptr;
    for (const auto& control : window.controls()) {
        if (auto* bar = qobject_cast<QStatusBar*>(control->widget.data()); bar && !statusBar) statusBar = bar;
        auto* browser = qobject_cast<BrowserView*>(control->widget.data());
        if (browser == nullptr) continue;
        if (main == nullptr) main = browser;
        browser->setMainBrowser(main);
    }
    if (main == nullptr) return;
    new BrowserKeys(&window, main);
    if (statusBar && webProfile() && !downloadManager())
        downloadManager() = new DownloadManager(webProfile(), statusBar->findChild<QLabel*>(), &window);
}

}  // namespace qm::qt
