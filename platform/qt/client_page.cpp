#include "platform/qt/client_page.h"

#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "core/log.h"
#include "platform/qt/system_links.h"

namespace qm::qt {

namespace {

bool engineLoadsItself(const QString& scheme) {
    static const QStringList kSchemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                      QStringLiteral("data"), QStringLiteral("blob"), QStringLiteral("file")};
    return kSchemes.contains(scheme);
}

// A page's message as a dialog shows it: at most this many characters.
constexpr qsizetype kMaxDialogText = 2000;

QString dialogText(const QString& message) {
    return message.size() > kMaxDialogText ? message.left(kMaxDialogText) + QStringLiteral("…") : message;
}

QString dialogTitle() { return QGuiApplication::applicationDisplayName(); }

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
    return allowed;
}

void ClientPage::javaScriptAlert(const QUrl&, const QString& message) {
    QMessageBox box(QMessageBox::Information, dialogTitle(), dialogText(message), QMessageBox::Ok,
                    QWebEngineView::forPage(this));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool ClientPage::javaScriptConfirm(const QUrl&, const QString& message) {
    QMessageBox box(QMessageBox::Question, dialogTitle(), dialogText(message), QMessageBox::Ok | QMessageBox::Cancel,
                    QWebEngineView::forPage(this));
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ok;
}

bool ClientPage::javaScriptPrompt(const QUrl&, const QString& message, const QString& defaultValue, QString* result) {
    bool accepted = false;
    const QString answer = QInputDialog::getText(QWebEngineView::forPage(this), dialogTitle(), dialogText(message),
                                                 QLineEdit::Normal, defaultValue, &accepted);
    if (accepted && result) *result = answer;
    return accepted;
}

}  // namespace qm::qt
