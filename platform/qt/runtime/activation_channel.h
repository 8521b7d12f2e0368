#pragma once
// The channel a refused copy of the program uses to ask the running copy of the same user to bring
// its window to the front: a local socket in a directory only that user can reach (on Windows a
// named pipe this user made first, os_flavour.h), whose peer each end checks to be that user too.
// One request is one short line: "activate", then, after a blank, the launcher's activation token
// when the refused copy was given one (the desktop's leave to bring a window forward); the answer
// is one short line.
#include <functional>

#include <QObject>

class QLocalServer;

namespace qm::qt {

class ActivationChannel : public QObject {
    Q_OBJECT
public:
    explicit ActivationChannel(QObject* parent = nullptr);
    ~ActivationChannel() override;

    // Listens from now on; every request of another copy runs onRequest on the UI thread with the
    // token it carried (empty when none). False when no channel can be opened (no private
    // directory, the socket cannot be created).
    bool listen(std::function<void(const QByteArray& token)> onRequest);

    // Asks the copy that listens, passing token along (empty: none); true once it has taken the
    // request. Waits at most about two seconds in all.
    static bool request(const QByteArray& token);

    // A token fit to travel: 1 to kMaxTokenBytes printable ASCII characters, no blank. Launchers'
    // tokens and startup ids are such; anything else is dropped rather than passed on.
    static constexpr int kMaxTokenBytes = 256;
    static bool isValidToken(const QByteArray& token);

private:
    void serveNext();

    QLocalServer* server_ = nullptr;
    std::function<void(const QByteArray&)> onRequest_;
};

}  // namespace qm::qt
