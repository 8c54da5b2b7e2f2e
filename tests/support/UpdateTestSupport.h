#pragma once

// Helpers of the updater tests: tar packages written by hand (so that a test can put
// anything in them, links and escaping paths included), gzip, feeds, and a small HTTP
// server on the loopback address that serves fixed answers or stalls.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>
#include <zlib.h>

namespace UpdateTestSupport {

struct TarEntry {
    TarEntry(QString path, QByteArray data = {}, char type = '0', int mode = 0644, QString link = {})
        : path(std::move(path)), data(std::move(data)), type(type), mode(mode), link(std::move(link))
    {
    }
    QString path;
    QByteArray data;
    char type = '0';  // '0' file, '5' folder, '1' hard link, '2' symbolic link, '6' fifo
    int mode = 0644;
    QString link;
};

inline QByteArray tarHeader(const QString& path, qint64 size, char type, int mode, const QString& link)
{
    QByteArray h(512, '\0');
    const QByteArray name = path.toUtf8();
    std::memcpy(h.data(), name.constData(), size_t(std::min<qsizetype>(name.size(), 100)));
    std::snprintf(h.data() + 100, 8, "%07o", mode);
    std::snprintf(h.data() + 108, 8, "%07o", 0);
    std::snprintf(h.data() + 116, 8, "%07o", 0);
    std::snprintf(h.data() + 124, 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(h.data() + 136, 12, "%011o", 0);
    h[156] = type;
    const QByteArray target = link.toUtf8();
    std::memcpy(h.data() + 157, target.constData(), size_t(std::min<qsizetype>(target.size(), 100)));
    std::memcpy(h.data() + 257, "ustar\0" "00", 8);
    std::memset(h.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (char c : h)
        sum += uchar(c);
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    h[155] = ' ';
    return h;
}

inline QByteArray tar(const std::vector<TarEntry>& entries, bool end = true)
{
    QByteArray out;
    for (const TarEntry& e : entries) {
        if (e.path.toUtf8().size() > 100) {
            // A GNU long name for the entry that follows.
            QByteArray name = e.path.toUtf8() + '\0';
            out += tarHeader(QStringLiteral("././@LongLink"), name.size(), 'L', 0644, {});
            out += name + QByteArray((512 - name.size() % 512) % 512, '\0');
        }
        out += tarHeader(e.path, e.type == '0' ? e.data.size() : 0, e.type, e.mode, e.link);
        if (e.type == '0') {
            out += e.data;
            out += QByteArray((512 - e.data.size() % 512) % 512, '\0');
        }
    }
    if (end)
        out += QByteArray(1024, '\0');
    return out;
}

inline QByteArray gzip(const QByteArray& data)
{
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// A package in the installed layout: VERSION, bin/velmora and share/velmora with one file.
inline std::vector<TarEntry> packageEntries(const QString& version, const QByteArray& program = "#!/bin/sh\necho new\n",
                                            const QByteArray& marker = "new data\n")
{
    return {
        {QStringLiteral("VERSION"), version.toUtf8() + '\n'},
        {QStringLiteral("bin/"), {}, '5', 0755},
        {QStringLiteral("bin/velmora"), program, '0', 0755},
        {QStringLiteral("share/"), {}, '5', 0755},
        {QStringLiteral("share/velmora/"), {}, '5', 0755},
        {QStringLiteral("share/velmora/marker"), marker},
    };
}

inline QByteArray feed(const QString& version, const QString& url, qint64 length, const QByteArray& signature,
                       const QString& display = {})
{
    QJsonObject item{{QStringLiteral("version"), version},
                     {QStringLiteral("url"), url},
                     {QStringLiteral("length"), double(length)},
                     {QStringLiteral("ed25519"), QString::fromLatin1(signature.toBase64())}};
    if (!display.isEmpty())
        item.insert(QStringLiteral("displayVersion"), display);
    return QJsonDocument(QJsonObject{{QStringLiteral("items"), QJsonArray{item}}}).toJson();
}

// Answers GET requests on 127.0.0.1 from a table of paths; a path marked stalled never
// gets an answer. Served by the event loop of the thread it lives in.
class LoopbackServer : public QObject {
public:
    LoopbackServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    void serve(const QString& path, const QByteArray& body) { routes_[path] = body; }
    void stall(const QString& path) { stalled_ << path; }
    // A path answered with a large announced length but one byte every intervalMs.
    void drip(const QString& path, int intervalMs) { drips_[path] = intervalMs; }
    // A path answered without a length and with bytes for as long as the client reads;
    // only a little waits in the socket at a time, so the client sets the pace.
    void endless(const QString& path) { endless_ << path; }
    int requests() const { return requests_; }
    qint64 bodyBytesSent() const { return sent_; }

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        ++requests_;
        const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
        const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
        pending_.remove(socket);
        if (stalled_.contains(path))
            return;
        if (const auto interval = drips_.constFind(path); interval != drips_.cend()) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
            auto* timer = new QTimer(socket);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket] {
                socket->write("x");
                ++sent_;
            });
            timer->start(*interval);
            return;
        }
        if (endless_.contains(path)) {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            auto more = [this, socket] {
                while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) {
                    socket->write(QByteArray(64 * 1024, 'x'));
                    sent_ += 64 * 1024;
                }
            };
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
            more();
            return;
        }
        const auto route = routes_.constFind(path);
        const QByteArray body = route == routes_.cend() ? QByteArray("not here") : *route;
        const QByteArray status = route == routes_.cend() ? "404 Not Found" : "200 OK";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QString, QByteArray> routes_;
    QSet<QString> stalled_;
    QHash<QString, int> drips_;
    QSet<QString> endless_;
    qint64 sent_ = 0;
    QHash<QTcpSocket*, QByteArray> pending_;
    int requests_ = 0;
};

} // namespace UpdateTestSupport
