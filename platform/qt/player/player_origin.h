#pragma once
// The origin that hosts the Flash player pages: a small HTTP server on 127.0.0.1 with a random
// port, living on the UI thread. Ruffle needs an http page, its .wasm served as application/wasm,
// and every movie and every request a movie makes on the page's own origin (a content site of the
// Flash era sends no CORS headers). Every address starts with a secret drawn at each start
// (base(): http://127.0.0.1:PORT/<secret>), and under it this origin serves
//   /player/<id>            the player pages the views published
//   /player.js, /stage.js   the scripts of the player pages and of the stage pages that frame them
//   /ruffle/*               the bundled Ruffle files
//   /local/<id>/<name>      the local movie files the views were told to play, and only those
//   /site/<path>            a resource of the content site, fetched on the player's behalf with
//                           the user's cookies for it
// and answers 404 to everything else. The content site's cookies make this origin worth abusing,
// so a request is served only when
//   - its Host header names this origin (no web page elsewhere reaches it by a rebound name),
//   - its path carries the secret (another local program that finds the port cannot guess it),
//   - the browser says it comes from a player page: Sec-Fetch-Site "same-origin", or "none" for
//     the navigation the player view itself makes, and no Origin other than this one (a page of
//     another site in a browser gets "cross-site" or "same-site" and is refused).
// These are checked on the request's head, before any of its body is read. Any local program can
// still connect, so what a connection may hold is bounded: its head must be in within a few
// seconds, its body is capped and must keep coming, and the number of open connections is capped:
// when it is reached, the connection open longest without a complete head carrying the secret is
// closed to make room (a local program that holds every connection with unfinished heads cannot
// keep the players out); only when every open connection has shown the secret is a new one
// answered 503 Service Unavailable and closed.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkCookieJar;
class QTcpServer;
class QTcpSocket;

namespace qm::qt {

class PlayerOrigin : public QObject {
    Q_OBJECT
public:
    // Starts listening at once; ruffleDir may be empty (then no Ruffle file is served).
    PlayerOrigin(const QString& ruffleDir, const QUrl& contentBaseUrl, QObject* parent = nullptr);
    ~PlayerOrigin() override;

    bool isListening() const;
    QUrl origin() const;         // http://127.0.0.1:PORT, the web origin of the player pages
    QUrl base() const;           // origin() + "/" + the secret: every address served starts so
    QUrl contentOrigin() const;  // scheme://host[:port] of the content site; empty if none
    QUrl siteRoot() const;       // base() + "/site": the content site's root seen from here

    // Publishes a page under a fresh id; the returned address serves it until withdrawn.
    QUrl publishPage(const QByteArray& html);
    // Publishes one local file; only that exact file is served, at the returned address.
    QUrl publishFile(const QString& path);
    // Stops serving a page or file published before, given its address.
    void withdraw(const QUrl& address);

    // The address on this origin that serves contentAddress from the content site; empty when
    // contentAddress is not on the content site's origin.
    QUrl siteAddress(const QUrl& contentAddress) const;

    // Where a link a movie follows leads outside the player: a content-site address seen through
    // this origin gets its own form back, an http(s) address elsewhere stays as it is, anything
    // else on this origin or of another scheme is empty.
    QUrl outsideAddress(const QUrl& url) const;

    // The cookies and user agent sent with the requests made on the player's behalf.
    QNetworkCookieJar* cookieJar() const;
    void setUserAgent(const QByteArray& userAgent) { userAgent_ = userAgent; }

    // A response of the content site longer than this is cut off and answered 502 Bad Gateway:
    // each response is held whole in memory until it is passed on.
    static constexpr qint64 kDefaultMaxResponseBytes = 64 * 1024 * 1024;
    void setMaxResponseBytes(qint64 bytes) { maxResponseBytes_ = bytes; }

    // A request body (a form a movie posts) longer than this is refused with 413 Content Too Large
    // as soon as its head announces it.
    static constexpr qint64 kDefaultMaxRequestBytes = 4 * 1024 * 1024;
    void setMaxRequestBytes(qint64 bytes) { maxRequestBytes_ = bytes; }

    // Connections open at the same time; the players of the client need a handful.
    static constexpr int kMaxConnections = 64;
    // A connection's whole head must arrive within this time from its opening; once the head is
    // in, the body must keep coming, with no pause longer than the idle time.
    static constexpr int kHeadTimeoutMs = 5000;
    static constexpr int kIdleTimeoutMs = 5000;

signals:
    // A connection was cut (reset by the system or a tool) while its answer was still being
    // written: a player may have lost its page, its Ruffle files or its movie that way.
    void connectionBroken();

private:
    struct Published {
        QByteArray page;     // a page, or
        QString filePath;    // a local file
        QString fileName;    // its name in the address
    };
    struct Request;

    void accept();
    void receive(QTcpSocket* socket);
    void handle(QTcpSocket* socket, const Request& request);
    void serveFile(QTcpSocket* socket, const Request& request, const QString& path, const QByteArray& type);
    void forwardToSite(QTcpSocket* socket, const Request& request);
    QString newId() const;

    QTcpServer* server_;
    QNetworkAccessManager* network_;
    QString ruffleDir_;
    QUrl contentOrigin_;
    QByteArray hostHeader_;
    QByteArray originHeader_;  // origin() as a browser writes it in an Origin header
    QByteArray secretPrefix_;  // "/<secret>"
    QByteArray userAgent_;
    qint64 maxResponseBytes_ = kDefaultMaxResponseBytes;
    qint64 maxRequestBytes_ = kDefaultMaxRequestBytes;
    // Every open connection, and those not yet past a head that shows the secret, oldest first.
    QSet<QTcpSocket*> open_;
    QList<QTcpSocket*> withoutHead_;
    QHash<QString, Published> published_;
};

// scheme://host[:port] of url, the port left out when it is the scheme's default; empty when url
// has no host.
QUrl originOf(const QUrl& url);
bool sameOrigin(const QUrl& a, const QUrl& b);

}  // namespace qm::qt
