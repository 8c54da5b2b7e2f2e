#include "scenes/AuroraScene.h"

#include "lofi/LofiData.h"
#include "lofi/LofiKitLights.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

namespace {

// The stove's flames stand on this row, between these columns.
constexpr float flameBase = 136;
constexpr int flameFirst = 208;
constexpr int flameColumns = 22;

} // namespace

const std::vector<std::pair<float, float>>& AuroraScene::window()
{
    static const std::vector<std::pair<float, float>> shape{{12.0f, 0.0f}, {166.0f, 19.0f}, {166.0f, 123.0f}, {12.0f, 139.0f}};
    return shape;
}

const std::vector<ARect>& AuroraScene::front()
{
    static const std::vector<ARect> shape{{4.0f, 110.0f, 31.0f, 166.0f}, {28.0f, 120.0f, 74.0f, 172.0f}, {86.0f, 116.0f, 107.0f, 153.0f}, {98.0f, 133.0f, 118.0f, 154.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& AuroraScene::scope()
{
    static const std::vector<std::pair<float, float>> shape{{78.0f, 99.0f}, {86.0f, 95.0f}, {122.0f, 115.0f}, {120.0f, 126.0f}, {110.0f, 125.0f}, {78.0f, 109.0f}};
    return shape;
}

const WindowSnow& AuroraScene::snowfall()
{
    static const WindowSnow w = [] {
        WindowSnow s;
        s.x0 = 8;
        s.x1 = 178;
        s.start = {-4, 140};
        s.enter = {-8, -1};  // just above the picture
        s.bottom = 142;
        s.speed = {6, 13};
        s.bigChance = 0.1f;
        s.alpha = {0.5f, 1};
        s.swayRate = 1.1f;
        s.drift = -1.5f;
        s.col = rgb(235, 244, 255);
        return s;
    }();
    return w;
}

AuroraScene::AuroraScene()
    : kettle_(234, 93, 0.22f, 2.8f, 8, 0, rgb(240, 235, 225), 0.3f)
    , mug_(107, 137, 0.3f, 2.4f, 6, 0, rgb(240, 235, 225), 0.28f)
{
    for (Vec2 p : LofiData::auroraStars()) {
        Twinkle tw;
        tw.x = p.x;
        tw.y = p.y;
        tw.ph = Rnd::range(0, 6);
        tw.sp = Rnd::range(0.6f, 1.6f);
        stars_.push_back(tw);
    }
    flakes_.reserve(85);
    for (int i = 0; i < 85; ++i)
        flakes_.push_back(snowfall().make(true));
}

int AuroraScene::flameHeight(int i, float t, float u)
{
    // Tallest in the middle of the stove, nothing at its edges.
    const float e = std::pow(std::sin(kPi * static_cast<float>(i - flameFirst) / flameColumns), 0.8f);
    const float fi = static_cast<float>(i);
    const float f = 0.6f + 0.4f * (0.5f * std::sin(0.93f * fi + 6.1f * t) + 0.3f * std::sin(1.71f * fi + 10.3f * t) +
                                   0.2f * std::sin(2.7f * t - 0.37f * fi));
    return std::max(1, static_cast<int>(roundAway(12 * e * f + 2 * u - 1)));
}

void AuroraScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("aurora"))) {
        // The display's slow swell, between 0.5 and 1.
        const float g = 0.75f + 0.25f * std::sin(0.45f * t);
        static constexpr Vec3 green = rgb(110, 255, 190);
        a.mask = 2;
        for (int i = 12; i <= 166; ++i) {
            // Two slow travelling waves make curtains that drift and fold; C is a fast shimmer.
            const float fi = static_cast<float>(i);
            const float B = 0.5f + 0.5f * std::sin(0.23f * fi - 1.4f * t) * std::sin(0.061f * fi + 0.37f * t);
            const float C = std::sin(0.9f * fi + 3.1f * t);
            a.rect(fi, 0, fi + 1, 80, green, g * (0.2f * B * B + 0.04f + 0.04f * (0.5f + 0.5f * C)));
        }
        a.mask = 1;
        const float f = 0.035f * g + 0.012f * std::sin(0.8f * t);
        if (f > 0)
            a.glow(80, 20, 70, rgb(90, 255, 170), f);
        a.mask = 0;
    }

    if (on.has(QStringLiteral("stars")))
        twinkleStars(a, stars_, t, {0.5f, 0.5f}, rgb(200, 240, 255));

    if (on.has(QStringLiteral("snow"))) {
        n.mask = 1;
        for (WindowSnow::F& f : flakes_)
            snowfall().step(n, f, dt, t);
        n.mask = 0;
    }

    const bool fire = on.has(QStringLiteral("fire"));
    flags->fireOn = fire;
    if (fire) {
        for (int i = flameFirst; i < flameFirst + flameColumns; ++i) {
            const int h = flameHeight(i, t, Rnd::unit());
            const float x = static_cast<float>(i);
            // Pale at the base, then yellow, orange and dark red at the tip.
            for (const FlameBand& b : flameBands(static_cast<float>(h))) {
                if (!b.empty())
                    n.rect(x, flameBase - static_cast<float>(b.to), x + 1, flameBase - static_cast<float>(b.from),
                           b.col, 0.92f);
            }
        }
        const float w = 0.02f * std::sin(11 * t) + 0.03f * std::sin(4.3f * t) + 0.03f * Rnd::unit() - 0.015f;
        if (0.09f + w > 0)
            a.glow(219, 128, 90, rgb(255, 140, 60), 0.09f + w);
        if (0.22f + 2 * w > 0)
            a.glow(219, 130, 16, rgb(255, 170, 80), 0.22f + 2 * w);
    }

    if (on.has(QStringLiteral("kettle")))
        kettle_.step(n, dt);

    if (on.has(QStringLiteral("steam")))
        mug_.step(n, dt);

    if (on.has(QStringLiteral("screen"))) {
        const float f = 0.05f + 0.015f * std::sin(5 * t) * std::sin(1.3f * t);
        if (f > 0)
            a.glow(51, 135, 28, rgb(120, 200, 255), f);
    }
}
