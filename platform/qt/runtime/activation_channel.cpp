/*
 * Carries a one-line request and a one-line answer between two copies of the program over a local
 * socket. The listening side works from signals: serveNext checks each new peer, and the handler
 * it attaches reads, answers and then runs the callback. The asking side blocks in request(), step
 * by step, and reports any failure or timeout as false.
 */
#include "platform/qt/runtime/activation_channel.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "core/log.h"
#include "platform/qt/host/os_flavour.h"

namespace qm::qt {
namespace {

constexpr char kRequest[] = "activate\n";
constexpr char kAnswer[] = "ok\n";
constexpr int kLineLimit = 64;          // a request longer than this is not one
constexpr int kConnectTimeoutMs = 700;  // the refused copy waits this long for each step ...
constexpr int kAnswerTimeoutMs = 1200;  // ... and this long for the answer
constexpr int kServeTimeoutMs = 2000;   // a peer that says nothing is dropped after this

}  // namespace

ActivationChannel::ActivationChannel(QObject* parent) : QObject(parent) {}

ActivationChannel::~ActivationChannel() = default;

bool ActivationChannel::listen(std::function<void()> onRequest) {
    const QString name = activationChannelName();
    if (name.isEmpty()) return false;
    onRequest_ = std::move(onRequest);
    // A repeated call replaces the earlier server; after a failure server_ is null again.
    delete server_;
    server_ = new QLocalServer(this);
    // The access option takes effect only when set before listening starts.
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
        // The socket is the timer's context, so the timer lapses if the socket is deleted first.
        // It limits the whole exchange, not just the wait for the first byte.
        QTimer::singleShot(kServeTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A line may arrive in pieces; returning here waits for the next readyRead, unless too
            // much has come without a line end.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kLineLimit) socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kLineLimit);
            if (line != kRequest) {
                socket->abort();
                return;
            }
            socket->write(kAnswer);
            // Disconnecting waits for the queued answer to be written, whereas abort() would drop
            // it.
            socket->disconnectFromServer();
            // The answer is queued before the callback runs, so it tells the asker that the
            // request was taken, not that the work is done.
            if (onRequest_) onRequest_();
        });
    }
}

bool ActivationChannel::request() {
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
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return false;
    // The timeout starts again with each piece of data, while the size limit ends an answer that
    // never completes its line.
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs)) return false;
        if (socket.bytesAvailable() > kLineLimit) return false;
    }
    return socket.readLine(kLineLimit) == kAnswer;
}

}  // namespace qm::qt
