// The activation channel between copies of the program, for real over a local socket: a
// launcher's token comes along with the request, a token unfit to travel is left out (the request
// still counts), and a line that is no request is dropped without running anything.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <vector>

#include <QLocalSocket>
#include <QTemporaryDir>

#include "platform/qt/host/os_flavour.h"
#include "platform/qt/runtime/activation_channel.h"
#include "tests/support/qt_test_application.h"

namespace qm::qt {
namespace {

QM_GUI_TEST_APPLICATION();
using test::waitUntil;

class ActivationChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtimeDir_.isValid());
        QFile::setPermissions(runtimeDir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtimeDir_.path().toLocal8Bit());
        ASSERT_TRUE(channel_.listen([this](const QByteArray& token) { received_.push_back(token); }));
    }

    // Asks from another thread (the request waits for the answer the event loop here gives).
    bool request(const QByteArray& token) {
        auto answer = std::async(std::launch::async, [token] { return ActivationChannel::request(token); });
        EXPECT_TRUE(waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              10000));
        return answer.get();
    }

    QTemporaryDir runtimeDir_;
    ActivationChannel channel_;
    std::vector<QByteArray> received_;
};

TEST_F(ActivationChannelTest, TheTokenTravelsWithTheRequestAndAnUnfitOneIsLeftOut) {
    const QByteArray longest(ActivationChannel::kMaxTokenBytes, 'x');
    struct Row {
        QByteArray sent, expected;
    };
    const Row rows[] = {
        {"", ""},
        {"0123abcdef_TIME4711", "0123abcdef_TIME4711"},
        {longest, longest},
        {longest + "x", ""},     // too long
        {"two words", ""},       // a blank would end the token
        {"line\nbreak", ""},     // a control character
        {"\xe4\xb8\xad", ""},    // not ASCII
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sent.toStdString());
        received_.clear();
        EXPECT_TRUE(request(row.sent));
        ASSERT_TRUE(waitUntil([this] { return !received_.empty(); }));
        EXPECT_EQ(received_, std::vector<QByteArray>{row.expected});
    }
}

TEST_F(ActivationChannelTest, ALineThatIsNoRequestRunsNothing) {
    for (const QByteArray& line : {QByteArray("activate a b\n"), QByteArray("activate \n"), QByteArray("activatex\n"),
                                  QByteArray("activate " + QByteArray(400, 'x') + "\n")}) {
        SCOPED_TRACE(line.left(40).toStdString());
        QLocalSocket socket;
        socket.connectToServer(activationChannelName());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(line);
        socket.flush();
        // The channel hangs up on a line it does not take, and answers nothing.
        EXPECT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000));
        EXPECT_EQ(socket.readAll(), QByteArray());
    }
    EXPECT_TRUE(received_.empty());
    EXPECT_TRUE(request("after"));
    ASSERT_TRUE(waitUntil([this] { return !received_.empty(); }));
    EXPECT_EQ(received_, std::vector<QByteArray>{"after"});
}

}  // namespace
}  // namespace qm::qt
