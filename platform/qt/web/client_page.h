#pragma once
// platform/qt/web/: the ground of every web view: its page, dialogs, activity, links and drawing.
//
// The page of every web view of the client (browsers and Flash players): what a page may start
// outside the engine, and its JavaScript dialogs (page_dialog.h), which the user can stop.
#include <string>

#include <QElapsedTimer>
#include <QTimer>
#include <QWebEnginePage>

#include "platform/qt/web/page_dialog.h"

namespace qm::qt {

// What the user is told after clicking a link of a scheme the client hands to no program.
inline constexpr char kSchemeRefusedTitle[] = "无法打开链接";
inline constexpr char kSchemeRefusedText[] = "这个链接是“%1:”地址，要由电脑上的其他程序打开。本程序只打开网页和邮件地址。";

class ClientPage : public QWebEnginePage {
    Q_OBJECT
public:
    ClientPage(QWebEngineProfile* profile, QObject* parent);

    // The user clicked or pressed a key in this page's view.
    void noteUserGesture();
    // True when a download from `address` may go without asking: the user clicked or pressed a key
    // in this page's view in the last minute, its document has not changed since, and the file
    // comes from the page's own origin (a frame or a redirect elsewhere asks). Each click grants one
    // download; the grant is used up by this call either way, and by the page going to another
    // document.
    bool takeUnaskedDownload(const QUrl& address);
    // True when the user clicked or pressed a key in this page's view in the last few seconds.
    bool hadRecentUserGesture() const;
    // True when that click or key press was on the document the page shows now and `address` is of
    // the page's own origin: a download from there is what the user just asked for.
    bool userJustAskedFor(const QUrl& address) const;
    // The user said no to a download of this page: until their next click or key press in it, the
    // page's further downloads are not saved and not asked about.
    void refuseDownloadsUntilGesture() { downloadsRefused_ = true; }
    bool downloadsRefused() const { return downloadsRefused_; }
    // The content site's address: a page of it that the user loads by a click (or the client loads
    // itself) lets this page's dialogs show again after the user stopped them.
    void setContentSite(const QUrl& site);

protected:
    // Addresses the engine loads itself pass; any other scheme is one the engine would hand to
    // the system after a click, and only what systemMayOpen allows may go.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message, const QString& defaultValue,
                          QString* result) override;

private:
    // Whether address has the origin of the document the page shows.
    bool isOwnOrigin(const QUrl& address) const;
    void tellSchemeRefused(const QString& scheme);
    // Shows a dialog of this page, with the box that stops its dialogs once it has shown a few;
    // a stopped page's dialog shows nothing and is answered "取消". The count and the stop belong
    // to the view, whichever origin asks (a page that hops between two hosts of its own is stopped
    // all the same), until the user loads a page of the content site.
    PageDialogAnswer showDialog(PageDialogKind kind, const QUrl& securityOrigin, const QString& message,
                                const QString& defaultValue = {});

    QElapsedTimer lastGesture_;
    bool gestureUnused_ = false;  // since the last click or key press, no download took it
    bool gestureOnThisDocument_ = false;  // the last click or key press was on the document shown
    bool schemeRefusalTold_ = false;      // since the last click or key press
    QTimer clipboardGrant_;               // while it runs, the page may write to the clipboard
    bool downloadsRefused_ = false;
    std::string contentOrigin_;
    int dialogsShown_ = 0;
    bool dialogsStopped_ = false;
};

}  // namespace qm::qt
