// The room fire test and the render test's site tests drawn for real: the files each
// writes, their sizes, the closing lines, and fire where the firebox is.
#include "devmodes/EffectShots.h"
#include "devmodes/FireShots.h"
#include "devmodes/RoomShots.h"
#include "fireplace/FireModel.h"
#include "room/RoomScene.h"
#include "room/RoomView.h"

#include "../DevEnvironment.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

using Vars = DevEnvironment::Vars;

using Environment = DevEnvironment;

QStringList files(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    names.sort();
    return names;
}

QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

QSize sizeOf(const QString& path) { return QImage(path).size(); }

// Pixels with the colour of flame: bright, red above green above blue by a margin.
int flamePixels(const QImage& picture, const QRect& area)
{
    int n = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 90 && qRed(p) > qBlue(p) + 100)
                ++n;
        }
    return n;
}

// The firebox of a room in a 1440 x 900 picture, one pixel per point.
QRect firebox(const QString& room)
{
    const auto scene = RoomScene::load(room);
    if (!scene)
        return {};
    RoomView view(QSizeF(1440, 900), scene, FireModel::shared(), nullptr);
    return view.rect(scene->layout().firebox).toAlignedRect();
}

// The union of a room's window panes in a 1440 x 900 picture.
QRect panes(const QString& room)
{
    const auto scene = RoomScene::load(room);
    if (!scene)
        return {};
    RoomView view(QSizeF(1440, 900), scene, FireModel::shared(), nullptr);
    QRectF all;
    for (const LayoutRect& pane : scene->layout().usedPanes())
        all = all.united(view.rect(pane));
    return all.toAlignedRect();
}

} // namespace

TEST(SiteFramesRender, StepsAndFramePairsAtFullSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Environment env(Vars {{"TOLVEK_SITE_FRAMES", "lodge,night,2,24"}});
    QStringList printed;
    RenderTest::run({"velmora", "--render-test", dir.path()}, [&](const QString& line) { printed << line; });

    EXPECT_EQ(printed, QStringList {QStringLiteral("site frames: 2 × 2")});
    EXPECT_EQ(files(dir.path()), sorted({"step_log.png", "step_match.png", "step_burn.png", "cold_0000.png",
                                         "cold_0001.png", "lit_0000.png", "lit_0001.png"}));
    for (const QString& name : files(dir.path()))
        EXPECT_EQ(sizeOf(dir.filePath(name)), QSize(1440, 900)) << name.toStdString();

    const QRect box = firebox(QStringLiteral("lodge"));
    ASSERT_FALSE(box.isEmpty());
    const int area = box.width() * box.height();
    const QImage burning = QImage(dir.filePath("step_burn.png"));
    const QImage lit0 = QImage(dir.filePath("lit_0000.png"));
    const QImage lit1 = QImage(dir.filePath("lit_0001.png"));
    const QImage cold = QImage(dir.filePath("cold_0000.png"));
    EXPECT_GT(flamePixels(burning, box), area / 200);
    EXPECT_GT(flamePixels(lit0, box), area / 200);
    EXPECT_LT(flamePixels(cold, box), area / 1000);
    // The flames move from one frame of the sequence to the next, 1/24 s later, and so does
    // the snow behind the panes of the cold room (no firelight changing there).
    EXPECT_NE(lit0.copy(box), lit1.copy(box));
    const QRect window = panes(QStringLiteral("lodge"));
    ASSERT_FALSE(window.isEmpty());
    EXPECT_NE(cold.copy(window), QImage(dir.filePath("cold_0001.png")).copy(window));
    // The match burns where it is held, low in the firebox; the carried log is not alight.
    const QRect matchArea(box.center().x() - 30 - 40, box.center().y() + 10 - 60, 80, 80);
    EXPECT_GT(flamePixels(QImage(dir.filePath("step_match.png")), matchArea), 20);
    EXPECT_EQ(flamePixels(QImage(dir.filePath("step_log.png")), box), 0);
}

TEST(SiteFireRender, EveryTimeOfDayWholeAndCropped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        Environment env(Vars {{"TOLVEK_SITE_FIRE", "lodge,2,24,520,380,400,300"}});
        QStringList printed;
        RenderTest::run({"velmora", "--render-test", dir.path()}, [&](const QString& line) { printed << line; });
        EXPECT_EQ(printed, QStringList {QStringLiteral("site fire: lodge 2 frames × 5")});
    }
    QStringList expected;
    for (const char* time : {"dawn", "day", "sunset", "dusk", "night"})
        expected << QStringLiteral("%1_full.png").arg(time) << QStringLiteral("%1_0000.png").arg(time)
                 << QStringLiteral("%1_0001.png").arg(time);
    EXPECT_EQ(files(dir.path()), sorted(expected));

    const QRect box = firebox(QStringLiteral("lodge"));
    const QRect crop(520, 380, 400, 300);
    ASSERT_TRUE(crop.contains(box));
    for (const char* time : {"dawn", "day", "sunset", "dusk", "night"}) {
        SCOPED_TRACE(time);
        const QImage full(dir.filePath(QStringLiteral("%1_full.png").arg(time)));
        const QImage first(dir.filePath(QStringLiteral("%1_0000.png").arg(time)));
        const QImage second(dir.filePath(QStringLiteral("%1_0001.png").arg(time)));
        EXPECT_EQ(full.size(), QSize(1440, 900));
        ASSERT_EQ(first.size(), QSize(400, 300));
        EXPECT_EQ(second.size(), QSize(400, 300));
        // The first crop is the whole picture's, and it shows the fire burning.
        EXPECT_EQ(first.convertToFormat(QImage::Format_ARGB32), full.copy(crop).convertToFormat(QImage::Format_ARGB32));
        EXPECT_GT(flamePixels(first, box.translated(-crop.topLeft())), box.width() * box.height() / 200);
        EXPECT_NE(first, second);
    }

    // A crop past the picture's corner is cut to what lies inside; count 0 draws nothing.
    QTemporaryDir corner;
    ASSERT_TRUE(corner.isValid());
    {
        Environment env(Vars {{"TOLVEK_SITE_FIRE", "pixelcabin,1,24,1300,800,400,300"}});
        RenderTest::run({"velmora", "--render-test", corner.path()}, [](const QString&) {});
    }
    EXPECT_EQ(files(corner.path()).size(), 10);
    EXPECT_EQ(sizeOf(corner.filePath("night_0000.png")), QSize(140, 100));
    EXPECT_EQ(sizeOf(corner.filePath("night_full.png")), QSize(1440, 900));

    QTemporaryDir none;
    ASSERT_TRUE(none.isValid());
    {
        Environment env(Vars {{"TOLVEK_SITE_FIRE", "lodge,0,24,520,380,400,300"}});
        QStringList printed;
        RenderTest::run({"velmora", "--render-test", none.path()}, [&](const QString& line) { printed << line; });
        EXPECT_EQ(printed, QStringList {QStringLiteral("site fire: lodge 0 frames × 5")});
    }
    EXPECT_TRUE(files(none.path()).isEmpty());
}

TEST(FireTestRender, NamedRoomGivesCropsAndTheWholeRoom)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("a/b"));
    QStringList printed;
    {
        Environment env(Vars {{"TOLVEK_FIRE_TEST", "maple,nosuchroom"}, {"TOLVEK_FIRE_TIME", "dusk"}});
        Bench::fireTest(folder, [&](const QString& line) { printed << line; });
    }
    EXPECT_EQ(printed, QStringList {QStringLiteral("fire test written to ") + QDir(folder).absolutePath()});
    EXPECT_EQ(files(folder), sorted({"maple_full_0.png", "maple_full_1.png", "maple_full_2.png", "maple_full_3.png",
                                     "maple_low_0.png", "maple_low_1.png", "maple_low_2.png", "maple_low_3.png",
                                     "maple_full_room.png"}));

    // The crop: the firebox grown by 12 % on each side at the view's own drawable size.
    const auto scene = RoomScene::load(QStringLiteral("maple"));
    ASSERT_TRUE(scene);
    RoomView view(QSizeF(1440, 900), scene, FireModel::shared(), nullptr);
    view.show(QStringLiteral("dusk"));
    const QSize drawable = view.drawableSize();
    const QRectF box = view.rect(scene->layout().firebox);
    const QRect crop = RoomShots::fireCrop(box, drawable.width() / 1440.0, drawable);
    ASSERT_FALSE(crop.isEmpty());

    const QImage room(QDir(folder).filePath("maple_full_room.png"));
    EXPECT_EQ(room.size(), drawable);
    EXPECT_FALSE(room.hasAlphaChannel());
    for (const QString& name : files(folder)) {
        if (name.endsWith(QLatin1String("_room.png")))
            continue;
        SCOPED_TRACE(name.toStdString());
        const QImage shot(QDir(folder).filePath(name));
        ASSERT_EQ(shot.size(), crop.size());
        EXPECT_FALSE(shot.hasAlphaChannel());
        EXPECT_GT(flamePixels(shot, shot.rect()), crop.width() * crop.height() / 100);
    }
    // The first crop is cut from the whole room.
    EXPECT_EQ(QImage(QDir(folder).filePath("maple_full_0.png")).convertToFormat(QImage::Format_RGB32),
              room.copy(crop).convertToFormat(QImage::Format_RGB32));

    // Set but empty: no jobs, only the closing line.
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    printed.clear();
    {
        Environment env(Vars {{"TOLVEK_FIRE_TEST", ""}});
        Bench::fireTest(empty.path(), [&](const QString& line) { printed << line; });
    }
    EXPECT_EQ(printed.size(), 1);
    EXPECT_TRUE(files(empty.path()).isEmpty());
}

TEST(FireTestRender, BuiltInJobsGiveFourCropsEachWithFire)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList printed;
    {
        Environment env(Vars {{"TOLVEK_FIRE_TIME", "day"}});   // only for rooms named by TOLVEK_FIRE_TEST
        Bench::fireTest(dir.path(), [&](const QString& line) { printed << line; });
    }
    EXPECT_EQ(printed.size(), 1);

    QStringList expected;
    for (const Bench::FireJob& job : Bench::fireJobs())
        for (int k = 0; k < 4; ++k)
            expected << QStringLiteral("%1_%2.png").arg(job.name).arg(k);
    ASSERT_EQ(expected.size(), 24);
    EXPECT_EQ(files(dir.path()), sorted(expected));

    for (const Bench::FireJob& job : Bench::fireJobs()) {
        SCOPED_TRACE(job.name.toStdString());
        const auto scene = RoomScene::load(job.scene);
        ASSERT_TRUE(scene);
        RoomView view(QSizeF(1440, 900), scene, FireModel::shared(), nullptr);
        view.show(job.time);
        const QSize drawable = view.drawableSize();
        const QRect crop = RoomShots::fireCrop(view.rect(scene->layout().firebox), drawable.width() / 1440.0, drawable);
        for (int k = 0; k < 4; ++k) {
            const QImage shot(QDir(dir.path()).filePath(QStringLiteral("%1_%2.png").arg(job.name).arg(k)));
            ASSERT_EQ(shot.size(), crop.size()) << k;
            // The low fire of the cabin is a few small flames on embers.
            const int least = job.intensity < 0.5f ? 20 : crop.width() * crop.height() / 100;
            EXPECT_GT(flamePixels(shot, shot.rect()), least) << k;
        }
    }
}
