// The eight rooms shipped in assets/rooms: every one loads with all its paintings, and
// its layout agrees with the pictures painted from it.

#include "room/RoomScene.h"

#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString roomsFolder() { return QStringLiteral(VELMORA_SOURCE_DIR "/assets/rooms"); }

std::shared_ptr<const RoomScene> shipped(const QString& name)
{
    QString error;
    auto scene = RoomScene::load(name, {roomsFolder()}, &error);
    EXPECT_TRUE(scene) << name.toStdString() << ": " << error.toStdString();
    return scene;
}

QRect pixels(const LayoutRect& f, const QSize& size)
{
    return QRectF(f[0] * size.width(), f[1] * size.height(), f[2] * size.width(), f[3] * size.height()).toRect();
}

double meanLuminance(const QImage& image, const QRect& area)
{
    double sum = 0;
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            sum += qGray(image.pixel(x, y));
            ++n;
        }
    return n ? sum / n : 0;
}

class ShippedRoom : public ::testing::TestWithParam<QString> {};

} // namespace

TEST_P(ShippedRoom, LoadsWithEveryPaintingColdAndLit)
{
    const auto scene = shipped(GetParam());
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->times(), RoomScene::timesOfDay());
    const bool pixel = scene->layout().artPixel() > 0;
    for (const QString& time : RoomScene::timesOfDay()) {
        SCOPED_TRACE(time.toStdString());
        const QString cold = scene->url(time, false), lit = scene->url(time, true);
        EXPECT_NE(cold, lit) << "every time of day has a lit painting";
        for (const QString& file : {cold, lit}) {
            const QImage image(file);
            ASSERT_FALSE(image.isNull()) << file.toStdString();
            EXPECT_EQ(image.size(), QSize(1920, 1080));
        }
    }
    if (pixel) {
        // Pixel rooms: a 320 x 180 grid scaled by the layout's art pixel.
        EXPECT_EQ(scene->layout().artPixel() * 320, 1920);
    }
}

TEST_P(ShippedRoom, LayoutMatchesItsPictures)
{
    const auto scene = shipped(GetParam());
    ASSERT_TRUE(scene);
    const RoomLayout& layout = scene->layout();
    const QImage day(scene->url(QStringLiteral("day"), false));
    ASSERT_FALSE(day.isNull());

    // Two log pictures with transparency, used by the painted logs.
    const QStringList logs = scene->logSpriteURLs();
    ASSERT_EQ(logs.size(), 2);
    for (const QString& file : logs) {
        const QImage log(file);
        ASSERT_FALSE(log.isNull());
        EXPECT_TRUE(log.hasAlphaChannel());
        EXPECT_EQ(qAlpha(log.pixel(0, 0)), 0) << "the corners are transparent";
        EXPECT_EQ(qAlpha(log.pixel(log.width() / 2, log.height() / 2)), 255);
    }
    ASSERT_TRUE(layout.logLayers);
    EXPECT_EQ(layout.logLayers->size(), 3u);
    EXPECT_TRUE(layout.dragSprite(2));
    for (int n = 1; n <= 3; ++n)
        EXPECT_LT(layout.logTopFraction(n), 1.0);

    // The grate picture spans the firebox: opaque bars, open in between.
    if (auto grate = scene->grateURL()) {
        const QImage g(*grate);
        ASSERT_FALSE(g.isNull());
        const QRect box = pixels(layout.firebox, day.size());
        EXPECT_NEAR(g.width(), box.width(), 2);
        EXPECT_NEAR(g.height(), box.height(), 2);
        int opaque = 0, clear = 0;
        for (int y = 0; y < g.height(); ++y)
            for (int x = 0; x < g.width(); ++x)
                (qAlpha(g.pixel(x, y)) > 128 ? opaque : clear)++;
        EXPECT_GT(opaque, 0);
        EXPECT_GT(clear, opaque) << "the fire shows through the grate";
    }

    // Every pane lies on glass in the mask, which covers the glass rectangle.
    if (layout.hasPanes()) {
        const auto mask = layout.usableGlassMask();
        ASSERT_TRUE(mask);
        const auto file = scene->glassMaskURL();
        ASSERT_TRUE(file);
        const QImage m(*file);
        ASSERT_FALSE(m.isNull());
        const QRect area = pixels(mask->rect, day.size());
        EXPECT_NEAR(m.width(), area.width(), 2);
        EXPECT_NEAR(m.height(), area.height(), 2);
        for (const LayoutRect& pane : layout.usedPanes()) {
            const QRect p = pixels(pane, day.size());
            ASSERT_TRUE(area.contains(p.center()));
            // Most of each pane is glass; a plant or a curtain may stand in front of a part.
            int glass = 0, samples = 0;
            for (int y = p.top(); y <= p.bottom(); y += 3)
                for (int x = p.left(); x <= p.right(); x += 3) {
                    const QPoint q = (QPoint(x, y) - area.topLeft()) * m.width() / area.width();
                    glass += qRed(m.pixel(q.x(), std::min(q.y(), m.height() - 1))) > 128;
                    ++samples;
                }
            EXPECT_GT(glass, samples / 3);
        }
    }

    // The firebox is painted as a dark opening (the fire is drawn live).
    if (!layout.isOpenFire()) {
        const QRect box = pixels(layout.firebox, day.size());
        const QRect opening(box.left() + box.width() / 4, box.top() + box.height() / 3, box.width() / 2, box.height() / 3);
        EXPECT_LT(meanLuminance(day, opening), 0.6 * meanLuminance(day, day.rect()));
    }

    // The basket and the matchbox lie within the picture, clear of the screen edges that
    // a 4:3 screen crops away.
    EXPECT_GT(layout.basket[0], 0.125);
    EXPECT_LT(layout.basket[0] + layout.basket[2], 0.875);
    EXPECT_GT(layout.matchbox[0], 0.125);
    EXPECT_LT(layout.matchbox[0], 0.875);
}

TEST_P(ShippedRoom, AmbienceUsesOnlyTheShippedLoops)
{
    const auto scene = shipped(GetParam());
    ASSERT_TRUE(scene);
    const QSet<QString> loops = {QStringLiteral("rain"), QStringLiteral("wind"), QStringLiteral("birds"),
                                 QStringLiteral("crickets"), QStringLiteral("lake")};
    for (const QString& time : RoomScene::timesOfDay()) {
        const auto loop = scene->ambience(time);
        ASSERT_TRUE(loop) << "every room has a sound for " << time.toStdString();
        EXPECT_TRUE(loops.contains(*loop)) << loop->toStdString();
        if (scene->weather() == Weather::rain && time != QStringLiteral("dawn") && time != QStringLiteral("day")) {
            EXPECT_EQ(*loop, QStringLiteral("rain"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, ShippedRoom, ::testing::ValuesIn(RoomScene::roomIds()),
                         [](const auto& info) { return info.param.toStdString(); });

TEST(ShippedRooms, SeasonsAndWeatherAgree)
{
    struct Expect {
        const char* room;
        Season season;
        Weather weather;
    };
    const Expect expected[] = {
        {"lodge", Season::winter, Weather::snow},        {"pixelcabin", Season::winter, Weather::snow},
        {"pixelvillage", Season::winter, Weather::snow}, {"pixelblossom", Season::spring, Weather::rain},
        {"pixelcamp", Season::summer, Weather::snow},    {"maple", Season::autumn, Weather::rain},
        {"pixelstudy", Season::winter, Weather::snow},   {"pixellake", Season::autumn, Weather::rain},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.room);
        const auto scene = shipped(QString::fromLatin1(e.room));
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->season(), e.season);
        EXPECT_EQ(scene->weather(), e.weather);
        // Snow falls only behind panes (and over an open fire's whole scene with panes):
        // no room outside winter may show any.
        if (e.season != Season::winter) {
            EXPECT_TRUE(!scene->layout().hasPanes() || e.weather == Weather::rain);
        }
    }
    const auto camp = shipped(QStringLiteral("pixelcamp"));
    ASSERT_TRUE(camp);
    EXPECT_TRUE(camp->layout().isOpenFire());
    EXPECT_FALSE(camp->layout().hasPanes());
}
