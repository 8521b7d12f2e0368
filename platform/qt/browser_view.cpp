/*
 * Wraps a web view that is created on demand and keeps the load result and last address beside it.
 * setAddress() gets the view from ensureView() and navigates; the view's signals then update that
 * state.
 */
#include "platform/qt/browser_view.h"

#include <QVBoxLayout>
#include <QWebEngineView>

#include "core/log.h"
#include "platform/qt/web_environment.h"

namespace qm::qt {

BrowserView::BrowserView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

BrowserView::~BrowserView() = default;

QWebEngineView* BrowserView::ensureView() {
    if (view_) return view_;
    view_ = createWebView(this);
    if (!view_) return nullptr;
    layout()->addWidget(view_);
    connect(view_, &QWebEngineView::loadStarted, this, [this] { loadFailed_ = false; });
    // Connected before the signal is passed on, so a listener to loadFinished already reads the
    // new loadFailed().
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) { loadFailed_ = !ok; });
    connect(view_, &QWebEngineView::loadFinished, this, &BrowserView::loadFinished);
    connect(view_, &QWebEngineView::urlChanged, this,
            [this](const QUrl& url) { lastAddress_ = url.toString(QUrl::FullyEncoded); });
    return view_;
}

void BrowserView::setAddress(const QString& address) {
    QWebEngineView* view = ensureView();
    if (!view) {
        logMessage(LogLevel::Warning,
                   "browser: the web environment is not running; " + address.toStdString() + " not loaded");
        return;
    }
    const QString trimmed = address.trimmed();
    // Blank input loads an empty page. fromUserInput completes what a user might type, so a bare
    // host name gets the http scheme.
    view->setUrl(trimmed.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl::fromUserInput(trimmed));
}

QString BrowserView::address() const { return view_ ? view_->url().toString(QUrl::FullyEncoded) : lastAddress_; }

}  // namespace qm::qt
