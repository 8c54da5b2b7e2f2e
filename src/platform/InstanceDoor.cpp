#include "platform/InstanceDoor.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray request = "show-welcome\n";
const QByteArray answer = "ok\n";
// A request is one short line; anything longer is no request of ours.
constexpr qint64 longestLine = 64;

// The other end of a connected local socket belongs to this user.
bool sameUser(qintptr descriptor)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

void drop(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}

constexpr const char* servedKey = "velmoraServed";

// Answers the request once its line is all there, or lets go of anything else; false while
// the line is not all there yet.
bool serve(QLocalSocket* socket, const std::function<void()>& showWelcome)
{
    if (socket->property(servedKey).toBool())
        return true;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > longestLine) {
            drop(socket);
            return true;
        }
        return false;
    }
    const QByteArray line = socket->readLine(longestLine + 1);
    if (line != request) {
        drop(socket);
        return true;
    }
    socket->setProperty(servedKey, true);
    socket->write(answer);
    socket->disconnectFromServer();
    showWelcome();
    return true;
}

} // namespace

namespace InstanceDoor {

QString socketPath(const QString& lockPath)
{
    QString path = lockPath;
    if (path.endsWith(QLatin1String(".lock")))
        path.chop(5);
    return path + QStringLiteral(".socket");
}

std::unique_ptr<QLocalServer> open(const QString& socketPath, QObject* context, std::function<void()> showWelcome)
{
    auto server = std::make_unique<QLocalServer>();
    // Read and write for the owner only, on top of the runtime folder's own 0700.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whoever holds the lock owns this name: a socket still there is a crashed instance's.
    QLocalServer::removeServer(socketPath);
    if (!server->listen(socketPath))
        return nullptr;
    QLocalServer* raw = server.get();
    QObject::connect(raw, &QLocalServer::newConnection, context, [raw, context, showWelcome = std::move(showWelcome)] {
        while (QLocalSocket* socket = raw->nextPendingConnection()) {
            if (!sameUser(socket->socketDescriptor())) {
                drop(socket);
                continue;
            }
            // A peer that says nothing is let go after a while. The wait counts from when the
            // connection was taken: a main thread held up past it (a loaded machine) may not
            // have read yet what the peer sent in time, so that is read first.
            QTimer::singleShot(5000, socket, [socket, showWelcome] {
                if (socket->property(servedKey).toBool())
                    return;
                if (!socket->canReadLine())
                    socket->waitForReadyRead(0);
                if (!socket->property(servedKey).toBool() && !serve(socket, showWelcome))
                    drop(socket);
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, context,
                             [socket, showWelcome] { serve(socket, showWelcome); });
        }
    });
    return server;
}

bool askToShowWelcome(const QString& socketPath, QString* why, int waitMs)
{
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    // The running instance opens its door once it is up: until then, try again now and then.
    for (;;) {
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return fail(QStringLiteral("it does not answer at %1 (%2)").arg(socketPath, socket.errorString()));
        socket.abort();
        QThread::msleep(100);
    }
    if (!sameUser(socket.socketDescriptor()))
        return fail(QStringLiteral("%1 belongs to another user").arg(socketPath));
    socket.write(request);
    if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
        return fail(socket.errorString());
    QByteArray reply;
    while (!reply.contains('\n') && reply.size() <= longestLine) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        reply += socket.readAll();
    }
    if (reply != answer)
        return fail(QStringLiteral("it did not take the request (%1)").arg(socket.errorString()));
    return true;
}

} // namespace InstanceDoor
