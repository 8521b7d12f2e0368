/*
 * Runs a small HTTP server on the loopback address that hands Flash player pages, Ruffle files and
 * published movies to the browser and relays requests to the content site. A socket goes from
 * accept() to receive(), which collects and judges one request, then to handle(), which picks a
 * source by path; the answer ends in respond(), which also closes the connection. Relayed requests
 * finish later, when the network reply does, so the client may be gone by then. The published_
 * table links the publish and withdraw methods to handle(), while open_ and withoutHead_ track
 * connections so that accept() can keep to its cap.
 */
#include "platform/qt/player/player_origin.h"

#include <cstdint>
#include <limits>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "core/log.h"
#include "platform/net/http_request_head.h"
#include "platform/qt/player/player_page.h"

namespace qm::qt {

namespace {

constexpr qsizetype kMaxHeadBytes = 32 * 1024;
// Qt counts this from the last bytes moved, so it ends a stalled transfer and does not limit a
// long one that keeps flowing.
constexpr int kSiteTimeoutMs = 30000;

// These are matched after handle() has cut the secret off the target. kSitePrefix has no closing
// slash because "/site" alone is also valid; its users test for equality or a following slash, so
// "/sitemap" is not mistaken for it.
const QByteArray kPagePrefix = "/player/";
const QByteArray kFilePrefix = "/local/";
const QByteArray kRufflePrefix = "/ruffle/";
const QByteArray kSitePrefix = "/site";

// Relayed answers can carry any status the site chose, so a 500 goes out as "500 Status"; clients
// go by the number.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Writes one whole response and closes the connection once it is sent.
void respond(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body, bool headOnly,
             const QList<QPair<QByteArray, QByteArray>>& extraHeaders = {}) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!type.isEmpty()) head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
    for (const auto& [name, value] : extraHeaders) head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (!headOnly) socket->write(body);
    // Qt puts the close off until the pending bytes are written. The disconnected signal that
    // follows triggers the deleteLater() set up in accept().
    socket->disconnectFromHost();
}

void respondError(QTcpSocket* socket, int status) {
    respond(socket, status, "text/plain", reasonPhrase(status) + '\n', false);
}

// A player page is never the content site's own page, so its requests there are cross-site: as a
// browser does, they carry no SameSite=Strict cookie, and a SameSite=Lax one only when the player
// view itself navigates with a safe method. Cookies that do not say (the Flash era's) go along, as
// they did from the Flash plug-in. The cookies mirrored from the browser's store come without
// their SameSite (Qt WebEngine 6.4 does not pass it on) and count as not saying; the ones the site
// sets on the movies' own requests keep it.
QByteArray cookieHeader(const QList<QNetworkCookie>& cookies, bool topLevelNavigation) {
    QByteArray header;
    for (const QNetworkCookie& cookie : cookies) {
        const auto sameSite = cookie.sameSitePolicy();
        // Strict cookies are dropped even for a top-level navigation, since the player page counts
        // as another site.
        if (sameSite == QNetworkCookie::SameSite::Strict) continue;
        if (sameSite == QNetworkCookie::SameSite::Lax && !topLevelNavigation) continue;
        if (!header.isEmpty()) header += "; ";
        // Only the pair belongs in a Cookie header, as in "a=1; b=2"; path, expiry and the other
        // attributes are for Set-Cookie.
        header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return header;
}

// Both metadata values are needed: a page loaded into a frame also has the mode "navigate", but
// its destination is "iframe". A POST does not count, so a form a movie submits carries no Lax
// cookie.
bool isTopLevelNavigation(const net::RequestHead& head) {
    return head.secFetchMode == "navigate" && head.secFetchDest == "document" &&
           (head.method == "GET" || head.method == "HEAD");
}

// respond() sends nosniff, so the browser takes this type at its word and will not run a script
// sent under a wrong one. Names with neither ending are taken for movies.
QByteArray typeOfFile(const QString& name) {
    if (name.endsWith(QLatin1String(".wasm"))) return "application/wasm";
    if (name.endsWith(QLatin1String(".js"))) return "text/javascript; charset=utf-8";
    return "application/x-shockwave-flash";
}

}  // namespace

// Owns copies of the parsed head and the body, so it does not depend on the receive buffer. The
// accessors convert on each call, so path() is read after handle() has edited head.target.
struct PlayerOrigin::Request {
    net::RequestHead head;
    QByteArray body;

    QByteArray method() const { return QByteArray::fromStdString(head.method); }
    QByteArray target() const { return QByteArray::fromStdString(head.target); }
    QByteArray path() const { return QByteArray::fromStdString(std::string(head.path())); }
};

// Brings addresses to one form so that they can be compared with ==: scheme and host in lower
// case, and port 80 for http or 443 for https left out. Port 8080 is kept, and so is any explicit
// port of another scheme, whose default counts as unknown.
QUrl originOf(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return {};
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host().toLower());
    const int defaultPort = origin.scheme() == QLatin1String("https") ? 443 : origin.scheme() == QLatin1String("http") ? 80 : -1;
    if (url.port() != -1 && url.port() != defaultPort) origin.setPort(url.port());
    return origin;
}

// The emptiness test matters: two addresses without a host both give an empty origin and would
// otherwise count as equal.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    const QUrl originA = originOf(a);
    return !originA.isEmpty() && originA == originOf(b);
}

PlayerOrigin::PlayerOrigin(const QString& ruffleDir, const QUrl& contentBaseUrl, QObject* parent)
    : QObject(parent),
      server_(new QTcpServer(this)),
      network_(new QNetworkAccessManager(this)),
      ruffleDir_(ruffleDir),
      contentOrigin_(originOf(contentBaseUrl)),
      secretPrefix_('/' + newId().toLatin1()) {
    network_->setCookieJar(new QNetworkCookieJar(network_));
    connect(server_, &QTcpServer::newConnection, this, &PlayerOrigin::accept);
    if (server_->listen(QHostAddress::LocalHost, 0)) {
        hostHeader_ = "127.0.0.1:" + QByteArray::number(server_->serverPort());
        originHeader_ = "http://" + hostHeader_;
    } else
        logMessage(LogLevel::Error,
                   "Flash player origin: cannot listen on 127.0.0.1: " + server_->errorString().toStdString());
}

PlayerOrigin::~PlayerOrigin() = default;

bool PlayerOrigin::isListening() const { return server_->isListening(); }

QUrl PlayerOrigin::origin() const {
    return isListening() ? QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_->serverPort())) : QUrl();
}

QUrl PlayerOrigin::base() const {
    return isListening() ? QUrl(origin().toString() + QLatin1String(secretPrefix_)) : QUrl();
}

QUrl PlayerOrigin::contentOrigin() const { return contentOrigin_; }

QUrl PlayerOrigin::siteRoot() const {
    return isListening() ? QUrl(base().toString() + QLatin1String(kSitePrefix)) : QUrl();
}

QNetworkCookieJar* PlayerOrigin::cookieJar() const { return network_->cookieJar(); }

// Joins two 64-bit draws from the system's generator into 32 hex digits. The padding keeps the
// length fixed: a half of 255 becomes "00000000000000ff". It reads no member, which lets the
// constructor call it while secretPrefix_ is still being initialized.
QString PlayerOrigin::newId() const {
    const quint64 high = QRandomGenerator::system()->generate64();
    const quint64 low = QRandomGenerator::system()->generate64();
    return QString::number(high, 16).rightJustified(16, QLatin1Char('0')) +
           QString::number(low, 16).rightJustified(16, QLatin1Char('0'));
}

QUrl PlayerOrigin::publishPage(const QByteArray& html) {
    const QString id = newId();
    // The empty filePath is what marks the entry as a page; handle() tells pages from files by it.
    published_.insert(id, Published{html, {}, {}});
    return QUrl(base().toString() + QLatin1String(kPagePrefix) + id);
}

QUrl PlayerOrigin::publishFile(const QString& path) {
    const QString id = newId();
    const QString name = QFileInfo(path).fileName();
    // The absolute path keeps the entry valid if the working directory changes. The file's content
    // is not read here but at each request.
    published_.insert(id, Published{{}, QFileInfo(path).absoluteFilePath(), name});
    // The closing slash makes resolved() append the name after the id; without it the name would
    // replace the id.
    QUrl address(base().toString() + QLatin1String(kFilePrefix) + id + QLatin1Char('/'));
    // Encoding the name first keeps characters such as '#', '?' or ':' from being read as address
    // syntax: "a b#1.swf" becomes "a%20b%231.swf".
    return address.resolved(QUrl(QString::fromLatin1(QUrl::toPercentEncoding(name))));
}

void PlayerOrigin::withdraw(const QUrl& address) {
    if (!sameOrigin(address, origin())) return;
    QByteArray path = address.path(QUrl::FullyEncoded).toLatin1();
    if (!path.startsWith(secretPrefix_ + '/')) return;
    path = path.mid(secretPrefix_.size());
    for (const QByteArray& prefix : {kPagePrefix, kFilePrefix}) {
        if (path.startsWith(prefix)) {
            const QByteArray rest = path.mid(prefix.size());
            // The id ends at the first slash or at the end of the path: "/local/ab12/film.swf" and
            // "/player/ab12" both give "ab12". Removing an unknown id does nothing, so withdrawing
            // twice is harmless.
            published_.remove(QString::fromLatin1(rest.left(rest.indexOf('/') < 0 ? rest.size() : rest.indexOf('/'))));
        }
    }
}

// Works on the encoded path and query throughout, so an escape such as %2F reaches the site
// unchanged. "/a.swf?b=1" on the site becomes "/<secret>/site/a.swf?b=1" here; a fragment is
// dropped.
QUrl PlayerOrigin::siteAddress(const QUrl& contentAddress) const {
    if (contentOrigin_.isEmpty() || !isListening() || !sameOrigin(contentAddress, contentOrigin_)) return {};
    QByteArray pathAndQuery = contentAddress.path(QUrl::FullyEncoded).toLatin1();
    if (!pathAndQuery.startsWith('/')) pathAndQuery.prepend('/');
    if (contentAddress.hasQuery()) pathAndQuery += '?' + contentAddress.query(QUrl::FullyEncoded).toLatin1();
    return QUrl::fromEncoded(siteRoot().toEncoded() + pathAndQuery);
}

// Undoes siteAddress(). An address on this origin that does not lead to the site gives an empty
// result, so the secret is not passed outside in a link.
QUrl PlayerOrigin::outsideAddress(const QUrl& url) const {
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) return {};
    if (!isListening() || !sameOrigin(url, origin())) return url;
    // Leaves just path and query, such as "/<secret>/site/a?b=1", from which the secret and then
    // "/site" are cut to get "/a?b=1".
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith(secretPrefix_ + '/')) return {};
    target = target.mid(secretPrefix_.size());
    if (contentOrigin_.isEmpty() || !(target.startsWith(kSitePrefix + '/') || target == kSitePrefix)) return {};
    QByteArray rest = target.mid(kSitePrefix.size());
    if (!rest.startsWith('/')) rest.prepend('/');
    return QUrl::fromEncoded(contentOrigin_.toEncoded() + rest);
}

void PlayerOrigin::accept() {
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied each
    // time.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (open_.size() >= kMaxConnections && !withoutHead_.isEmpty()) {
            // Room for the newcomer: the connection that has gone longest without showing the secret.
            QTcpSocket* oldest = withoutHead_.takeFirst();
            // Taken out at once because deletion waits for the event loop: if the destroyed
            // handler were left to do it, open_ would still look full below and the newcomer would
            // get 503.
            open_.remove(oldest);
            oldest->abort();
            oldest->deleteLater();
        }
        if (open_.size() >= kMaxConnections) {
            // This socket never enters open_, so it needs no bookkeeping; its disconnected signal
            // still deletes it.
            respondError(socket, 503);
            continue;
        }
        open_.insert(socket);
        withoutHead_.append(socket);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
            // A peer that read its whole answer and closed is no break; one cut off mid-answer is.
            if (socket->bytesToWrite() > 0 || error != QAbstractSocket::RemoteHostClosedError) emit connectionBroken();
        });
        // By the time destroyed is emitted the QTcpSocket part no longer exists, so the pointer
        // serves only as a key here and must not be dereferenced.
        connect(socket, &QObject::destroyed, this, [this, socket] {
            open_.remove(socket);
            withoutHead_.removeOne(socket);
        });
        receive(socket);
    }
}

// One request per connection: the buffer collects it, then the socket's further input is dropped.
// The head is judged as soon as it is in; a body is read only for a request that will be served.
void PlayerOrigin::receive(QTcpSocket* socket) {
    // The handlers below outlive this call, so the buffer and the flag are shared among them and
    // freed with the last one. The timer is the socket's child and goes with it.
    auto buffer = std::make_shared<QByteArray>();
    auto handled = std::make_shared<bool>(false);
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    // Started once and not restarted while the head is incomplete, so sending it a few bytes at a
    // time wins no extra time.
    deadline->start(kHeadTimeoutMs);
    // Once an answer is being written, a peer that stops reading it is idle too.
    connect(socket, &QTcpSocket::bytesWritten, deadline, [deadline, handled] {
        // While a request waits for the site nothing is written, so the timer stays stopped; the
        // first bytes of the answer start it and each further batch restarts it.
        if (*handled) deadline->start(kIdleTimeoutMs);
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer, handled, deadline] {
        // Reading and discarding keeps late input from piling up in the socket's buffer. A second
        // request sent on the same connection is lost here.
        if (*handled) {
            socket->readAll();
            return;
        }
        *buffer += socket->readAll();
        // Every early exit goes through this, so the request is marked handled before the error is
        // written and the idle timer then covers its sending.
        const auto refuse = [&](int status) {
            *handled = true;
            deadline->stop();
            buffer->clear();
            respondError(socket, status);
        };
        using net::RequestHeadStatus;
        // The body's length is judged below, after the head has shown it belongs to a player page.
        const net::RequestHeadParse parsed = net::parseRequestHead(
            std::string_view(buffer->constData(), std::size_t(buffer->size())), kMaxHeadBytes, std::numeric_limits<std::int64_t>::max());
        // The head is parsed again from the start of the buffer on every arrival, even while only
        // the body is growing, so no parser state has to be kept between signals.
        switch (parsed.status) {
        case RequestHeadStatus::Incomplete: return;  // the head's deadline runs on
        case RequestHeadStatus::Malformed: return refuse(400);
        case RequestHeadStatus::HeadTooLarge: return refuse(431);
        case RequestHeadStatus::BodyTooLarge: return refuse(413);
        case RequestHeadStatus::Complete: break;
        }
        const auto view = [](const QByteArray& bytes) { return std::string_view(bytes.constData(), std::size_t(bytes.size())); };
        // Zero means the request is accepted; any other value is the HTTP status to answer with.
        // This comes before the length check so that only a player's request reaches the 413
        // below.
        if (const int refusal = net::requestRefusal(parsed.head, {view(hostHeader_), view(originHeader_), view(secretPrefix_)}))
            return refuse(refusal);
        // Runs again for each batch of a body; once the socket is off the list this finds nothing.
        withoutHead_.removeOne(socket);  // a player's request: no newcomer takes its place
        if (parsed.head.contentLength > maxRequestBytes_) return refuse(413);
        const qsizetype bodyStart = qsizetype(parsed.headLength);
        // With a head of 300 bytes and a content length of 1000, nothing is handled until 1300
        // bytes are in. Without a body the first complete head is enough.
        if (buffer->size() < bodyStart + parsed.head.contentLength) {
            deadline->start(kIdleTimeoutMs);  // the body is still coming
            return;
        }
        // Takes exactly the announced length, so surplus bytes are not passed on. The cast cannot
        // overflow at the default limit, as the length was checked against maxRequestBytes_ above.
        Request request{parsed.head, buffer->mid(bodyStart, qsizetype(parsed.head.contentLength))};
        *handled = true;
        deadline->stop();  // a request to the site waits for its answer under the site's own timeout
        buffer->clear();
        handle(socket, request);
    });
}

// The request has shown the secret, the origin's Host and a player page's fetch metadata.
void PlayerOrigin::handle(QTcpSocket* socket, const Request& received) {
    Request request = received;
    // "/<secret>/player/ab12" becomes "/player/ab12". This relies on the check in receive() that
    // the target begins with the secret, and it keeps the secret out of what is forwarded.
    request.head.target.erase(0, std::size_t(secretPrefix_.size()));

    const bool headOnly = request.method() == "HEAD";
    const QByteArray path = request.path();
    if (path == kSitePrefix || path.startsWith(kSitePrefix + '/')) return forwardToSite(socket, request);
    const bool ownPath = path == "/player.js" || path == "/stage.js" || path.startsWith(kRufflePrefix) || path.startsWith(kPagePrefix) ||
                         path.startsWith(kFilePrefix);
    if (!ownPath) {
        // An address a movie wrote from its own root: the movie was made for the content site, so
        // that is where the request goes.
        Request onSite = request;
        // Adding the prefix lets forwardToSite() cut it off in every case: "/img/a.swf" goes in as
        // "/site/img/a.swf" and reaches the site as "/img/a.swf".
        onSite.head.target.insert(0, kSitePrefix.toStdString());
        return forwardToSite(socket, onSite);
    }
    // Placed after the site branches because those also accept POST.
    if (request.method() != "GET" && !headOnly) return respondError(socket, 405);

    if (path == "/player.js") return respond(socket, 200, typeOfFile("player.js"), playerScript(), headOnly);
    if (path == "/stage.js") return respond(socket, 200, typeOfFile("stage.js"), stageScript(), headOnly);
    if (path.startsWith(kRufflePrefix)) {
        // Only plain file names of the bundle: no folders, no dot segments, no source maps.
        const QString name = QString::fromLatin1(path.mid(kRufflePrefix.size()));
        // The name is still percent-encoded and is never decoded, so refusing '%' also stops
        // "..%2Fa.js", which hides its slash.
        const bool plainName = !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('%')) &&
                               !name.startsWith(QLatin1Char('.'));
        if (ruffleDir_.isEmpty() || !plainName ||
            !(name.endsWith(QLatin1String(".js")) || name.endsWith(QLatin1String(".wasm"))))
            return respondError(socket, 404);
        return serveFile(socket, request, QDir(ruffleDir_).filePath(name), typeOfFile(name));
    }
    if (path.startsWith(kPagePrefix)) {
        const auto found = published_.constFind(QString::fromLatin1(path.mid(kPagePrefix.size())));
        // A local file's id is not valid under the page prefix, and the reverse is refused in the
        // file branch below.
        if (found == published_.constEnd() || found->filePath.size() > 0) return respondError(socket, 404);
        return respond(socket, 200, "text/html; charset=utf-8", found->page, headOnly,
                       {{"Content-Security-Policy", playerContentSecurityPolicy()}});
    }
    if (path.startsWith(kFilePrefix)) {
        const QByteArray rest = path.mid(kFilePrefix.size());
        const qsizetype slash = rest.indexOf('/');
        const auto found = published_.constFind(QString::fromLatin1(rest.left(slash)));
        // The decoded name must equal the published one, so "a%20b.swf" matches "a b.swf". It is
        // only compared: the path that is opened comes from the table, not from the request.
        if (slash < 0 || found == published_.constEnd() || found->filePath.isEmpty() ||
            QUrl::fromPercentEncoding(rest.mid(slash + 1)) != found->fileName)
            return respondError(socket, 404);
        return serveFile(socket, request, found->filePath, typeOfFile(found->fileName));
    }
}

// Reads the file whole and answers 200 with all of it; a Range header is not consulted. A file
// deleted since it was published gives 404.
void PlayerOrigin::serveFile(QTcpSocket* socket, const Request& request, const QString& path, const QByteArray& type) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return respondError(socket, 404);
    respond(socket, 200, type, file.readAll(), request.method() == "HEAD");
}

void PlayerOrigin::forwardToSite(QTcpSocket* socket, const Request& request) {
    if (contentOrigin_.isEmpty()) return respondError(socket, 404);
    const QByteArray method = request.method();
    if (method != "GET" && method != "HEAD" && method != "POST")
        return respondError(socket, 405);
    QByteArray rest = request.target().mid(kSitePrefix.size());
    if (!rest.startsWith('/')) rest.prepend('/');
    // The text after the origin comes from the request, so strict parsing rejects malformed input
    // and the next line confirms the host is still the content site's before any cookie is
    // attached.
    const QUrl upstream = QUrl::fromEncoded(contentOrigin_.toEncoded() + rest, QUrl::StrictMode);
    if (!upstream.isValid() || !sameOrigin(upstream, contentOrigin_)) return respondError(socket, 400);

    QNetworkRequest forwarded(upstream);
    // A redirect may not lead the movie off the content site.
    forwarded.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    forwarded.setTransferTimeout(kSiteTimeoutMs);
    if (!userAgent_.isEmpty()) forwarded.setRawHeader("User-Agent", userAgent_);
    if (!request.head.contentType.empty())
        forwarded.setRawHeader("Content-Type", QByteArray::fromStdString(request.head.contentType));
    if (!request.head.range.empty()) forwarded.setRawHeader("Range", QByteArray::fromStdString(request.head.range));
    // The site may tell the movie's requests from its own pages' by their Origin, as a browser lets it.
    if (!request.head.origin.empty()) forwarded.setRawHeader("Origin", QByteArray::fromStdString(request.head.origin));
    // Otherwise Qt would add the matching cookies itself, without the SameSite rules of
    // cookieHeader(). Saving is left automatic, so cookies the site sets still enter the jar.
    forwarded.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    const QByteArray cookies = cookieHeader(network_->cookieJar()->cookiesForUrl(upstream), isTopLevelNavigation(request.head));
    if (!cookies.isEmpty()) forwarded.setRawHeader("Cookie", cookies);
    QNetworkReply* reply = network_->sendCustomRequest(forwarded, method, request.body);

    const bool headOnly = request.method() == "HEAD";
    QPointer<QTcpSocket> client(socket);
    // Stops a download nobody waits for. abort() makes the reply emit finished, whose handler
    // finds client null and only deletes the reply.
    connect(socket, &QObject::destroyed, reply, &QNetworkReply::abort);
    // An endless or huge answer is cut off as soon as it passes the cap, announced or not.
    auto tooLong = std::make_shared<bool>(false);
    const qint64 cap = maxResponseBytes_;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLong, cap](qint64 received, qint64 total) {
        // An unknown total is reported as -1 and passes this test, so the received count decides;
        // a total announced above the cap ends the transfer at the first report.
        if (*tooLong || (received <= cap && total <= cap)) return;
        *tooLong = true;
        // The flag is set before this call because abort() can run the finished handler at once,
        // and that handler reads it to choose 502.
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, client, headOnly, tooLong] {
        reply->deleteLater();
        if (!client) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means no HTTP answer came, for example because the connection was refused. The
        // site's own errors, such as a 404, have a status and are passed on with their body.
        if (status == 0 || *tooLong) return respondError(client, 502);
        QList<QPair<QByteArray, QByteArray>> headers;
        if (reply->hasRawHeader("Content-Range")) headers.append({"Content-Range", reply->rawHeader("Content-Range")});
        // Only the type and Content-Range are relayed. Cookies stay in the jar, and respond()
        // computes the length anew, since Qt may have decompressed the body and the site's figure
        // would no longer fit.
        respond(client, status, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll(),
                headOnly, headers);
    });
}

}  // namespace qm::qt
