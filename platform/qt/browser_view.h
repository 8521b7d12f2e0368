#pragma once
// The HTML view control: an embedded browser on the shared persistent profile. The web view
// inside is created on the first address, so a browser that never shows a page costs no renderer.
#include <QPointer>
#include <QString>
#include <QWidget>

class QWebEngineView;

namespace qm::qt {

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

signals:
    void loadFinished(bool ok);

private:
    QWebEngineView* ensureView();

    QPointer<QWebEngineView> view_;
    bool loadFailed_ = false;
    QString lastAddress_;  // what address() reports once the web environment is gone
};

}  // namespace qm::qt
