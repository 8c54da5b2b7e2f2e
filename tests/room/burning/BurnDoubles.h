#pragma once

// Doubles of what burning reaches outside the program, and small helpers of the burning
// tests.

#include "platform/Alerts.h"
#include "platform/Defaults.h"
#include "platform/Thumbnails.h"
#include "platform/Trash.h"
#include "room/Burning.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <ostream>

// Test messages show strings as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace burntest {

// The files moved so far, in name order (moves of different papers may finish in any order).
inline std::vector<QString> sorted(std::vector<QString> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}
inline std::vector<QString> sorted(const QStringList& paths)
{
    return sorted(std::vector<QString>(paths.begin(), paths.end()));
}

struct Told {
    QString message;
    QString informative;
};

// Alerts that record what they show; the question gives a set answer. While a question is
// "open" the double can run the event loop (as a modal box does), so drops arriving then
// are seen.
class FakeAlerts final : public Alerts {
public:
    void tell(const QString& message, const QString& informative) override { told.push_back({ message, informative }); }
    bool ask(const QString& message, const QString& informative, const QString& first, const QString& second) override
    {
        if (open)
            overlapped = true;
        open = true;
        asked.push_back({ message, informative });
        buttons = { first, second };
        if (whileOpen)
            whileOpen();
        open = false;
        return answer;
    }

    std::vector<Told> told;
    std::vector<Told> asked;
    std::pair<QString, QString> buttons;
    bool answer = true;
    bool open = false;
    bool overlapped = false;
    std::function<void()> whileOpen;
};

// A Trash that records moves. Files listed in noTrash are on a disk without one; files in
// failing fail to move with "Permission denied".
class FakeTrash final : public Trash {
public:
    bool hasTrash(const QString& path) const override { return !noTrash.contains(path); }
    std::optional<QString> moveToTrash(const QString& path) override
    {
        std::lock_guard lock(mutex);
        if (failing.contains(path))
            return QStringLiteral("Permission denied");
        moved.push_back(path);
        return std::nullopt;
    }
    std::vector<QString> movedNow()
    {
        std::lock_guard lock(mutex);
        return moved;
    }

    QSet<QString> noTrash;
    QSet<QString> failing;
    std::mutex mutex;
    std::vector<QString> moved;
};

// Pictures handed back later on the main queue: a plain sheet of `size`, or none for the
// files in `none`.
class FakeThumbnailer final : public Thumbnailer {
public:
    void picture(const QString& path, int maxSide, QObject* context, std::function<void(QImage)> done) override
    {
        requested << path;
        QImage image;
        if (!none.contains(path)) {
            image = QImage(size, QImage::Format_RGBA8888_Premultiplied);
            image.fill(QColor(240, 236, 228));
        }
        sides << maxSide;
        QPointer<QObject> guard(context);
        auto deliver = [guard, image, done = std::move(done)] {
            if (guard)
                done(image);
        };
        if (hold)
            pending.push_back(std::move(deliver));
        else
            QTimer::singleShot(0, QCoreApplication::instance(), std::move(deliver));
    }
    // Hands over the pictures held back.
    void release()
    {
        auto now = std::move(pending);
        pending.clear();
        for (auto& deliver : now)
            deliver();
    }

    bool hold = false;
    std::vector<std::function<void()>> pending;
    QSize size { 200, 150 };
    QSet<QString> none;
    QStringList requested;
    QList<int> sides;
};

// A set of services of doubles with a store of its own; `guarded` are the protected paths.
struct Services {
    Defaults store;
    FakeAlerts alerts;
    FakeTrash trash;
    FakeThumbnailer thumbnails;
    QStringList guarded;
    BurnServices services { store, alerts, trash, thumbnails, [this] { return guarded; } };
};

// Processes events until the condition holds or the time is up.
inline bool spinUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Lets queued work run for a while (for checks that something does not happen).
inline void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A file of a few bytes at dir/name; its path.
inline QString makeFile(const QString& dir, const QString& name, const QByteArray& bytes = "velmora test\n")
{
    const QString path = dir + QLatin1Char('/') + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

} // namespace burntest
