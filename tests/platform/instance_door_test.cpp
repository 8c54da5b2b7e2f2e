#include "platform/InstanceDoor.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The door's requests are served by the event loop of this thread.
std::unique_ptr<QCoreApplication> eventLoop()
{
    if (QCoreApplication::instance())
        return nullptr;
    static int argc = 1;
    static char name[] = "instance_door_test";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

// Serves events until `done` holds, at most 30 s.
template <typename Done>
bool serveUntil(Done done)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// What a peer gets back for `bytes`, sent from another thread once `go` is ready (at once
// without one).
std::future<QByteArray> sendFromAnotherThread(const QString& path, const QByteArray& bytes,
                                              std::shared_future<void> go = {})
{
    return std::async(std::launch::async, [path, bytes, go] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(10000))
            return QByteArray("no connection");
        if (go.valid())
            go.wait();
        socket.write(bytes);
        socket.waitForBytesWritten(10000);
        QByteArray got;
        while (socket.waitForReadyRead(10000))
            got += socket.readAll();
        return got + socket.readAll();
    });
}

// A door open in a fresh folder, counting the tours it opens.
struct OpenDoor {
    std::unique_ptr<QCoreApplication> app = eventLoop();
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("velmora.socket"));
    QObject context;
    int shown = 0;
    std::unique_ptr<QLocalServer> door = InstanceDoor::open(path, &context, [this] { ++shown; });
};

// The same, the answer served by this thread's events.
QByteArray exchange(const QString& path, const QByteArray& bytes)
{
    auto answer = sendFromAnotherThread(path, bytes);
    serveUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return answer.get();
}

} // namespace

TEST(InstanceDoor, TheSocketLiesBesideTheLock)
{
    EXPECT_EQ(InstanceDoor::socketPath(QStringLiteral("/run/user/1000/velmora.lock")),
              QStringLiteral("/run/user/1000/velmora.socket"));
}

TEST(InstanceDoor, ARequestOpensTheTourOnceAndOnlyTheOwnerMayConnect)
{
    const auto app = eventLoop();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.socket"));
    // A crashed instance's socket is still there: the lock's holder replaces it.
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    QObject context;
    int shown = 0;
    const auto door = InstanceDoor::open(path, &context, [&] { ++shown; });
    ASSERT_TRUE(door);
    const QFileInfo socket(path);
    EXPECT_EQ(socket.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                                      | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    auto asked = std::async(std::launch::async, [&] {
        QString why;
        const bool taken = InstanceDoor::askToShowWelcome(path, &why, 20000);
        return std::make_pair(taken, why);
    });
    ASSERT_TRUE(serveUntil([&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto [taken, why] = asked.get();
    EXPECT_TRUE(taken) << why.toStdString();
    EXPECT_TRUE(serveUntil([&] { return shown == 1; }));
}

TEST(InstanceDoor, AnythingButTheRequestIsDroppedUnanswered)
{
    OpenDoor d;
    ASSERT_TRUE(d.door);
    const QString& path = d.path;
    const int& shown = d.shown;
    EXPECT_EQ(exchange(path, "quit\n"), QByteArray());
    EXPECT_EQ(exchange(path, "show-welcome now\n"), QByteArray());
    EXPECT_EQ(exchange(path, QByteArray(200, 'x')), QByteArray());
    EXPECT_EQ(shown, 0);
    // The door still answers the request after them.
    EXPECT_EQ(exchange(path, "show-welcome\n"), QByteArray("ok\n"));
    EXPECT_TRUE(serveUntil([&] { return shown == 1; }));
}

// A request that came while the running instance was held up (its main thread busy for longer
// than a silent peer is given) is still answered: it was sent in time.
TEST(InstanceDoor, ARequestSentWhileTheInstanceWasHeldUpIsAnswered)
{
    OpenDoor d;
    ASSERT_TRUE(d.door);
    const QString& path = d.path;
    const int& shown = d.shown;
    const auto& door = d.door;
    std::promise<void> go;
    auto answer = sendFromAnotherThread(path, "show-welcome\n", go.get_future().share());
    // The connection is taken; then the request comes while this thread does not serve events
    // for longer than the door waits for a silent peer.
    ASSERT_TRUE(serveUntil([&] { return !door->findChildren<QLocalSocket*>().isEmpty(); }));
    go.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    ASSERT_TRUE(serveUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answer.get(), QByteArray("ok\n"));
    EXPECT_TRUE(serveUntil([&] { return shown == 1; }));
}

TEST(InstanceDoor, WithNoOneAtTheDoorTheRequestFailsWithTheReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.socket"));
    QString why;
    EXPECT_FALSE(InstanceDoor::askToShowWelcome(path, &why, 300));
    EXPECT_TRUE(why.contains(path)) << why.toStdString();
}

// Another user who reaches the socket (a folder opened too wide) is not served: the peer's
// user is checked, not only the socket's permissions.
TEST(InstanceDoor, AnotherUserIsNotServed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    const auto app = eventLoop();
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ExeOther));
    const QString path = dir.filePath(QStringLiteral("velmora.socket"));
    QObject context;
    int shown = 0;
    const auto door = InstanceDoor::open(path, &context, [&] { ++shown; });
    ASSERT_TRUE(door);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions(0x7777)));

    const QByteArray name = path.toLocal8Bit();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As nobody: 0 when served, 2 when connected and dropped, 3 when not even connected.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(4);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        [[maybe_unused]] const ssize_t sent = ::write(fd, "show-welcome\n", 13);
        char reply[8] = {};
        const ssize_t got = ::read(fd, reply, sizeof reply);
        ::_exit(got > 0 ? 0 : 2);
    }
    int status = -1;
    ASSERT_TRUE(serveUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 0);
}
