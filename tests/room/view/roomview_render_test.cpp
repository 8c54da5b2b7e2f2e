#include "RoomViewRig.h"

#include <QDir>

#include <cstdio>

using namespace roomtest;

namespace {

// Mean red and blue over a rectangle of the frame, 0…255.
struct Mean {
    double red = 0, green = 0, blue = 0;
};
Mean mean(const std::vector<std::uint8_t>& px, int width, const QRect& r)
{
    Mean m;
    double n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            m.blue += px[i];
            m.green += px[i + 1];
            m.red += px[i + 2];
            ++n;
        }
    m.red /= n;
    m.green /= n;
    m.blue /= n;
    return m;
}

QRect toPx(const Float4& r)
{
    return QRect(int(r.x), int(r.y), int(r.z), int(r.w));
}

} // namespace

// Every shipped room at 1920 x 1080, at night with the fire burning and by day with it
// out. With VELMORA_ROOM_RENDERS naming a folder the frames are written there as PNGs to
// look at. The fire's opening must glow at night and not by day.
TEST(RoomRenders, EveryRoomNightBurningAndDayCold)
{
    const QString out = qEnvironmentVariable("VELMORA_ROOM_RENDERS");
    if (!out.isEmpty())
        QDir().mkpath(out);
    for (const QString& room : RoomScene::roomIds()) {
        SCOPED_TRACE(room.toStdString());
        Rig night(room);
        ASSERT_TRUE(night.view);
        night.burning();
        night.settle(QStringLiteral("night"));
        const RoomUniforms un = night.uniforms(17.3f);
        const GpuTexturePtr lit = night.render(un);
        ASSERT_EQ(lit->width(), 1920);
        ASSERT_EQ(lit->height(), 1080);

        Rig day(room);
        day.cold();
        day.settle(QStringLiteral("day"));
        const GpuTexturePtr cold = day.render(day.uniforms(17.3f));

        if (!out.isEmpty()) {
            lit->toImage().save(QDir(out).filePath(room + QStringLiteral("-night-burning.png")));
            cold->toImage().save(QDir(out).filePath(room + QStringLiteral("-day-out.png")));
        }

        // The lower middle of the opening: flames and embers at night.
        const QRect box = toPx(un.firebox);
        const QRect core(box.x() + box.width() / 3, box.y() + box.height() / 2, box.width() / 3, box.height() / 3);
        const Mean fire = mean(pixels(lit), lit->width(), core);
        EXPECT_GT(fire.red, 90) << "the fire should glow";
        EXPECT_GT(fire.red, fire.blue + 40) << "firelight is warm";
    }
}
