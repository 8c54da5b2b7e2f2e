// The paper shader in a real room: a paper in flight shows its picture whole, a landed one
// burns from the bottom up with a dark charred band and a bright rim, and a burned one
// leaves nothing behind. Writes the stages side by side to burning-papers.png.
#include "BurnDoubles.h"

#include "../view/RoomViewRig.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace roomtest;

namespace {

// A document's thumbnail: a white page with lines of text and a blue picture.
QImage documentPicture()
{
    QImage image(192, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(246, 244, 238));
    QPainter p(&image);
    p.fillRect(QRect(20, 24, 152, 84), QColor(50, 110, 200));
    p.setPen(QPen(QColor(60, 60, 60), 5));
    for (int y = 130; y < 240; y += 16)
        p.drawLine(20, y, y > 220 ? 110 : 172, y);
    return image;
}

struct Stage {
    const char* name;
    float age;
};

QImage toImage(const GpuTexturePtr& texture)
{
    const auto bytes = pixels(texture);
    QImage image(texture->width(), texture->height(), QImage::Format_ARGB32);
    std::memcpy(image.bits(), bytes.data(), bytes.size());
    return image.copy();
}

// Mean absolute difference of two images over a rectangle, 0…255.
double difference(const QImage& a, const QImage& b, QRect r)
{
    r = r.intersected(a.rect());
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    return sum / (3.0 * std::max(1, r.width() * r.height()));
}

} // namespace

TEST(PaperShader, PapersFlyInBurnAwayAndLeaveNothing)
{
    Rig rig { QStringLiteral("lodge"), QSizeF(960, 540) };
    ASSERT_TRUE(rig.view);
    rig.view->setBackingScale(2);
    rig.burning();
    rig.settle(QStringLiteral("night"));
    GpuTexturePtr picture = Burning::texture(documentPicture(), 256);
    ASSERT_TRUE(picture);
    PaperBurns::Item item = rig.view->paperItem(picture, QPointF(620, 250), 0, {});
    item.seed = 0.3f;
    item.rot0 = 0.35f;
    item.rot1 = -0.08f;

    const RoomUniforms u = rig.uniforms(12.5f);
    const float scale = u.scale;
    rig.view->burns().items.clear();
    const QImage empty = toImage(rig.render(u));

    const std::vector<Stage> stages { { "flying", 0.2f }, { "landed", 0.34f }, { "a third burned", 0.34f + 0.8f },
                                      { "two thirds burned", 0.34f + 1.6f }, { "burned", 2.74f } };
    std::vector<QImage> frames;
    std::vector<QRect> areas;
    for (const Stage& stage : stages) {
        PaperBurns::Item at = item;
        at.age = stage.age;
        rig.view->burns().items = { at };
        const auto bounds = PaperBurns::bounds(at, scale, u.time);
        ASSERT_TRUE(bounds);
        areas.push_back(QRectF(bounds->topLeft() * scale, bounds->size() * scale).toAlignedRect());
        frames.push_back(toImage(rig.render(u)));
    }
    rig.view->burns().items.clear();

    // The stages side by side, cropped around the fire, for a look.
    const QRectF box = rig.view->rect(rig.scene->layout().firebox);
    const QRect crop = QRectF(box.topLeft() * scale, box.size() * scale).toAlignedRect().adjusted(-40, -160, 160, 20)
                           .intersected(empty.rect());
    QImage sheet(crop.width() * int(frames.size() + 1), crop.height(), QImage::Format_ARGB32);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, empty.copy(crop));
    for (std::size_t i = 0; i < frames.size(); ++i)
        painter.drawImage(crop.width() * int(i + 1), 0, frames[i].copy(crop));
    painter.end();
    EXPECT_TRUE(sheet.save(QStringLiteral("burning-papers.png")));
    // And close up: the papers where they lie.
    QRect near = areas[1];
    for (std::size_t i = 1; i < areas.size(); ++i)
        near = near.united(areas[i]);
    near = near.adjusted(-20, -20, 20, 20).intersected(empty.rect());
    QImage close(near.width() * int(frames.size() - 1), near.height(), QImage::Format_ARGB32);
    QPainter closePainter(&close);
    for (std::size_t i = 1; i < frames.size(); ++i)
        closePainter.drawImage(near.width() * int(i - 1), 0, frames[i].copy(near));
    closePainter.end();
    EXPECT_TRUE(close.save(QStringLiteral("burning-papers-close.png")));

    // In flight the picture shows whole over the room.
    EXPECT_GT(difference(frames[0], empty, areas[0]), 20);
    // Landed and unburned: the page's light paper shows, warmed by the fire, at its centre.
    const QPoint centre = areas[1].center();
    const QColor page = frames[1].pixelColor(centre.x(), centre.y() + areas[1].height() / 6);
    EXPECT_GT(page.red(), 120) << page.name().toStdString();
    EXPECT_GT(page.red(), page.blue());
    // Burning: some of the paper is charred dark, some glows at the rim, and the bottom has
    // gone (the room shows through there again).
    for (std::size_t i : { std::size_t(2), std::size_t(3) }) {
        int dark = 0, glowing = 0;
        const QRect a = areas[i].intersected(empty.rect());
        for (int y = a.top(); y <= a.bottom(); ++y)
            for (int x = a.left(); x <= a.right(); ++x) {
                const QColor c = frames[i].pixelColor(x, y), e = empty.pixelColor(x, y);
                if (c == e)
                    continue;
                if (c.red() + c.green() + c.blue() < 60 && e.red() + e.green() + e.blue() > c.red() + c.green() + c.blue() + 30)
                    ++dark;
                if (c.red() > 230 && c.green() > 110 && c.blue() < c.green())
                    ++glowing;
            }
        EXPECT_GT(dark, 20) << stages[i].name;
        EXPECT_GT(glowing, 10) << stages[i].name;
    }
    // Less paper is left the further it burned.
    EXPECT_GT(difference(frames[2], empty, areas[2]), difference(frames[3], empty, areas[3]));
    // Burned: nothing is left.
    EXPECT_LT(difference(frames[4], empty, areas[4]), 0.01);
}
