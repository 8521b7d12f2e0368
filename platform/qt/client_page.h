#pragma once
// The page of every web view of the client (browsers and Flash players): what a page may start
// outside the engine, and its JavaScript dialogs, titled with the client's name.
#include <QWebEnginePage>

namespace qm::qt {

class ClientPage : public QWebEnginePage {
    Q_OBJECT
public:
    ClientPage(QWebEngineProfile* profile, QObject* parent);

protected:
    // Addresses the engine loads itself pass; any other scheme is one the engine would hand to
    // the system after a click, and only what systemMayOpen allows may go.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                          QString* result) override;
};

}  // namespace qm::qt
