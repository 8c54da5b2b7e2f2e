#include "scenes/LibraryScene.h"

#include "lofi/LofiKitClock.h"

#include <algorithm>
#include <cmath>

namespace {

// The panes as rectangles, for the drops.
const std::vector<ARect>& paneRects()
{
    static const std::vector<ARect> rects = [] {
        std::vector<ARect> out;
        for (const LofiMask::Quad& q : LibraryScene::panes())
            out.push_back({q[0], q[1], q[2], q[3]});
        return out;
    }();
    return rects;
}

} // namespace

const Polygon& LibraryScene::box()
{
    static const Polygon shape = poly({{0.1f, 0.03f}, {0.42f, 0.03f}, {0.42f, 0.69f}, {0.1f, 0.69f}});
    return shape;
}

const std::vector<LofiMask::Quad>& LibraryScene::panes()
{
    static const std::vector<LofiMask::Quad> shape = [] {
        struct Group {
            std::vector<Vec2> cols, rows;
        };
        const Group groups[] = {
            {{{0.1026f, 0.1714f}, {0.1888f, 0.2491f}},
             {{0.2006f, 0.3146f}, {0.3336f, 0.4413f}, {0.4539f, 0.5637f}, {0.5764f, 0.682f}}},
            {{{0.314f, 0.3574f}, {0.374f, 0.4185f}},
             {{0.2513f, 0.3505f}, {0.361f, 0.454f}, {0.4645f, 0.5553f}, {0.5659f, 0.6588f}}},
        };
        std::vector<LofiMask::Quad> out;
        for (const Group& g : groups)
            for (Vec2 c : g.cols)
                for (Vec2 r : g.rows)
                    out.push_back({c.x, r.x, c.y, r.y});
        return out;
    }();
    return shape;
}

const Polygon& LibraryScene::arch1()
{
    static const Polygon shape = poly({{0.1023f, 0.1542f}, {0.1038f, 0.1425f}, {0.1082f, 0.1172f}, {0.1154f, 0.0938f}, {0.125f, 0.0734f}, {0.1367f, 0.0566f}, {0.1501f, 0.0441f}, {0.1647f, 0.0364f}, {0.1798f, 0.0338f}, {0.1949f, 0.0364f}, {0.2094f, 0.0441f}, {0.2228f, 0.0566f}, {0.2345f, 0.0734f}, {0.2441f, 0.0938f}, {0.2513f, 0.1172f}, {0.2557f, 0.1425f}, {0.2572f, 0.1689f}});
    return shape;
}

const Polygon& LibraryScene::arch2()
{
    static const Polygon shape = poly({{0.3144f, 0.2145f}, {0.3154f, 0.2035f}, {0.3183f, 0.1799f}, {0.3231f, 0.1581f}, {0.3295f, 0.139f}, {0.3372f, 0.1234f}, {0.3461f, 0.1118f}, {0.3557f, 0.1046f}, {0.3657f, 0.1022f}, {0.3758f, 0.1046f}, {0.3854f, 0.1118f}, {0.3943f, 0.1234f}, {0.402f, 0.139f}, {0.4084f, 0.1581f}, {0.4131f, 0.1799f}, {0.4161f, 0.2035f}, {0.4171f, 0.228f}});
    return shape;
}

const std::vector<LofiMask::Quad>& LibraryScene::lamps()
{
    static const std::vector<LofiMask::Quad> shape{{{0.575f, 0.66f, 0.13f, 0.565f}, {0.845f, 0.68f, 0.15f, 0.58f}, {0.985f, 0.62f, 0.06f, 0.545f}}};
    return shape;
}

LibraryScene::LibraryScene()
{
    bolt.next = Rnd::range(8, 20);
}

float LibraryScene::flash(float e)
{
    if (e < 0.08f)
        return 1;
    if (e < 0.16f)
        return 0.15f;
    if (e < 0.26f)
        return 0.75f;
    return std::max(0.0f, 0.5f - 0.9f * (e - 0.26f));
}

void LibraryScene::lightning(Sketch& a, float W, float H, float dt)
{
    bolt.next -= dt;
    if (bolt.next < 0) {
        bolt.next = Rnd::range(18, 40);
        bolt.left = 0.9f - dt;
    } else if (bolt.left > 0) {
        bolt.left -= dt;
    } else {
        return;
    }
    const float f = flash(0.9f - bolt.left);
    a.mask = 1;
    if (W > 0 && H > 0) {
        // Bright through the windows, and the room itself lit up faintly.
        a.rect(0, 0, W, H, rgb(205, 215, 255), 0.45f * f);
        a.mask = 0;
        a.rect(0, 0, W, H, rgb(190, 200, 255), 0.035f * f);
    }
    a.mask = 0;
}

void LibraryScene::clock(Sketch& n, float W, float H, float s) const
{
    const SecondHand hand = SecondHand::now();
    const Vec2 c{clockCentre.x * W, clockCentre.y * H};
    const float L = clockLength * W;
    n.line(c - 0.22f * L * hand.dir, c + L * hand.dir, 0.7f * s, rgb(170, 40, 35), 0.95f);
    if (1.8f * s > 0)
        n.ellipse(c.x, c.y, 1.8f * s, 1.8f * s, rgb(120, 30, 25), 1);
}

void LibraryScene::frame(Sketch& n, Sketch& a, float W, float H, float t, float dt, const LofiOn& on)
{
    const float s = W / 1440;

    if (on.has(QStringLiteral("rain"))) {
        const ARect region = polyBox(box());
        rain.step(n, dt, W, H, region, static_cast<int>(roundAway(110 * s)), 1.1f, 0.9f, 0.8f, 0.06f,
                  rgb(190, 205, 235), 1);
    }
    if (on.has(QStringLiteral("drops")))
        drops.step(n, dt, W, H, s, paneRects(), 0.08f, 1);
    if (on.has(QStringLiteral("lightning")))
        lightning(a, W, H, dt);
    if (on.has(QStringLiteral("lamps"))) {
        const auto& list = lamps();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const LofiMask::Quad& l = list[i];
            const float f = 0.84f + 0.1f * std::sin(2 * static_cast<float>(i) + 0.7f * t) + 0.02f * Rnd::unit();
            a.glow(l[0] * W, l[1] * H, l[2] * W, rgb(255, 196, 120), 0.075f * f);
            a.glow(l[0] * W, l[3] * H, 0.28f * l[2] * W, rgb(170, 255, 120), 0.05f * f);  // the lit green shade
        }
    }
    if (on.has(QStringLiteral("clock")))
        clock(n, W, H, s);
    if (on.has(QStringLiteral("motes")))
        motes.step(a, dt, W, H, t, 40, 0.45f, rgb(255, 215, 150));
    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt, W, H, mug.x, mug.y);
}
