// The command line's way to the board that runs: `quellon --play 欢呼掌声` started anywhere by
// this user (a desktop's key binding, a script, a stream deck) hands the action to the first
// board this user started, over a local socket that only this user can reach.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "core/effects/actions.h"

class QLocalServer;
class QLocalSocket;

namespace quellon::os {
class RemoteClaim;
}

namespace quellon::qt {

// The board's end, on the window's thread. What a sender asks is checked against the actions
// there are and run as the click would run it; anything else is answered "unknown" or dropped.
class RemoteServer final : public QObject {
    Q_OBJECT
  public:
    using Run = std::function<void(const Action&)>;
    RemoteServer(Run run, QObject* parent);
    ~RemoteServer() override;

    // Listens under `name` (os::RemoteName()) unless another board of this user does; a socket
    // that a killed board left there is replaced. False when this board does not listen.
    bool Listen(const std::string& name);

  private:
    void Accept();
    void Read(QLocalSocket* socket);

    Run run_;
    std::unique_ptr<os::RemoteClaim> claim_;
    QLocalServer* server_ = nullptr;  // a child
    int open_ = 0;                    // connections not yet closed
};

enum class RemoteAnswer {
    Done,      // the board took it
    Unknown,   // the board knows no such action
    NoBoard,   // no board of this user's listens
    NoAnswer,  // something listens but does not answer: a board that hangs
};

// The sender's end: waits (a few seconds at most) for the board's answer. For a process that
// starts only to send; needs a QCoreApplication.
RemoteAnswer SendToBoard(const std::string& name, const Action& action);

}  // namespace quellon::qt
