#include "platform/qt/remote.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "core/app/remote.h"
#include "platform/os/log.h"
#include "platform/os/remote.h"
#include "platform/qt/adapters.h"

namespace quellon::qt {
namespace {

// A sender has this long to say what it wants, and at most this many are heard at once: a
// burst of starts, or a sender that connects and says nothing, never holds the board.
constexpr int kSenderPatienceMs = 2000;
constexpr int kMostSendersAtOnce = 32;
// How long a sender waits for the board; a board that does not answer in this time is taken
// for none.
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;

}  // namespace

RemoteServer::RemoteServer(Run run, QObject* parent) : QObject(parent), run_(std::move(run)) {}

RemoteServer::~RemoteServer() = default;

bool RemoteServer::Listen(const std::string& name) {
    if (name.empty()) return false;
    claim_ = os::ClaimRemote(name);
    if (!claim_) {
        QUELLON_LOG(Files, "another board of this user's takes the command line");
        return false;
    }
    server_ = new QLocalServer(this);
    // Windows: the pipe admits this user alone. Elsewhere the socket's folder already does.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMostSendersAtOnce);
    // Whatever stands under the name was left by a board that ended: the claim says no other
    // board holds it.
    QLocalServer::removeServer(ToQString(name));
    if (!server_->listen(ToQString(name))) {
        QUELLON_LOG(Files, "cannot listen at " << name << ": " << ToUtf8(server_->errorString()));
        delete server_;
        server_ = nullptr;
        claim_.reset();
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &RemoteServer::Accept);
    return true;
}

void RemoteServer::Accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        if (open_ >= kMostSendersAtOnce) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++open_;
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            --open_;
            socket->deleteLater();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Read(socket); });
        QTimer::singleShot(kSenderPatienceMs, socket, [socket] { socket->abort(); });
        Read(socket);
    }
}

void RemoteServer::Read(QLocalSocket* socket) {
    // The whole message is one line: read what has come, never more than a message's length.
    const QByteArray seen = socket->peek(static_cast<qint64>(kMaxRemoteMessage) + 1);
    const qsizetype end = seen.indexOf('\n');
    if (end < 0) {
        if (seen.size() > static_cast<qsizetype>(kMaxRemoteMessage)) socket->abort();
        return;
    }
    const QByteArray message = socket->read(end + 1);
    const std::optional<Action> action = ParseRemote(
        std::string_view(message.constData(), static_cast<std::size_t>(message.size())));
    const std::string_view answer = action ? kRemoteDone : kRemoteUnknown;
    socket->write(answer.data(), static_cast<qint64>(answer.size()));
    socket->disconnectFromServer();
    if (action) run_(*action);
}

RemoteAnswer SendToBoard(const std::string& name, const Action& action) {
    if (name.empty()) return RemoteAnswer::NoBoard;
    QLocalSocket socket;
    socket.connectToServer(ToQString(name));
    if (!socket.waitForConnected(kConnectMs)) return RemoteAnswer::NoBoard;
    const std::string message = FormatRemote(action);
    socket.write(message.data(), static_cast<qint64>(message.size()));
    socket.waitForBytesWritten(kAnswerMs);
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(kAnswerMs))
        answer += socket.read(static_cast<qint64>(kMaxRemoteMessage));
    answer += socket.readAll();
    if (answer.startsWith(
            QByteArray(kRemoteDone.data(), static_cast<qsizetype>(kRemoteDone.size()))))
        return RemoteAnswer::Done;
    if (answer.startsWith(
            QByteArray(kRemoteUnknown.data(), static_cast<qsizetype>(kRemoteUnknown.size()))))
        return RemoteAnswer::Unknown;
    return RemoteAnswer::NoAnswer;
}

}  // namespace quellon::qt
