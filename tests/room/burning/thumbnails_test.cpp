// Pictures of files: the thumbnail cache when current, the file decoded small, the type's
// icon or a drawn sheet; made away from the main thread and handed back on it.
#include "BurnDoubles.h"

#include "platform/gpu/Gpu.h"

#include <gtest/gtest.h>

#include <QThread>

#include <map>
#include <QUrl>

#include <sys/stat.h>

using namespace burntest;

TEST(Thumbnails, PicturesAreDecodedSmallAndNeverEnlarged)
{
    QTemporaryDir dir;
    struct Case {
        QSize image, picture;
    };
    for (const Case& c : { Case { { 640, 480 }, { 256, 192 } }, Case { { 100, 40 }, { 100, 40 } },
                           Case { { 300, 1200 }, { 64, 256 } }, Case { { 256, 256 }, { 256, 256 } } }) {
        QImage image(c.image, QImage::Format_RGB32);
        image.fill(QColor(10, 120, 200));
        const QString path = dir.path() + QStringLiteral("/%1x%2.png").arg(c.image.width()).arg(c.image.height());
        ASSERT_TRUE(image.save(path));
        const QImage decoded = FileThumbnailer::decoded(path, 256);
        EXPECT_EQ(decoded.size(), c.picture) << path.toStdString();
        EXPECT_EQ(FileThumbnailer::pictureNow(path, 256, {}).size(), c.picture);
    }
    // Not a picture: nothing decoded, but there is always something to show.
    const QString text = makeFile(dir.path(), QStringLiteral("notes.txt"));
    EXPECT_TRUE(FileThumbnailer::decoded(text, 256).isNull());
    const QImage sheet = FileThumbnailer::pictureNow(text, 256, {});
    ASSERT_FALSE(sheet.isNull());
    EXPECT_LE(std::max(sheet.width(), sheet.height()), 256);
    const QImage folder = FileThumbnailer::pictureNow(dir.path(), 256, {});
    ASSERT_FALSE(folder.isNull());
    EXPECT_LE(std::max(folder.width(), folder.height()), 256);
}

TEST(Thumbnails, TheCacheIsUsedOnlyWhenItsThumbnailIsCurrent)
{
    QTemporaryDir dir;
    const QString file = makeFile(dir.path(), QStringLiteral("report.odt"), "not really a document");
    const QString cache = dir.path() + QStringLiteral("/cache");
    QDir().mkpath(cache + QStringLiteral("/thumbnails/large"));
    const QString absolute = QFileInfo(file).absoluteFilePath();
    const auto store = [&](qint64 mtime) {
        QImage thumb(256, 181, QImage::Format_ARGB32);
        thumb.fill(QColor(250, 0, 0));
        thumb.setText(QStringLiteral("Thumb::URI"), QString::fromUtf8(QUrl::fromLocalFile(absolute).toEncoded()));
        thumb.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        ASSERT_TRUE(thumb.save(cache + QStringLiteral("/thumbnails/large/") + FileThumbnailer::cacheName(absolute)
                               + QStringLiteral(".png")));
    };
    const qint64 mtime = QFileInfo(file).lastModified().toSecsSinceEpoch();
    store(mtime);
    QImage got = FileThumbnailer::cachedThumbnail(file, 256, cache);
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(got.size(), QSize(256, 181));
    EXPECT_EQ(got.pixelColor(10, 10), QColor(250, 0, 0));
    const QSize small = FileThumbnailer::cachedThumbnail(file, 128, cache).size();
    EXPECT_EQ(small.width(), 128);
    EXPECT_NEAR(small.height(), 90.5, 1);
    FileThumbnailer::Sources sources;
    sources.cacheHome = cache;
    EXPECT_EQ(FileThumbnailer::pictureNow(file, 256, sources).pixelColor(10, 10), QColor(250, 0, 0));
    // The file changed since: the thumbnail is stale.
    store(mtime - 60);
    EXPECT_TRUE(FileThumbnailer::cachedThumbnail(file, 256, cache).isNull());
}

TEST(Thumbnails, SpecialFilesDoNotHangThePicture)
{
    QTemporaryDir dir;
    const QString fifo = dir.path() + QStringLiteral("/pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Nothing writes to the pipe: reading it would wait for ever.
    const QImage image = FileThumbnailer::pictureNow(fifo, 256, {});
    EXPECT_FALSE(image.isNull());
}

TEST(Thumbnails, ThePictureIsHandedBackLaterOnTheMainThread)
{
    QTemporaryDir dir;
    QImage big(2400, 1600, QImage::Format_RGB32);
    big.fill(QColor(30, 160, 90));
    const QString path = dir.path() + QStringLiteral("/big.png");
    ASSERT_TRUE(big.save(path));
    FileThumbnailer thumbnails;
    QObject context;
    bool done = false;
    QImage got;
    QThread* thread = nullptr;
    thumbnails.picture(path, 256, &context, [&](QImage image) {
        got = std::move(image);
        thread = QThread::currentThread();
        done = true;
    });
    EXPECT_FALSE(done);   // never inside the call
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(got.width(), 256);
    EXPECT_NEAR(got.height(), 170.7, 1);

    // A context gone meanwhile gets nothing.
    auto gone = std::make_unique<QObject>();
    bool called = false;
    thumbnails.picture(path, 256, gone.get(), [&](QImage) { called = true; });
    gone.reset();
    QThreadPool::globalInstance()->waitForDone();
    spinFor(50);
    EXPECT_FALSE(called);
}

TEST(Thumbnails, AFilesPictureBecomesATextureOnTheMainThread)
{
    QTemporaryDir dir;
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(200, 40, 40));
    const QString path = dir.path() + QStringLiteral("/photo.jpg");
    ASSERT_TRUE(photo.save(path));
    const QString text = makeFile(dir.path(), QStringLiteral("notes.txt"));

    Defaults store;
    FakeAlerts alerts;
    FakeTrash trash;
    FileThumbnailer thumbnails;
    BurnServices services(store, alerts, trash, thumbnails, [] { return QStringList {}; });
    std::map<QString, GpuTexturePtr> got;
    for (const QString& file : { path, text })
        services.picture(file, qApp, [&got, file](GpuTexturePtr texture) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            got[file] = std::move(texture);
        });
    ASSERT_TRUE(spinUntil([&] { return got.size() == 2; }, 30000));   // the icon lookup is slow under load
    ASSERT_TRUE(got[path]);
    EXPECT_EQ(QSize(got[path]->width(), got[path]->height()), QSize(256, 192));
    ASSERT_TRUE(got[text]);
    EXPECT_LE(std::max(got[text]->width(), got[text]->height()), 256);
}
