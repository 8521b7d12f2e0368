/*
 * Wraps a web view that is made lazily: setAddress goes through ensureView, which creates the view
 * and wires its signals, while the other commands act on the view if there is one and otherwise do
 * nothing. Load signals keep loadFailed_ and the last address current and put back the zoom
 * remembered for the site. When a renderer ends, the crash rule chooses between one automatic
 * reload and waiting for the user, with the crash page on top until a load begun after the crash
 * finishes. The view is held through a QPointer, since it can disappear before this widget does.
 */
#include "platform/qt/browser/browser_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>

#include "core/log.h"
#include "platform/qt/browser/browser_context_menu.h"
#include "platform/qt/browser/browser_print.h"
#include "platform/qt/browser/crash_page.h"
#include "platform/qt/browser/find_bar.h"
#include "platform/qt/browser/zoom_memory.h"
#include "platform/qt/player/player_origin.h"
#include "platform/qt/player/web_environment.h"
#include "platform/qt/web/system_links.h"

namespace qm::qt {

namespace {

// The zoom steps of common browsers, from a quarter to five times.
constexpr std::array<double, 15> kZoomSteps{0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0,
                                            1.1, 1.25, 1.5, 1.75, 2.0, 3.0, 5.0};

// The clock of the crash rule: milliseconds since the first crash anywhere in the program.
std::int64_t crashClockMs() {
    // One clock serves all browsers, so their times are comparable. It starts on the first call,
    // which returns about 0, and is monotonic, so changing the system time does not disturb the
    // crash rule.
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

// Fills in the default port so that an address without one equals the same address with it written
// out: https with no port and https with :443 both give 443.
int portOf(const QUrl& address) {
    return address.port(address.scheme() == QLatin1String("https") ? 443 : 80);
}

}  // namespace

// With no player origin, or an address that has no host (about:blank, a data: address), the answer
// is false, and openNewWindow then hands the address to the system.
bool isOnContentSite(const QUrl& address) {
    const PlayerOrigin* origin = playerOrigin();
    const QUrl site = origin ? origin->contentOrigin() : QUrl();
    if (site.isEmpty() || address.host().isEmpty()) return false;
    return address.scheme() == site.scheme() && address.host().compare(site.host(), Qt::CaseInsensitive) == 0 &&
           portOf(address) == portOf(site);
}

BrowserView::BrowserView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

BrowserView::~BrowserView() = default;

// Returns the existing view, or makes one and connects it. A failure is not remembered: view_
// stays null and the next setAddress tries again.
QWebEngineView* BrowserView::ensureView() {
    if (view_) return view_;
    view_ = createWebView(this);
    if (!view_) return nullptr;
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, view_, 1);
    // Notes whether this load began with the crash page up. A finish signal left over from the
    // load that crashed must not take the crash page away; one that follows a new start may.
    connect(view_, &QWebEngineView::loadStarted, this, [this] {
        loadFailed_ = false;
        loadSinceCrash_ = crashPage_ && crashPage_->isVisible();
    });
    connect(view_, &QWebEngineView::loadFinished, this, [this](bool ok) {
        loadFailed_ = !ok;
        // The page (or the engine's error page) shows again: the crash page goes.
        if (std::exchange(loadSinceCrash_, false) && crashPage_) crashPage_->hide();
    });
    // Anything but a normal termination, a crash as well as a kill, counts as abnormal for the
    // crash rule.
    connect(view_, &QWebEngineView::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                rendererEnded(status != QWebEnginePage::NormalTerminationStatus);
            });
    // Qt calls slots in the order they were connected, so whoever listens to this widget's
    // loadFinished already finds loadFailed() updated by the handler above. Keep this connection
    // after it.
    connect(view_, &QWebEngineView::loadFinished, this, &BrowserView::loadFinished);
    connect(view_, &QWebEngineView::urlChanged, this,
            [this](const QUrl& url) { lastAddress_ = url.toString(QUrl::FullyEncoded); });
    // Each site shows at the text size the user chose for it, this run or an earlier one.
    const auto applyRememberedZoom = [this] {
        const double chosen = rememberedZoom(objectName(), view_->url());
        // The tolerance skips setting a factor that differs by rounding alone.
        if (std::abs(view_->zoomFactor() - chosen) > 0.001) view_->setZoomFactor(chosen);
    };
    connect(view_, &QWebEngineView::urlChanged, this, applyRememberedZoom);
    connect(view_, &QWebEngineView::loadFinished, this, applyRememberedZoom);
    // Left unadopted, a request opens no window here.
    connect(view_->page(), &QWebEnginePage::newWindowRequested, this, &BrowserView::openNewWindow);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, view_,
            [view = view_.data()](const QPoint& pos) { showBrowserContextMenu(view, pos); });
    // window.print(): every Qt WebEngine 6 release signals it on the page; some do not pass it
    // on to the view's own printRequested, so listen on the page the view shows.
    connect(view_->page(), &QWebEnginePage::printRequested, this, &BrowserView::print);
    // Sent once the signals are connected and before setAddress navigates, so a listener can
    // attach to the view ahead of its first load.
    emit webViewCreated();
    return view_;
}

// Shows the crash page for any action other than None, then either queues a reload or leaves it to
// the button. The address is not touched, so both reload the same page.
void BrowserView::rendererEnded(bool abnormal) {
    const CrashAction action =
        crashRule_.onRendererEnd(abnormal ? RendererEnd::Abnormal : RendererEnd::Normal, crashClockMs());
    if (action == CrashAction::None || !view_) return;
    // Until a page loads again, nothing plays or shows here (the panels load theirs again when chosen).
    loadFailed_ = true;
    // Clears a mark left by a load that was running when the renderer ended; otherwise that load's
    // finish would hide the page shown below.
    loadSinceCrash_ = false;
    if (!crashPage_) {
        crashPage_ = new CrashPage(view_);
        connect(crashPage_, &CrashPage::reloadRequested, this, &BrowserView::reload);
    }
    crashPage_->showOver();
    const std::string shown = address().toStdString();
    if (action == CrashAction::ReloadNow) {
        logMessage(LogLevel::Warning, "browser: the renderer of " + shown + " ended; reloading it once");
        // Not from inside the engine's own report.
        QTimer::singleShot(0, this, &BrowserView::reload);
    } else {
        logMessage(LogLevel::Warning,
                   "browser: the renderer of " + shown + " ended again; the crash page waits for 重新加载");
    }
}

void BrowserView::openNewWindow(QWebEngineNewWindowRequest& request) {
    const QUrl address = request.requestedUrl();
    // The click test comes before the address is looked at, so an unprompted pop-up cannot start
    // the system browser either.
    if (!request.isUserInitiated()) {
        logMessage(LogLevel::Info, "browser: a pop-up without a click opens nothing");
        return;
    }
    if (!isOnContentSite(address)) {
        openInSystem(address);
        return;
    }
    // The QPointer is null when no main browser was set or it has been destroyed; this browser
    // then navigates itself.
    BrowserView* target = mainBrowser_ ? mainBrowser_.data() : this;
    target->setAddress(address.toString(QUrl::FullyEncoded));
}

void BrowserView::setAddress(const QString& address) {
    QWebEngineView* view = ensureView();
    if (!view) {
        logMessage(LogLevel::Warning,
                   "browser: the web environment is not running; " + address.toStdString() + " not loaded");
        return;
    }
    const QString trimmed = address.trimmed();
    // fromUserInput accepts what a person would type: a host name without a scheme becomes an http
    // address. Blank text loads about:blank instead of an invalid address.
    view->setUrl(trimmed.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl::fromUserInput(trimmed));
}

QWebEngineView* BrowserView::webView() const { return view_; }

void BrowserView::reload() {
    if (view_) view_->reload();
}

void BrowserView::back() {
    if (view_) view_->back();
}

void BrowserView::forward() {
    if (view_) view_->forward();
}

void BrowserView::print() { printBrowserPage(view_); }

void BrowserView::zoom(int direction) {
    if (!view_) return;
    const double now = view_->zoomFactor();
    double next = 1.0;
    if (direction > 0) {
        // Finds the first step clearly above the current factor; the 0.001 keeps a factor stored
        // as slightly under a step from landing on that same step again. From 1.0 it searches
        // above 1.001 and gets 1.1; from 1.2 it gets 1.25; at 5.0 there is none, so it stays at
        // 5.0.
        const auto step = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), now + 0.001);
        next = step == kZoomSteps.end() ? kZoomSteps.back() : *step;
    } else if (direction < 0) {
        // The mirror case: the step before the first one not below the factor. From 1.1 it
        // searches from 1.099, finds 1.1 and takes 1.0; from 1.2 it finds 1.25 and takes 1.1; at
        // 0.25 it stays.
        const auto step = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), now - 0.001);
        next = step == kZoomSteps.begin() ? kZoomSteps.front() : *(step - 1);
    }
    view_->setZoomFactor(next);
    // Stored under the same name and address that ensureView's zoom handler looks up; without this
    // the next finished load would put the old factor back.
    rememberZoom(objectName(), view_->url(), next);
}

void BrowserView::stop() {
    if (view_) view_->page()->triggerAction(QWebEnginePage::Stop);
}

bool BrowserView::isLoading() const { return view_ && view_->page()->isLoading(); }

double BrowserView::zoomFactor() const { return view_ ? view_->zoomFactor() : 1.0; }

void BrowserView::showFindBar() {
    if (!view_) return;
    if (!findBar_) {
        findBar_ = new FindBar(this);
        layout()->addWidget(findBar_);
    }
    findBar_->open(view_->page());
}

// A living view is asked directly; lastAddress_, kept by the urlChanged handler, answers after the
// view has gone.
QString BrowserView::address() const { return view_ ? view_->url().toString(QUrl::FullyEncoded) : lastAddress_; }

}  // namespace qm::qt
