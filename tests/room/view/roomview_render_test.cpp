#include "RoomViewRig.h"

#include <QDir>

#include <cstdio>

#include <cstdio>

using namespace roomtest;

namespace {

// Pixels of a frame within a rectangle that look like flame: bright, red-orange.
int flamePixels(const std::vector<std::uint8_t>& px, int width, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            const int blue = px[i], red = px[i + 2];
            if (red > 200 && blue < 110 && red - blue > 140)
                ++n;
        }
    return n;
}

QRect toPx(const Float4& r)
{
    return QRect(int(r.x), int(r.y), int(r.z), int(r.w));
}

} // namespace

// Every shipped room at 1920 x 1080, at night with the fire burning and by day with it
// out. With VELMORA_ROOM_RENDERS naming a folder the frames are written there as PNGs to
// look at. Flames show in the opening at night; none by day.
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
        const RoomUniforms ud = day.uniforms(17.3f);
        const GpuTexturePtr cold = day.render(ud);

        if (!out.isEmpty()) {
            lit->toImage().save(QDir(out).filePath(room + QStringLiteral("-night-burning.png")));
            cold->toImage().save(QDir(out).filePath(room + QStringLiteral("-day-out.png")));
        }
        const int burning = flamePixels(pixels(lit), lit->width(), toPx(un.firebox));
        const int daylight = flamePixels(pixels(cold), cold->width(), toPx(ud.firebox));
        EXPECT_GT(burning, 800) << "flames in the opening";
        std::printf("%s: %d flame pixels at night\n", qPrintable(room), burning);
        EXPECT_EQ(daylight, 0);
    }
}

// Moments worth a look: a log and a lit match carried over the room, the top log half
// burned away, smoke rising after the fire is put out, and a cross-fade half way.
TEST(RoomRenders, Moments)
{
    const QString out = qEnvironmentVariable("VELMORA_ROOM_RENDERS");
    auto save = [&](const GpuTexturePtr& frame, const QString& name) {
        if (!out.isEmpty())
            frame->toImage().save(QDir(out).filePath(name + QStringLiteral(".png")));
    };
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.burning();
    rig.settle(QStringLiteral("night"));
    const QRectF fire = rig.view->rect(rig.scene->layout().firebox);

    rig.view->setDrag(RoomView::Drag::log);
    rig.view->setDragPos(fire.center() + QPointF(-260, -40));
    const RoomUniforms withLog = rig.uniforms();
    const auto carried = pixels(rig.render(withLog));
    save(rig.render(withLog), QStringLiteral("lodge-drag-log"));
    rig.view->setDrag(RoomView::Drag::none);
    const auto empty = pixels(rig.render(rig.uniforms()));
    save(rig.render(rig.uniforms()), QStringLiteral("lodge-no-drag"));
    // The carried log darkens the wall under it.
    const int at = (int(withLog.dragPos.y) * 1920 + int(withLog.dragPos.x)) * 4;
    EXPECT_NE(std::memcmp(&carried[std::size_t(at)], &empty[std::size_t(at)], 4), 0);

    rig.view->setDrag(RoomView::Drag::match);
    rig.view->setMatchLit(true);
    rig.view->setDragPos(fire.center() + QPointF(200, -120));
    save(rig.render(), QStringLiteral("lodge-drag-match"));
    rig.view->setDrag(RoomView::Drag::none);

    rig.view->debugPile = std::pair { 3, 0.5f };
    save(rig.render(), QStringLiteral("lodge-burn-away"));
    rig.view->debugPile.reset();

    // Put out: no flames, smoke rising from the pile.
    rig.model.lit = false;
    rig.model.smoke = 1;
    rig.view->advance(2);
    save(rig.render(), QStringLiteral("lodge-smoke"));
    const auto smoke = rig.view->fireTargets()[2]->readFloats();
    float alpha = 0;
    for (std::size_t i = 3; i < smoke.size(); i += 4)
        alpha = std::max(alpha, smoke[i]);
    EXPECT_GT(alpha, 0.2f);
    const auto front = rig.view->fireTargets()[1]->readFloats();
    EXPECT_EQ(*std::max_element(front.begin(), front.end()), 0.0f);

    rig.model.smoke = 0;
    rig.view->show(QStringLiteral("day"));
    rig.view->advance(10);
    save(rig.render(), QStringLiteral("lodge-fade-half"));

    Rig rain(QStringLiteral("maple"));
    rain.cold(1.6);
    rain.model.cold = ColdStyle::mist;
    rain.model.mist = 1.6;
    rain.settle(QStringLiteral("dusk"));
    save(rain.render(), QStringLiteral("maple-dusk-mist"));
}

// By day a lit room reads as its painting with a warm light near the fire: the firelight
// spilling out of the opening never drives the floor in front of it to white.
TEST(RoomRenders, ADaylightRoomIsNotBlownOutByTheFirelight)
{
    for (const char* room : {"pixelblossom", "maple", "pixelcamp"}) {
        SCOPED_TRACE(room);
        Rig rig(QString::fromLatin1(room), {960, 540});
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.settle(QStringLiteral("day"));
        const RoomUniforms u = rig.uniforms();
        ASSERT_GT(u.light * u.fx.x, 0.7f) << "the fire lights the room";
        const auto bytes = pixels(rig.render(u));
        const int w = int(u.sizePx.x), h = int(u.sizePx.y);
        // The floor in front of the opening, where the spill is strongest.
        const QRect floor = QRectF(u.firebox.x - 0.5 * u.firebox.z, u.firebox.y + u.firebox.w, 2 * u.firebox.z, 0.8 * u.firebox.w)
                                .toRect()
                                .intersected(QRect(0, 0, w, h));
        ASSERT_FALSE(floor.isEmpty());
        int clipped = 0, warm = 0;
        for (int y = floor.top(); y <= floor.bottom(); ++y)
            for (int x = floor.left(); x <= floor.right(); ++x) {
                const std::uint8_t* p = &bytes[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
                clipped += (p[0] == 255 || p[1] == 255 || p[2] == 255) ? 1 : 0;
                warm += p[2] > p[0] ? 1 : 0;
            }
        const double n = double(floor.width()) * floor.height();
        EXPECT_LT(clipped / n, 0.01);
        EXPECT_GT(warm / n, 0.5) << "the light near the fire is warm";
    }
}
