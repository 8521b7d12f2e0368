#include "platform/qt/window/browser_chrome.h"

#include <functional>

#include <QChildEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QWebEngineView>

#include "platform/qt/browser/browser_view.h"
#include "platform/qt/browser/download_manager.h"
#include "platform/qt/browser/loading_feedback.h"
#include "platform/qt/player/web_environment.h"
#include "platform/qt/window/form_window.h"
#include "platform/qt/window/window_keyboard.h"

namespace qm::qt {

namespace {

// Downloads are the profile's: one manager takes them all, the first window's with a status bar.
QPointer<DownloadManager>& downloadManager() {
    static QPointer<DownloadManager> manager;
    return manager;
}

// The window's keys for the browser the user sees: the main browser, or the browser of a panel
// that covers it. Under a panel without a browser they act on nothing, never on the hidden page.
// They are taken as key presses by the window and by each page's input widget: a page with the
// focus takes every key itself, shortcuts included, so the filter sits on that widget too (the
// view creates it with each page, hence ChildAdded).
class BrowserKeys : public QObject {
public:
    BrowserKeys(QWidget* window, const QList<BrowserView*>& browsers) : QObject(window), window_(window) {
        window->installEventFilter(this);
        for (BrowserView* browser : browsers) {
            browsers_.append(browser);
            connect(browser, &BrowserView::webViewCreated, this, [this, browser] { watchView(browser->webView()); });
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && watchedViews_.contains(watched)) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) child->installEventFilter(this);
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::function<void()> act = actionFor(key, shownBrowser());
        if (!act) return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();  // the key press comes here, not to a shortcut of the page's widget
            return true;
        }
        act();
        return true;
    }

private:
    void watchView(QWebEngineView* view) {
        if (!view || watchedViews_.contains(view)) return;
        watchedViews_.append(view);
        view->installEventFilter(this);
        for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->installEventFilter(this);
    }

    // The first browser, in declared order, that shows a page the user sees; null when none does.
    BrowserView* shownBrowser() const {
        for (const QPointer<BrowserView>& browser : browsers_)
            if (browser && browser->webView() && userSees(browser, window_)) return browser;
        return nullptr;
    }

    static std::function<void()> actionFor(const QKeyEvent* key, BrowserView* b) {
        if (!b) return {};
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool ctrl = modifiers == Qt::ControlModifier;
        const bool ctrlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
        switch (key->key()) {
            case Qt::Key_F5:
                if (modifiers == Qt::NoModifier) return [b] { b->reload(); };
                break;
            case Qt::Key_Escape:
                // Only while a page loads: otherwise Esc is the page's own.
                if (modifiers == Qt::NoModifier && b->isLoading()) return [b] { b->stop(); };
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

    QWidget* window_;
    QList<QPointer<BrowserView>> browsers_;
    QList<QPointer<QObject>> watchedViews_;
};

}  // namespace

void attachBrowserChrome(FormWindow& window) {
    BrowserView* main = nullptr;
    QList<BrowserView*> browsers;
    QStatusBar* statusBar = nullptr;
    for (const auto& control : window.controls()) {
        if (auto* bar = qobject_cast<QStatusBar*>(control->widget.data()); bar && !statusBar) statusBar = bar;
        auto* browser = qobject_cast<BrowserView*>(control->widget.data());
        if (browser == nullptr) continue;
        if (main == nullptr) main = browser;
        browser->setMainBrowser(main);
        browsers.append(browser);
    }
    if (main == nullptr) return;
    new BrowserKeys(&window, browsers);
    attachLoadingFeedback(main, statusBar);
    if (statusBar && webProfile() && !downloadManager())
        downloadManager() = new DownloadManager(webProfile(), statusBar->findChild<QLabel*>(), &window);
    // A page the main browser goes to clears the last download's notice.
    const auto followPages = [main] {
        if (QWebEngineView* view = main->webView())
            QObject::connect(view, &QWebEngineView::urlChanged, main, [] {
                if (downloadManager()) downloadManager()->pageChanged();
            });
    };
    followPages();
    QObject::connect(main, &BrowserView::webViewCreated, main, followPages);
}

}  // namespace qm::qt
