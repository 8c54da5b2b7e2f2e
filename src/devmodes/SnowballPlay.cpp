#include "devmodes/SnowballPlay.h"

#include "overlay/FrostRenderer.h"
#include "overlay/SnowField.h"
#include "overlay/SnowRenderer.h"
#include "platform/Clock.h"
#include "platform/gpu/GpuCommands.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <vector>

namespace RenderTest {

namespace {

constexpr float dt = frameStep;
constexpr int W = desktopWidth;
constexpr int H = desktopHeight;

} // namespace

void snowballTest(const QDir& out, const Printer& print)
{
    std::vector<SnowSurface> surfaces = {surface(1, {30, 40, 560, 480}, 32, 588, 15, false, 10),
                                         surface(2, {900, 120, 500, 420}, 902, 1398, 15, false, 10),
                                         surface(3, {420, 832, 600, 68}, 422, 1018, 20, true, 26)};
    const QRectF fire(700, 640, 150, 120);

    QImage ground = background(W, H);
    {
        QPainter p(&ground);
        p.setRenderHint(QPainter::Antialiasing);
        for (const SnowSurface& s : surfaces)
            if (!s.isDock) {
                QPainterPath window;
                window.addRoundedRect(s.rect, 10, 10);
                p.fillPath(window, QColor::fromRgbF(0.16f, 0.17f, 0.2f));
            }
    }
    ground = dockPicture(ground, W, H);
    {
        QPainter p(&ground);
        p.fillRect(fire, QColor::fromRgbF(0.95f, 0.45f, 0.1f, 0.85f));
    }
    const FrostUniforms record = frostRecord({0, 0}, 0, 0, 0, 0);
    SnowField field(QSizeF(W, H));

    const auto render = [&](FrostRenderer& frost, SnowRenderer& snow, float time) {
        GpuTexturePtr texture = target(W, H);
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0].texture = texture;
        GpuCommandBufferPtr buffer = commands();
        frost.encode(pass, *buffer, record,
                     [&](GpuRenderEncoder& enc) { snow.encode(field, enc, QSizeF(W, H), time); });
        return composite(ground, finish(buffer, texture));
    };

    if (qEnvironmentVariable("TOLVEK_SNOWBALL_TEST") == QLatin1String("blizzard")) {
        for (int i = 0; i < 600; ++i)
            field.step(dt, 3, 0, surfaces);
        const double start = Clock::media().now();
        for (int i = 0; i < 300; ++i)
            field.step(dt, 3, 0, surfaces);
        const double elapsed = Clock::media().now() - start;
        print(QStringLiteral("blizzard: %1 flakes, step %2 ms").arg(field.flakes().size()).arg(fixed(elapsed / 300 * 1000, 3)));
        FrostRenderer frost(W, H, 1.0, 3.7f);
        SnowRenderer snow;
        write(render(frost, snow, 1), out, QStringLiteral("blizzard.png"));
        return;
    }

    field.fireTarget = fire;
    field.fireLit = true;
    field.onFire = [&](float radius, bool lit) {
        print(QStringLiteral("snowball in the fire: r %1, lit %2").arg(fixed(radius, 1), lit ? QStringLiteral("yes") : QStringLiteral("no")));
    };
    for (int i = 0; i < 1800; ++i)
        field.step(dt, 1, 0, surfaces);
    FrostRenderer frost(W, H, 1.0, 3.7f);
    SnowRenderer snow;
    int f = 0;
    const auto step = [&](int n, float rate, const std::function<void(int)>& action) {
        for (int k = 1; k <= n; ++k) {
            if (action)
                action(k);
            field.step(dt, rate, 0, surfaces);
            ++f;
            if (f % 2 == 0)
                write(render(frost, snow, float(f) / 30), out, QString::asprintf("ball_%03d.png", f / 2));
        }
    };
    const auto heldRadius = [&] { return field.held ? double(field.held->radius()) : 0.0; };

    step(4, 0.3f, {});
    print(QStringLiteral("snow depth on the first window: ") + shortest(field.snowDepth(QPointF(100, 34))));
    const bool grabbed = field.pickUp(QPointF(100, 34));
    print(QStringLiteral("grabbed: ") + (grabbed ? QStringLiteral("true") : QStringLiteral("false")));
    step(45, 0.3f, [&](int k) { field.carry(QPointF(100 + 9.5 * k, 34)); });
    print(QStringLiteral("ball after rolling 430 pt: r ") + fixed(heldRadius(), 1));
    field.release({300, 0});
    step(80, 0.3f, {});
    field.pickUp(QPointF(960, 113));
    step(30, 0.3f, [&](int k) { field.carry(QPointF(960 + 8 * k, 113)); });
    print(QStringLiteral("second ball: r ") + fixed(heldRadius(), 1));
    field.release({120, -650});
    step(60, 0.3f, {});
    // The second window closes: its snow falls.
    std::erase_if(surfaces, [](const SnowSurface& s) { return s.id == 2; });
    step(50, 0.3f, {});
}

} // namespace RenderTest
