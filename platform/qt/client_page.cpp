/*
 * Decides which addresses a page may navigate to and runs its JavaScript dialogs. Schemes the
 * engine handles pass to the base class, and others need systemMayOpen's consent. Alert, confirm
 * and prompt all go through showDialog, which counts them per origin and can silence a page that
 * keeps asking.
 */
#include "platform/qt/client_page.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

#include "core/log.h"
#include "platform/qt/system_links.h"

namespace qm::qt {

namespace {

bool engineLoadsItself(const QString& scheme) {
    static const QStringList kSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                      QStringLiteral("data"), QStringLiteral("blob"), QStringLiteral("file")};
    // An exact comparison is enough, as QUrl keeps schemes in lower case.
    return kSchemes.contains(scheme);
}

// A page shows this many dialogs before each further one offers to stop its dialogs.
constexpr int kDialogsBeforeStopOffer = 2;

}  // namespace

ClientPage::ClientPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    // The engine's default, said here because acceptNavigationRequest counts on it: an address
    // of another scheme goes to the system only after a click in the page.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
}

bool ClientPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (engineLoadsItself(url.scheme())) return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    const bool allowed = systemMayOpen(url);
    if (!allowed)
        logMessage(LogLevel::Info, "browser: refused to hand a \"" + url.scheme().toStdString() +
                                       "\" address to the system");
    // True only lets the navigation go on; the policy set in the constructor still asks for a
    // user's click.
    return allowed;
}

PageDialogAnswer ClientPage::showDialog(PageDialogKind kind, const QUrl& securityOrigin, const QString& message,
                                        const QString& defaultValue) {
    // The origin is that of the page itself, not of the asking frame, so dialogs from embedded
    // frames count against the page around them. Only scheme, host and port remain, and moving
    // between pages of one site does not reset the count.
    const QString origin = url().adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                          QUrl::RemoveFragment).toString();
    // Compared only when a dialog is asked for: visiting another site that shows none, then coming
    // back, keeps the count and the silence.
    if (origin != dialogOrigin_) {
        dialogOrigin_ = origin;
        dialogsShown_ = 0;
        dialogsStopped_ = false;
    }
    if (dialogsStopped_) return {};
    // With a limit of 2, the first and second dialogs see counts 0 and 1 and make no offer; the
    // third sees 2 and does.
    const bool offerStop = dialogsShown_ >= kDialogsBeforeStopOffer;
    ++dialogsShown_;
    PageDialogAnswer answer =
        runPageDialog(QWebEngineView::forPage(this), kind, securityOrigin, message, defaultValue, offerStop);
    if (answer.silencePage) {
        dialogsStopped_ = true;
        logMessage(LogLevel::Info, "browser: the user stopped the dialogs of " + origin.left(300).toStdString());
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
    // The caller's string stays untouched unless the prompt was accepted.
    if (answer.accepted && result) *result = answer.text;
    return answer.accepted;
}

}  // namespace qm::qt
