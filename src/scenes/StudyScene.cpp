#include "scenes/StudyScene.h"

#include "lofi/LofiData.h"
#include "platform/Numbers.h"
#include "scenes/PaintedRows.h"

#include <algorithm>
#include <cmath>

// The three panes of glass between the frame and the mullions, the desk's back edge, the
// book and the laptop before the middle one. One outline: its top runs along the frame and
// crosses each mullion there twice, once each way, so the mullions stay outside.
const Polygon& StudyScene::outside()
{
    static const Polygon shape = poly({{0.432f, 0.045f},   {0.432f, 0.7222f},  {0.5663f, 0.7222f}, {0.5663f, 0.045f},
                                       {0.5703f, 0.045f},  {0.5703f, 0.6215f}, {0.5879f, 0.6215f}, {0.5879f, 0.6632f},
                                       {0.7148f, 0.6632f}, {0.7148f, 0.7222f}, {0.7852f, 0.7222f}, {0.7852f, 0.045f},
                                       {0.7892f, 0.045f},  {0.7892f, 0.7222f}, {0.876f, 0.7222f},  {0.876f, 0.045f}});
    return shape;
}

namespace {


// A rectangle by its centre and half size, left out when it has no area.
void rectAt(Sketch& sk, Vec2 centre, Vec2 half, Vec3 col, float a)
{
    if (half.x > 0 && half.y > 0)
        sk.add(LofiPrim::rect, centre, half, {1, 0}, col, a);
}

} // namespace

// About 30% of the skyline's lights, a different choice for every new script: first one
// draw per light to choose, then the chosen ones' phases and speeds.
std::vector<Twinkle> StudyScene::lit()
{
    std::vector<Vec3> kept;
    for (const Vec3& p : LofiData::studyLights())
        if (Rnd::chance(0.3f))
            kept.push_back(p);
    std::vector<Twinkle> list;
    for (const Vec3& p : kept) {
        Twinkle tw;
        tw.x = p.x;
        tw.y = p.y;
        tw.ph = Rnd::range(0, 6);
        tw.sp = Rnd::range(0.3f, 1.2f);
        list.push_back(tw);
    }
    return list;
}

StudyScene::StudyScene()
    : curtains{{0.29f, 0.04f, 0.432f, 0.5f}, {0.876f, 0.03f, 1.0f, 0.72f}}, carT(Rnd::range(0.5f, 2.0f)),
      twinkles(lit()), red{{0.7672f, 0.3347f}, {0.5414f, 0.3514f}}
{
}

StudyScene::CarLook StudyScene::look(const Car& car)
{
    const float p = car.t / car.life;
    CarLook k;
    float d;
    if (car.toward) {
        // Up the street toward the viewer, growing as it comes.
        d = std::pow(p, 1.6f);
        k.at = {0.692f - 0.08f * d, 0.505f + 0.16f * d};
        k.col = rgb(255, 245, 220);
    } else {
        const float e = std::pow(1 - p, 0.7f);
        d = e;
        k.at = {0.66f + 0.04f * (1 - e), 0.62f - 0.115f * (1 - e)};
        k.col = rgb(255, 60, 50);
    }
    // Small far away, large near; in over the first fifth of the trip, out over the last.
    k.size = 1.5f + 7 * d;
    k.fade = std::min({1.0f, 5 * p, 5 * (1 - p)});
    return k;
}

void StudyScene::frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on)
{
    // A size or time that is not a number would poison the particles for good; a painting
    // with no size draws nothing (every size below scales with it).
    if (!std::isfinite(W) || W < 0)
        W = 0;
    if (!std::isfinite(H) || H < 0)
        H = 0;
    if (!std::isfinite(dt))
        dt = 0;
    if (!std::isfinite(t))
        t = 0;
    const float s = W / 1440;

    if (on.has(QStringLiteral("city"))) {
        for (const Twinkle& tw : twinkles) {
            const float v = std::max(0.0f, std::sin(tw.sp * t + tw.ph));
            a.glow(tw.x * W, tw.y * H, 5 * s, rgb(255, 230, 180), 0.3f * v * v);
        }
        // A short red pulse about every 2.6 s.
        for (std::size_t i = 0; i < red.size(); ++i) {
            const float v = std::max(0.0f, std::sin(1.7f * static_cast<float>(i) + 2.4f * t));
            a.glow(red[i].x * W, red[i].y * H, 7 * s, rgb(255, 60, 60), 0.7f * std::pow(v, 6.0f));
        }
    }

    if (on.has(QStringLiteral("cars"))) {
        carT -= dt;
        if (carT < 0) {
            carT = Rnd::range(2.5f, 6.5f);
            Car car;
            car.toward = Rnd::chance(0.55f);
            car.life = car.toward ? 6 + 3 * Rnd::unit() : 7 + 3 * Rnd::unit();
            cars.push_back(car);
        }
        ageAndCull(cars, dt, [](Car& c) -> float& { return c.t; }, [](const Car& c) { return c.life; });
        a.mask = 1;
        for (const Car& car : cars) {
            const CarLook k = look(car);
            const float sz = k.size * s;
            const float f = k.fade;
            const Vec3 col = k.col;
            const float x = k.at.x, y = k.at.y;
            for (const float o : {-1.0f, 1.0f}) {
                const float lx = x * W + o * sz;
                const float ly = y * H;
                a.glow(lx, ly, 1.4f * sz, col, 0.9f * f);
                // Its reflection on the wet road below.
                rectAt(a, {lx, ly + 3.5f * sz}, {0.6f * s, 2.5f * sz}, col, 0.13f * f);
            }
        }
        a.mask = 0;
    }

    if (on.has(QStringLiteral("rain"))) {
        const ARect box = polyBox(outside());
        // (The bound only keeps an absurd size from overflowing the count.)
        const int count = static_cast<int>(std::min(roundAway(90 * s), 100000.0f));
        rain.step(n, dt, W, H, box, count, 1.2f, 0.95f, 0.8f, 0.05f, rgb(200, 212, 255), 1);
    }

    if (on.has(QStringLiteral("curtains"))) {
        // The breeze is strongest halfway down a curtain and travels down it as a wave.
        const float breeze = 0.55f + 0.45f * std::sin(0.23f * t) * std::sin(0.37f * t + 1);
        const float st = std::max(2.0f, roundAway(H / 360));
        for (const ARect& c : curtains) {
            const float yTop = roundAway(c.y0 * H);
            const float yBot = roundAway(c.y1 * H);
            const float left = c.x0 * W;
            const float w = (c.x1 - c.x0) * W;
            if (!(w > 0))
                continue;
            for (float y = yTop; y < yBot; y += st) {
                const float dx = 3.2f * breeze * std::sin(kPi * (y - yTop) / (yBot - yTop)) *
                                 std::sin(1.3f * t - 9 * y / H) * s;
                paintedRow(n, y, st, left, w, dx, 1);
            }
        }
    }

    if (on.has(QStringLiteral("lamp")))
        a.glow(0.355f * W, 0.596f * H, 0.1f * W, rgb(255, 190, 120), 0.06f + 0.012f * std::sin(0.9f * t));

    if (on.has(QStringLiteral("screen")))
        a.glow(0.64f * W, 0.76f * H, 0.07f * W, rgb(140, 170, 255),
               0.035f + 0.012f * std::sin(6 * t) * std::sin(1.7f * t));

    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt, W, H, 0.855f, 0.83f);
}
