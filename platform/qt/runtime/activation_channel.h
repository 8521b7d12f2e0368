#pragma once
// The channel a refused copy of the program uses to ask the running copy of the same user to bring
// its window to the front: a local socket in a directory only that user can reach (on Windows a
// named pipe this user made first, os_flavour.h), whose peer each end checks to be that user too. One request is one short line; the answer is one short line.
#include <functional>

#include <QObject>

class QLocalServer;

namespace qm::qt {

class ActivationChannel : public QObject {
    Q_OBJECT
public:
    explicit ActivationChannel(QObject* parent = nullptr);
    ~ActivationChannel() override;

    // Listens from now on; every request of another copy runs onRequest on the UI thread. False when
    // no channel can be opened (no private directory, the socket cannot be created).
    bool listen(std::function<void()> onRequest);

    // Asks the copy that listens; true once it has taken the request. Waits at most about two
    // seconds in all.
    static bool request();

private:
    void serveNext();

    QLocalServer* server_ = nullptr;
    std::function<void()> onRequest_;
};

}  // namespace qm::qt
