#pragma once
// platform/qt/browser/: the embedded browser with its menu, printing, find bar and downloads.
//
// The HTML view control: an embedded browser on the shared persistent profile. The web view
// inside is created on the first address, so a browser that never shows a page costs no renderer.
//
// New windows: a page's request for a new window opens only when it comes from the user's click.
// An address on the content site then opens in the main browser of the window (the client has one
// browser window), any other address in the system web browser; a pop-up opens nothing.
// A page's window.print() opens the print dialog; right-click gives the client's context menu.
//
// A renderer that ends abnormally leaves the client's crash page over the view (crash_page.h) and,
// by the rule of renderer_crash_rule.h, reloads the page by itself once; the address stays, and
// loadFailed() is true until a page has loaded again.
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/qt/web/renderer_crash_rule.h"

class QUrl;
class QWebEngineNewWindowRequest;
class QWebEngineView;

namespace qm::qt {

class CrashPage;
class FindBar;

class BrowserView : public QWidget {
    Q_OBJECT
public:
    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    // Navigates; creates the web view on the first call.
    void setAddress(const QString& address);
    // The current address as the browser reports it (after redirects and link navigation inside
    // the page); empty before the first setAddress.
    QString address() const;
    // The last page could not be loaded (the browser shows its error page); false while loading.
    bool loadFailed() const { return loadFailed_; }

    // Where this browser's new windows on the content site open; this browser itself when unset.
    void setMainBrowser(BrowserView* main) { mainBrowser_ = main; }
    // The web view; null before the first address and after the web environment ends.
    QWebEngineView* webView() const;

    // What the main window's keys do; each does nothing before the first address.
    void reload();
    // Stops the page that is loading (Esc, 停止); the page shown before stays.
    void stop();
    bool isLoading() const;
    void back();
    void forward();
    void print();
    // Zoom one step in (+1) or out (-1) along the usual browser steps, or back to 100 % (0).
    void zoom(int direction);
    double zoomFactor() const;
    // Shows the find bar below the page; null until first shown.
    void showFindBar();
    FindBar* findBar() const { return findBar_; }

signals:
    void loadFinished(bool ok);
    // The web view was made (on the first address).
    void webViewCreated();

private:
    QWebEngineView* ensureView();
    void openNewWindow(QWebEngineNewWindowRequest& request);
    void rendererEnded(bool abnormal);

    QPointer<QWebEngineView> view_;
    bool loadFailed_ = false;
    QPointer<BrowserView> mainBrowser_;
    FindBar* findBar_ = nullptr;
    QString lastAddress_;  // what address() reports once the web environment is gone
    RendererCrashRule crashRule_;
    QPointer<CrashPage> crashPage_;  // made at the first crash
    bool loadSinceCrash_ = false;    // a load began while the crash page showed
};

// True when the address is on the content site's origin (scheme, host and port).
bool isOnContentSite(const QUrl& address);

}  // namespace qm::qt
