#include "platform/qt/web/client_page.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "core/log.h"
#include "platform/net/url_origin.h"
#include "platform/qt/web/system_links.h"

namespace qm::qt {

namespace {

bool engineLoadsItself(const QString& scheme) {
    static const QStringList kSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                      QStringLiteral("data"), QStringLiteral("blob"), QStringLiteral("file")};
    return kSchemes.contains(scheme);
}

// A click grants a download without asking for this long.
constexpr qint64 kGestureLifetimeMs = 60 * 1000;
// A link to the mail program goes on this long after the user's click.
constexpr qint64 kRecentGestureMs = 5 * 1000;

// Sees the user's clicks and key presses in any web view and tells the view's page: only the
// user's own input, which a page cannot make, lets a page save a file without asking.
class UserInputWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isGesture(event)) return false;
        for (QObject* object = watched; object; object = object->parent()) {
            if (auto* view = qobject_cast<QWebEngineView*>(object)) {
                if (auto* page = qobject_cast<ClientPage*>(view->page())) page->noteUserGesture();
                break;
            }
        }
        return false;
    }

private:
    static bool isGesture(QEvent* event) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::TouchBegin:
                return true;
            case QEvent::KeyPress: {
                const int key = static_cast<QKeyEvent*>(event)->key();
                return key != Qt::Key_Escape && key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt &&
                       key != Qt::Key_Meta;
            }
            default:
                return false;
        }
    }
};

void watchUserInput() {
    static QPointer<UserInputWatcher> watcher;
    if (watcher || !QCoreApplication::instance()) return;
    watcher = new UserInputWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

// A page shows this many dialogs before each further one offers to stop its dialogs.
constexpr int kDialogsBeforeStopOffer = 2;

}  // namespace

ClientPage::ClientPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // The engine's default, said here because acceptNavigationRequest counts on it: an address
    // of another scheme goes to the system only after a click in the page.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    watchUserInput();
    // A click on this document grants nothing to the next one (a download is no new document: it
    // leaves the page as it was).
    connect(this, &QWebEnginePage::urlChanged, this, [this] { gestureUnused_ = gestureOnThisDocument_ = false; });
    // Location, notifications, camera, microphone, the screen, the mouse: nothing of the user's is
    // given to a page, and the page hears so at once rather than waiting for an answer for ever.
    connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
        logMessage(LogLevel::Info, "browser: a page's request for feature " + std::to_string(int(feature)) + " of " +
                                       origin.toString().left(200).toStdString() + " is refused");
        setFeaturePermission(origin, feature, PermissionDeniedByUser);
    });
    clipboardGrant_.setSingleShot(true);
    clipboardGrant_.setInterval(int(kRecentGestureMs));
    connect(&clipboardGrant_, &QTimer::timeout, this,
            [this] { settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false); });
}

void ClientPage::noteUserGesture() {
    lastGesture_.start();
    gestureUnused_ = gestureOnThisDocument_ = true;
    downloadsRefused_ = false;
    schemeRefusalTold_ = false;
    // A page of the content site may write to the clipboard (its 复制 buttons) for a moment after
    // the user's click; it never reads it.
    if (isOwnOrigin(QUrl(QString::fromStdString(contentOrigin_))) && !contentOrigin_.empty()) {
        settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
        clipboardGrant_.start();
    }
}

bool ClientPage::hadRecentUserGesture() const {
    return lastGesture_.isValid() && lastGesture_.elapsed() < kRecentGestureMs;
}

bool ClientPage::isOwnOrigin(const QUrl& address) const {
    const auto from = net::urlOrigin(address.toString(QUrl::FullyEncoded).toStdString());
    return from && from == net::urlOrigin(url().toString(QUrl::FullyEncoded).toStdString());
}

bool ClientPage::userJustAskedFor(const QUrl& address) const {
    return gestureOnThisDocument_ && hadRecentUserGesture() && isOwnOrigin(address);
}

bool ClientPage::takeUnaskedDownload(const QUrl& address) {
    const bool granted =
        gestureUnused_ && lastGesture_.isValid() && lastGesture_.elapsed() < kGestureLifetimeMs && isOwnOrigin(address);
    gestureUnused_ = false;
    return granted;
}

void ClientPage::setContentSite(const QUrl& site) {
    contentOrigin_ = net::urlOrigin(site.toString(QUrl::FullyEncoded).toStdString()).value_or(std::string());
}

bool ClientPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // The user's own way back to the content site: a click on a link there, or the client's own
    // navigation (toolbar, menu, address). A page's script that goes there by itself does not count.
    const bool usersOwnLoad = type == NavigationTypeTyped || (type == NavigationTypeLinkClicked && hadRecentUserGesture());
    if (isMainFrame && usersOwnLoad && !contentOrigin_.empty() &&
        net::urlOrigin(url.toString(QUrl::FullyEncoded).toStdString()) == contentOrigin_)
        dialogsStopped_ = false;  // the count stays: a page that goes on offers the stop at once
    if (engineLoadsItself(url.scheme())) return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    if (url.scheme() == QLatin1String("mailto")) {
        // The engine would hand the whole address on: the client hands it on itself, with only the
        // fields a mail link may carry, and like the engine only after the user's click.
        if (hadRecentUserGesture()) openInSystem(url);
        else logMessage(LogLevel::Info, "browser: a mail address without a click was not handed to the system");
        return false;
    }
    const bool allowed = systemMayOpen(url);
    if (!allowed) {
        logMessage(LogLevel::Info, "browser: refused to hand a \"" + url.scheme().toStdString() +
                                       "\" address to the system");
        // The user clicked a link that leads nowhere here: say so, once for the click, after the
        // engine's call has returned.
        if (hadRecentUserGesture() && !schemeRefusalTold_) {
            schemeRefusalTold_ = true;
            QTimer::singleShot(0, this, [this, scheme = url.scheme().left(40)] { tellSchemeRefused(scheme); });
        }
    }
    return allowed;
}

void ClientPage::tellSchemeRefused(const QString& scheme) {
    // Over the page's window, holding nothing up: the page and the rest of the client go on.
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromUtf8(kSchemeRefusedTitle),
                                QString::fromUtf8(kSchemeRefusedText).arg(scheme), QMessageBox::Ok,
                                QWebEngineView::forPage(this));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

PageDialogAnswer ClientPage::showDialog(PageDialogKind kind, const QUrl& securityOrigin, const QString& message,
                                        const QString& defaultValue) {
    if (dialogsStopped_) return {};
    const bool offerStop = dialogsShown_ >= kDialogsBeforeStopOffer;
    ++dialogsShown_;
    PageDialogAnswer answer =
        runPageDialog(QWebEngineView::forPage(this), kind, securityOrigin, message, defaultValue, offerStop);
    if (answer.silencePage) {
        dialogsStopped_ = true;
        logMessage(LogLevel::Info, "browser: the user stopped the dialogs of this view (last asked by " +
                                       pageDialogTitle(securityOrigin).left(300).toStdString() + ")");
    }
    return answer;
}

void ClientPage::javaScriptAlert(const QUrl& securityOrigin, const QString& message) {
    showDialog(PageDialogKind::Alert, securityOrigin, message);
}

bool ClientPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& message) {
    return showDialog(PageDialogKind::Confirm, securityOrigin, message).accepted;
}

bool ClientPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                                  QString* result) {
    const PageDialogAnswer answer = showDialog(PageDialogKind::Prompt, securityOrigin, message, defaultValue);
    if (answer.accepted && result) *result = answer.text;
    return answer.accepted;
}

}  // namespace qm::qt
