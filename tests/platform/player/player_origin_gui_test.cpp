// The Flash player origin under load from another local program, with real sockets: what it holds
// for a connection that has not shown the secret, for a slow or idle one, and for many at once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QHostAddress>
#include <QTcpSocket>

#include "platform/qt/player/player_origin.h"
#include "tests/support/qt_test_application.h"

namespace qm::qt {
namespace {

QM_GUI_TEST_APPLICATION();

// One connection to the origin, written by hand; collects what comes back and notices the close.
class RawConnection {
public:
    explicit RawConnection(const QUrl& origin) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_ += socket_.readAll(); });
        QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
        QObject::connect(&socket_, &QTcpSocket::errorOccurred, [this] { closed_ = true; });
        socket_.connectToHost(QHostAddress::LocalHost, quint16(origin.port()));
    }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes) { socket_.write(bytes); }
    bool closed() const { return closed_; }
    // The status of the answer, 0 while none has come.
    int status() const { return received_.startsWith("HTTP/1.1 ") ? received_.mid(9, 3).toInt() : 0; }

private:
    QTcpSocket socket_;
    QByteArray received_;
    bool closed_ = false;
};

class PlayerOriginLoad : public ::testing::Test {
protected:
    PlayerOrigin origin{QString(), QUrl(QStringLiteral("http://127.0.0.1:9"))};
    QByteArray host = origin.origin().authority().toLatin1();
    QByteArray secret = origin.base().path(QUrl::FullyEncoded).toLatin1();  // "/<secret>"

    QByteArray head(const QByteArray& requestLine, const QByteArray& fields = {}) const {
        return requestLine + "\r\nHost: " + host + "\r\nSec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: cors\r\n" +
               fields + "\r\n";
    }
};

// A body is read only for a request that shows the secret, the right Host and the fetch metadata
// of a player page, and only up to the cap: everything else is answered as soon as its head is in,
// without waiting for (and holding) the body it announces.
TEST_F(PlayerOriginLoad, AnswersFromTheHeadBeforeAnyBody) {
    ASSERT_TRUE(origin.isListening());
    const QByteArray eightMiB = "Content-Length: 8388608\r\nContent-Type: application/octet-stream\r\n";
    struct Case {
        const char* what;
        QByteArray request;
        int status;
    };
    const Case cases[] = {
        {"no secret", head("POST /site/form.asp HTTP/1.1", eightMiB), 404},
        {"another secret", head("POST /" + QByteArray(secret.size() - 1, 'a') + "/site/form.asp HTTP/1.1", eightMiB), 404},
        {"a foreign Host", "POST " + secret + "/site/form.asp HTTP/1.1\r\nHost: attacker.example\r\n"
                           "Sec-Fetch-Site: same-origin\r\n" + eightMiB + "\r\n", 403},
        {"no fetch metadata", "POST " + secret + "/site/form.asp HTTP/1.1\r\nHost: " + host + "\r\n" + eightMiB + "\r\n", 403},
        {"the secret, but a body over the cap", head("POST " + secret + "/site/form.asp HTTP/1.1",
                                                     "Content-Length: " + QByteArray::number(PlayerOrigin::kDefaultMaxRequestBytes + 1) + "\r\n"), 413},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection connection(origin.origin());
        connection.send(c.request);
        EXPECT_TRUE(test::waitUntil([&] { return connection.status() != 0; }, 3000));
        EXPECT_EQ(connection.status(), c.status);
        EXPECT_TRUE(test::waitUntil([&] { return connection.closed(); }, 3000));
    }
}

// A connection that trickles its head, or goes quiet in the middle of its body, is closed after a
// few seconds; one that finishes its request in time is answered.
TEST_F(PlayerOriginLoad, ClosesSlowAndIdleConnections) {
    const QByteArray page = origin.publishPage("<p>page</p>").path(QUrl::FullyEncoded).toLatin1();
    RawConnection silent(origin.origin());
    RawConnection slowHead(origin.origin());
    RawConnection idleBody(origin.origin());
    RawConnection prompt(origin.origin());
    idleBody.send(head("POST " + secret + "/site/form.asp HTTP/1.1", "Content-Length: 100\r\n") + "only part");
    prompt.send(head("GET " + page + " HTTP/1.1"));
    // The slow head keeps sending, a byte every half second, and never gets to its end.
    const QByteArray slowBytes = "GET " + page + " HTTP/1.1\r\nHost: " + host + "\r\nX-Slow: ";
    int sent = 0;
    QElapsedTimer pace;
    const bool allClosed = test::waitUntil(
        [&] {
            if (!slowHead.closed() && sent < slowBytes.size() + 100) {
                if (!pace.isValid() || pace.elapsed() >= 500) {
                    slowHead.send(sent < slowBytes.size() ? slowBytes.mid(sent, 1) : QByteArray("a"));
                    ++sent;
                    pace.start();
                }
            }
            return silent.closed() && slowHead.closed() && idleBody.closed();
        },
        15000);
    EXPECT_TRUE(allClosed) << "silent " << silent.closed() << ", slow head " << slowHead.closed() << ", idle body "
                           << idleBody.closed();
    EXPECT_EQ(prompt.status(), 200);
    EXPECT_EQ(silent.status(), 0);
    EXPECT_EQ(slowHead.status(), 0);
}

// Another local program that holds every connection with heads it never finishes does not keep the
// players out: when the connections are all taken, the one open longest without a head showing the
// secret is closed for the newcomer. Only connections that have all shown it make a newcomer wait
// (503); once they are gone the origin serves again.
TEST_F(PlayerOriginLoad, WhenFullTheConnectionLongestWithoutTheSecretGivesWay) {
    const QByteArray page = origin.publishPage("<p>page</p>").path(QUrl::FullyEncoded).toLatin1();
    const auto allConnected = [](const std::vector<std::unique_ptr<RawConnection>>& connections) {
        return test::waitUntil([&] {
            for (const auto& connection : connections)
                if (!connection->connected()) return false;
            return true;
        });
    };
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < PlayerOrigin::kMaxConnections; ++i) {
        idle.push_back(std::make_unique<RawConnection>(origin.origin()));
        idle.back()->send("GET " + secret.left(3));  // a head that is never finished
        if (i == 0) test::waitUntil([] { return false; }, 100);  // the first is the oldest
    }
    ASSERT_TRUE(allConnected(idle));
    test::waitUntil([] { return false; }, 300);  // the origin accepts them all

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RawConnection player(origin.origin());
        player.send(head("GET " + page + " HTTP/1.1"));
        EXPECT_TRUE(test::waitUntil([&] { return player.closed() || player.status() != 0; }, 3000));
        EXPECT_EQ(player.status(), 200);
    }
    EXPECT_TRUE(test::waitUntil([&] { return idle[0]->closed(); }, 3000)) << "the oldest gave way";
    int closed = 0;
    for (const auto& connection : idle) closed += connection->closed() ? 1 : 0;
    EXPECT_LE(closed, 3) << "one connection gives way per newcomer";

    // Connections that have all shown the secret (their bodies still coming) are not closed for a
    // newcomer: it is answered 503.
    idle.clear();
    test::waitUntil([] { return false; }, 300);  // the origin sees them close
    std::vector<std::unique_ptr<RawConnection>> players;
    for (int i = 0; i < PlayerOrigin::kMaxConnections; ++i) {
        players.push_back(std::make_unique<RawConnection>(origin.origin()));
        players.back()->send(head("POST " + secret + "/site/form.asp HTTP/1.1", "Content-Length: 100\r\n") + "part");
    }
    ASSERT_TRUE(allConnected(players));
    test::waitUntil([] { return false; }, 300);
    RawConnection beyond(origin.origin());
    beyond.send(head("GET " + page + " HTTP/1.1"));
    EXPECT_TRUE(test::waitUntil([&] { return beyond.closed(); }, 3000));
    EXPECT_EQ(beyond.status(), 503);
    for (const auto& connection : players) EXPECT_FALSE(connection->closed());

    players.clear();
    test::waitUntil([] { return false; }, 300);
    RawConnection after(origin.origin());
    after.send(head("GET " + page + " HTTP/1.1"));
    EXPECT_TRUE(test::waitUntil([&] { return after.closed(); }, 3000));
    EXPECT_EQ(after.status(), 200);
}

}  // namespace
}  // namespace qm::qt
