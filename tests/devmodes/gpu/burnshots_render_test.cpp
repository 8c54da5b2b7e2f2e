// The burn test, the burn video and the snowball test drawn for real: their frames, files
// and printed lines; the file's picture waited for without blocking the main thread; the
// clip description and printed numbers under a locale with a decimal comma.
#include "devmodes/BurnShots.h"
#include "devmodes/SnowballPlay.h"

#include "../GermanLocale.h"
#include "fireplace/FireModel.h"
#include "platform/Thumbnails.h"
#include "room/RoomScene.h"
#include "room/RoomView.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A picture to burn: a page with a coloured band, as a PNG in `dir`.
QString pagePicture(const QTemporaryDir& dir)
{
    QImage page(180, 240, QImage::Format_RGB32);
    page.fill(QColor(245, 245, 235));
    QPainter p(&page);
    p.fillRect(QRect(0, 0, 180, 60), QColor(40, 90, 200));
    p.end();
    const QString path = dir.filePath(QStringLiteral("page.png"));
    page.save(path);
    return path;
}

QStringList files(const QDir& dir) { return dir.entryList(QDir::Files, QDir::Name); }

QRectF firebox(const QString& room, const QString& time)
{
    const std::shared_ptr<const RoomScene> scene = RoomScene::load(room);
    if (!scene)
        return {};
    RoomView view(QSizeF(1440, 900), scene, FireModel::shared(), nullptr);
    view.show(time);
    return view.rect(scene->layout().firebox);
}

// A thumbnailer that never answers.
class Silent final : public Thumbnailer {
public:
    void picture(const QString&, int, QObject*, std::function<void(QImage)>) override { ++asked; }
    int asked = 0;
};

// Brightest channel anywhere in the picture.
int brightest(const QImage& picture)
{
    int most = 0;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3) {
            const QRgb p = picture.pixel(x, y);
            most = std::max({most, qRed(p), qGreen(p), qBlue(p)});
        }
    return most;
}

} // namespace

TEST(BurnTestRender, FramesCutAroundTheFireAndTheCountLine)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = pagePicture(dir);
    const QDir out(dir.filePath(QStringLiteral("out")));
    QDir().mkpath(out.path());
    QStringList printed;
    // 3.14 s at 2 frames per second: 6 frames.
    RenderTest::burnTest(QStringLiteral("lodge,night,") + page + QStringLiteral(",2"), out,
                         [&](const QString& line) { printed << line; });
    EXPECT_EQ(printed, QStringList {"burn test: 6 frames"});
    ASSERT_EQ(files(out), (QStringList {"burn_0000.png", "burn_0001.png", "burn_0002.png", "burn_0003.png",
                                        "burn_0004.png", "burn_0005.png"}));
    const QRect crop = RenderTest::burnTestCrop(firebox(QStringLiteral("lodge"), QStringLiteral("night")));
    ASSERT_FALSE(crop.isEmpty());
    for (const QString& name : files(out)) {
        const QImage frame(out.filePath(name));
        EXPECT_EQ(frame.size(), crop.size()) << name.toStdString();
        // The fire burns in every frame.
        EXPECT_GT(brightest(frame), 200) << name.toStdString();
    }
}

TEST(BurnTestRender, PictureWaitRunsTheMainThreadAndEndsAtTheDeadline)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir out(dir.path());
    Silent silent;
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    QStringList printed;
    const auto print = [&](const QString& line) { printed << line; };
    RenderTest::burnTest(QStringLiteral("lodge,night,nothing.png"), out, print, {&silent, std::chrono::milliseconds(300)});
    RenderTest::burnVideo(QStringLiteral("lodge,night,nothing.png,4,1,0"), out, print, {&silent, std::chrono::milliseconds(300)});
    EXPECT_EQ(silent.asked, 2);
    EXPECT_EQ(printed, (QStringList {"no picture of nothing.png", "no picture of nothing.png"}));
    // The main thread's own timers ran while the pictures were awaited.
    EXPECT_GE(ticks, 5);
    EXPECT_TRUE(files(out).isEmpty()) << files(out).join(' ').toStdString();
}

TEST(BurnTestRender, UsageAndRefusalsWriteNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = pagePicture(dir);
    const QDir out(dir.filePath(QStringLiteral("out")));
    QDir().mkpath(out.path());
    QStringList printed;
    const auto print = [&](const QString& line) { printed << line; };
    RenderTest::burnTest(QStringLiteral("lodge,night"), out, print);
    RenderTest::burnTest(QStringLiteral("nosuchroom,night,") + page, out, print);
    RenderTest::burnTest(QStringLiteral("lodge,night,") + page + QStringLiteral(",-12"), out, print);
    RenderTest::burnVideo(QStringLiteral("lodge,night,") + page + QStringLiteral(",30,4"), out, print);
    RenderTest::burnVideo(QStringLiteral("lodge,night,") + page + QStringLiteral(",30,inf,0"), out, print);
    RenderTest::burnVideo(QStringLiteral("lodge,night,") + page + QStringLiteral(",1e6,3600,0"), out, print);
    ASSERT_EQ(printed.size(), 6);
    EXPECT_EQ(printed[0], "TOLVEK_BURN_TEST=scene,time,file[,fps]");
    EXPECT_EQ(printed[1], "TOLVEK_BURN_TEST=scene,time,file[,fps]");
    EXPECT_EQ(printed[2], "TOLVEK_BURN_TEST: the frame rate must be a finite number, 0 or more, not -12");
    EXPECT_EQ(printed[3], "TOLVEK_BURN_VIDEO=scene,time,file,fps,seconds,dropAt");
    EXPECT_EQ(printed[4], "TOLVEK_BURN_VIDEO: the length in seconds must be a finite number, 0 or more, not inf");
    EXPECT_TRUE(printed[5].startsWith("TOLVEK_BURN_VIDEO: 3600 seconds at 1e+06 frames per second")) << printed[5].toStdString();
    EXPECT_TRUE(files(out).isEmpty()) << files(out).join(' ').toStdString();
}

TEST(BurnVideoRender, ClipAndFramesUnderADecimalCommaLocale)
{
    testlocale::German german;
    ASSERT_TRUE(german.active()) << "no German locale (the locales package and localedef)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = pagePicture(dir);
    const QDir out(dir.filePath(QStringLiteral("out")));
    QDir().mkpath(out.path());
    QStringList printed;
    // Int(1.5 s x 2.5 fps) = 3 frames, the paper thrown at 0.4 s (frame 1).
    RenderTest::burnVideo(QStringLiteral("lodge,night,") + page + QStringLiteral(",2.5,1.5,0.4"), out,
                          [&](const QString& line) { printed << line; });

    const QRectF box = firebox(QStringLiteral("lodge"), QStringLiteral("night"));
    const QRect crop = RenderTest::burnVideoCrop(box);
    ASSERT_FALSE(crop.isEmpty());
    EXPECT_EQ(printed, QStringList {RenderTest::burnVideoLine(3, crop)});
    EXPECT_TRUE(printed.value(0).endsWith(QStringLiteral(".0)"))) << printed.value(0).toStdString();
    ASSERT_EQ(files(out), (QStringList {"clip.json", "v_0000.png", "v_0001.png", "v_0002.png"}));

    QFile clip(out.filePath(QStringLiteral("clip.json")));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray json = clip.readAll();
    EXPECT_EQ(json, RenderTest::clipJson(crop, RenderTest::dropInCrop(RenderTest::burnVideoDrop(box), crop), 2.5, 0.4));
    // One line, dots for decimals, the frame rate and throw time in their shortest form.
    const QRegularExpression shape(QStringLiteral(
        R"(^\{"crop": \[\d+, \d+, \d+, \d+\], "drop": \[-?\d+\.\d, -?\d+\.\d\], "fps": 2\.5, "dropAt": 0\.4\}$)"));
    EXPECT_TRUE(shape.match(QString::fromUtf8(json)).hasMatch()) << json.toStdString();

    for (const QString& name : files(out).filter(QStringLiteral(".png"))) {
        const QImage frame(out.filePath(name));
        EXPECT_EQ(frame.size(), crop.size()) << name.toStdString();
        EXPECT_GT(brightest(frame), 200) << name.toStdString();
    }
}

TEST(SnowballRender, BlizzardWritesOnePictureAndOneLine)
{
    testlocale::German german;
    ASSERT_TRUE(german.active()) << "no German locale (the locales package and localedef)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir out(dir.path());
    const QByteArray saved = qgetenv("TOLVEK_SNOWBALL_TEST");
    qputenv("TOLVEK_SNOWBALL_TEST", "blizzard");
    QStringList printed;
    RenderTest::snowballTest(out, [&](const QString& line) { printed << line; });
    qputenv("TOLVEK_SNOWBALL_TEST", saved);

    ASSERT_EQ(printed.size(), 1);
    const QRegularExpression line(QStringLiteral(R"(^blizzard: (\d+) flakes, step \d+\.\d{3} ms$)"));
    const QRegularExpressionMatch m = line.match(printed[0]);
    ASSERT_TRUE(m.hasMatch()) << printed[0].toStdString();
    EXPECT_GT(m.captured(1).toInt(), 100);
    ASSERT_EQ(files(out), QStringList {"blizzard.png"});
    const QImage picture(out.filePath(QStringLiteral("blizzard.png")));
    EXPECT_EQ(picture.size(), QSize(1440, 900));
    // Flakes whiten the dark sky in many places.
    int white = 0;
    for (int y = 30; y < 900; y += 2)
        for (int x = 600; x < 800; x += 2) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200)
                ++white;
        }
    EXPECT_GT(white, 20);
}
