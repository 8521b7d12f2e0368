/*
 * Carries "come forward" requests between two copies of the program over a local socket, with both
 * ends here. The asking copy calls request(), which blocks through connect, send and answer
 * without needing an event loop; the running copy calls listen() and then serves from its event
 * loop through serveNext(). Each end checks the peer's account before it exchanges a byte, and a
 * line that requestToken() rejects gets no answer.
 */
#include "platform/qt/runtime/activation_channel.h"

#include <algorithm>
#include <optional>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "core/log.h"
#include "platform/qt/host/os_flavour.h"

namespace qm::qt {
namespace {

constexpr char kRequest[] = "activate";
constexpr char kAnswer[] = "ok\n";
// The longest request line: the word, a blank, the longest token and the line end.
constexpr int kLineLimit = int(sizeof kRequest) + ActivationChannel::kMaxTokenBytes + 2;
constexpr int kConnectTimeoutMs = 700;  // the refused copy waits this long for each step ...
constexpr int kAnswerTimeoutMs = 1200;  // ... and this long for the answer
constexpr int kServeTimeoutMs = 2000;   // a peer that says nothing is dropped after this

}  // namespace

ActivationChannel::ActivationChannel(QObject* parent) : QObject(parent) {}

ActivationChannel::~ActivationChannel() = default;

bool ActivationChannel::isValidToken(const QByteArray& token) {
    if (token.isEmpty() || token.size() > kMaxTokenBytes) return false;
    // Bytes 33 ('!') to 126 ('~') pass. Those from 128 up fail whether char is signed (they are
    // negative) or not, and a line feed cannot get in to end the request line early.
    return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
}

namespace {

// The token a request line carries: empty for a bare "activate"; nullopt for a line that is no
// request (the connection is then dropped).
std::optional<QByteArray> requestToken(QByteArray line) {
    if (!line.endsWith('\n')) return std::nullopt;
    line.chop(1);
    if (line == kRequest) return QByteArray();
    const QByteArray prefix = QByteArray(kRequest) + ' ';
    // "activate abc" yields "abc"; "activateabc" lacks the blank, and "activate " leaves an empty
    // token, which isValidToken() refuses.
    if (!line.startsWith(prefix)) return std::nullopt;
    const QByteArray token = line.mid(prefix.size());
    if (!ActivationChannel::isValidToken(token)) return std::nullopt;
    return token;
}

}  // namespace

bool ActivationChannel::listen(std::function<void(const QByteArray&)> onRequest) {
    const QString name = activationChannelName();
    if (name.isEmpty()) return false;
    onRequest_ = std::move(onRequest);
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(4);
    if (!listenAsOwner(*server_, name)) {
        logMessage(LogLevel::Warning, "activation channel: cannot listen at " + name.toStdString() + ": " +
                                          server_->errorString().toStdString());
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &ActivationChannel::serveNext);
    return true;
}

void ActivationChannel::serveNext() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            logMessage(LogLevel::Warning, "activation channel: a request of another account refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The socket is the timer's context, so the timer goes with it; a connection still open by
        // then is cut, answered or not.
        QTimer::singleShot(kServeTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLineLimit) socket->abort();
                return;
            }
            // A line over the limit comes back cut, without its line end, so requestToken()
            // rejects it even when the whole line has arrived.
            const std::optional<QByteArray> token = requestToken(socket->readLine(kLineLimit + 1));
            if (!token) {
                socket->abort();
                return;
            }
            // The answer is queued before the handler is called: it means the request was taken,
            // not that a window came forward. disconnectFromServer() closes only once the answer
            // is written.
            socket->write(kAnswer);
            socket->disconnectFromServer();
            if (onRequest_) onRequest_(*token);
        });
    }
}

bool ActivationChannel::request(const QByteArray& token) {
    const QString name = activationChannelName();
    if (name.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    // Only the running copy of this account (and session) is told anything.
    if (!peerIsSameUser(socket.socketDescriptor())) {
        logMessage(LogLevel::Warning, "activation channel: the listener is another account's");
        return false;
    }
    QByteArray line(kRequest);
    // An unfit token does not fail the request: it is left out and the other copy gets a bare
    // "activate".
    if (isValidToken(token)) line += ' ' + token;
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs)) return false;
        if (socket.bytesAvailable() > kLineLimit) return false;
    }
    return socket.readLine(kLineLimit) == kAnswer;
}

}  // namespace qm::qt
