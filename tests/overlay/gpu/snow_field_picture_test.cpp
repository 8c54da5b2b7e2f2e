// The snow field drawn through the real particle renderer over a desktop with windows: caps
// on the window edges and the Dock, falling flakes, a snowball, steam over the fire.
// VELMORA_SNOWFIELD_PNG=<folder> writes the frames there to look at.
#include "overlay/SnowField.h"
#include "overlay/SnowRenderer.h"

#include "shaders/GPU.h"
#include "GpuTestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

using namespace gputest;

namespace {

constexpr int width = 800, height = 450;

SnowSurface windowSurface(std::int64_t id, QRectF r, std::vector<SnowSurface::Span> spans = {})
{
    SnowSurface s;
    s.id = id;
    s.rect = r;
    s.spans = spans.empty() ? std::vector<SnowSurface::Span> {{r.left() + 2, r.right() - 2}} : spans;
    s.maxHeight = 15;
    s.cornerRadius = 10;
    return s;
}

// Three windows (the middle one in front of the left one's right end), a Dock, and the
// fire in the open between the Dock and the right window.
struct Desk {
    QRectF back {40, 130, 260, 170};
    QRectF front {250, 110, 200, 210};
    QRectF right {600, 90, 170, 130};
    QRectF dockBar {100, 402, 340, 48};
    QRectF fire {470, 340, 110, 50};

    std::vector<SnowSurface> surfaces() const
    {
        SnowSurface d = windowSurface(9, dockBar);
        d.isDock = true;
        d.maxHeight = 20;
        d.cornerRadius = 16;
        return {windowSurface(2, front), windowSurface(3, right), windowSurface(1, back, {{42, 250}}), d};
    }

    QImage background(bool fireLit) const
    {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor(22, 34, 64));
        sky.setColorAt(1, QColor(58, 52, 84));
        p.fillRect(image.rect(), sky);
        const auto win = [&](QRectF r, QColor body) {
            QPainterPath path;
            path.addRoundedRect(r, 10, 10);
            p.fillPath(path, body);
            p.fillRect(QRectF(r.left(), r.top() + 10, r.width(), 18), body.darker(115));
            p.fillRect(QRectF(r.left() + 10, r.top(), r.width() - 20, 10), body.darker(115));
            p.setPen(QColor(0, 0, 0, 60));
            p.drawPath(path);
        };
        win(back, QColor(236, 236, 240));
        win(front, QColor(40, 44, 52));
        win(right, QColor(250, 250, 250));
        QPainterPath dockPath;
        dockPath.addRoundedRect(dockBar, 16, 16);
        p.fillPath(dockPath, QColor(200, 210, 230, 140));
        p.fillRect(fire, fireLit ? QColor(230, 110, 30) : QColor(60, 40, 35));
        return image;
    }
};

class SnowFieldPicture : public testing::Test {
protected:
    const GPU& gpu = GPU::shared();
    SnowRenderer renderer {gpu};

    // The field's particles alone, premultiplied, over transparency.
    QImage particles(SnowField& field, float time)
    {
        GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, width, height);
        runPass(gpu.queue, GpuRenderPassDescriptor::clearing(target, {0, 0, 0, 0}),
                [&](GpuRenderEncoder& e) { renderer.encode(field, e, QSizeF(width, height), time); });
        return target->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }

    QImage frame(SnowField& field, const QImage& background, float time, const char* name)
    {
        QImage picture = background;
        QPainter p(&picture);
        p.drawImage(0, 0, particles(field, time));
        p.end();
        const QString folder = qEnvironmentVariable("VELMORA_SNOWFIELD_PNG");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(picture.save(QDir(folder).filePath(QString::fromLatin1(name) + ".png")));
            EXPECT_TRUE(picture.scaled(width * 2, height * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                            .save(QDir(folder).filePath(QString::fromLatin1(name) + "@2x.png")));
        }
        return picture;
    }
};

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

} // namespace

TEST_F(SnowFieldPicture, CapsFlakesSnowballAndSteam)
{
    const Desk desk;
    SnowField field(QSizeF(width, height), ParticleRandom::seeded(3));
    const std::vector<SnowSurface> surfaces = desk.surfaces();
    float time = 0;
    for (int i = 0; i < 1800; ++i, time += 1 / 30.0f)
        field.step(1 / 30.0f, 1.3f, 0, surfaces);

    // Snow caps the edges: white on the dark window, drawn where the cap is.
    const SnowField::Pile& front = *field.pile(2);
    const int column = 40;
    const float depth = front.h[std::size_t(column)];
    ASSERT_GT(depth, 4.0f);
    QImage drawn = particles(field, time);
    const int x = int(desk.front.left()) + 3 * column, edge = int(desk.front.top());
    EXPECT_GT(alphaAt(drawn, x, edge - 2), 240);
    EXPECT_GT(qRed(drawn.pixel(x, edge - 2)), 200);
    EXPECT_EQ(alphaAt(drawn, x, edge - int(depth) - 6), 0) << "above the cap (no flake there, hopefully)";
    // The back window's right end is behind the front one: no cap drawn there.
    EXPECT_LT(alphaAt(drawn, 280, int(desk.back.top()) - 3), 20);
    frame(field, desk.background(true), time, "snow-1-caps");

    // A snowball picked up on the back window and rolled to the right through its cap.
    ASSERT_TRUE(field.mouseDown(QPointF(60, desk.back.top() - 1), 0));
    double t = 0;
    for (int px = 62; px <= 200; px += 4)
        field.mouseDragged(QPointF(px, desk.back.top() - 1), t += 0.016);
    ASSERT_TRUE(field.held.has_value());
    const float radius = field.held->radius();
    EXPECT_GT(radius, 8.0f);
    drawn = frame(field, desk.background(true), time, "snow-2-held");
    EXPECT_GT(alphaAt(drawn, int(field.held->p.x), int(field.held->p.y)), 250);

    // Thrown to the right towards the lit fire: it flies, then hisses into steam.
    field.fireTarget = desk.fire;
    field.fireLit = true;
    std::vector<float> hits;
    field.onFire = [&](float r, bool lit) {
        if (lit)
            hits.push_back(r);
    };
    field.mouseUp(QPointF(204, desk.back.top() - 30), t + 0.016);
    ASSERT_EQ(field.thrown().size(), 1u);
    const float thrownRadius = field.thrown()[0].radius();   // it scooped once more on the way up
    EXPECT_GE(thrownRadius, radius);
    field.thrown()[0].v = {542, -67};   // flat and fast, across the front window
    for (int i = 0; i < 6; ++i, time += 1 / 30.0f)
        field.step(1 / 30.0f, 1.3f, 0, surfaces);
    ASSERT_EQ(field.thrown().size(), 1u);
    frame(field, desk.background(true), time, "snow-3-thrown");
    for (int i = 0; i < 90 && hits.empty(); ++i, time += 1 / 30.0f)
        field.step(1 / 30.0f, 1.3f, 0, surfaces);
    ASSERT_EQ(hits.size(), 1u) << "the ball reached the fire";
    EXPECT_FLOAT_EQ(hits[0], thrownRadius);
    for (int i = 0; i < 25; ++i, time += 1 / 30.0f)
        field.step(1 / 30.0f, 1.3f, 0, surfaces);
    EXPECT_FALSE(field.puffs().empty());
    frame(field, desk.background(true), time, "snow-4-steam");

    // A storm: streaks in the wind.
    for (int i = 0; i < 240; ++i, time += 1 / 30.0f)
        field.step(1 / 30.0f, 3.2f, 0, surfaces);
    frame(field, desk.background(false), time, "snow-5-storm");

    // The front window dragged away: its cap falls off as chunks.
    std::vector<SnowSurface> moved = surfaces;
    moved[0].rect.translate(-30, -60);
    moved[0].spans = {{moved[0].rect.left() + 2, moved[0].rect.right() - 2}};
    field.step(1 / 30.0f, 0.3f, 0, moved);
    EXPECT_GT(field.chunks().size(), 20u);
    for (int i = 0; i < 4; ++i, time += 1 / 30.0f)
        field.step(1 / 30.0f, 0.3f, 0, moved);
    Desk shifted = desk;
    shifted.front.translate(-30, -60);
    frame(field, shifted.background(false), time, "snow-6-shed");
}
