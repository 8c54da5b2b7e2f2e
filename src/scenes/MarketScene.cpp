/*
 * Draws one animated frame of the scene by walking the effects from back to front and running
 * those switched on in `on`. Places come from fixed tables in art pixels, which points() turns
 * into vectors that live for the whole program. Glows are worked out afresh from the time t and
 * phases drawn at construction, while smoke, snow and steam carry state forward by dt and stand
 * still while switched off.
 */
#include "scenes/MarketScene.h"

#include <cmath>

namespace {

// A table of places as points, made once per table.
template <const std::vector<std::pair<float, float>>& (*table)()>
const std::vector<Vec2>& points()
{
    // The table is a template argument, so each one gets its own static vector, filled on first
    // call; the returned reference stays valid afterwards.
    static const std::vector<Vec2> out = [] {
        std::vector<Vec2> v;
        for (const auto& [x, y] : table())
            v.push_back({x, y});
        return v;
    }();
    return out;
}

// n phases, one draw each.
std::vector<float> phases(int n)
{
    // Phases are in radians, so a draw of 0.5 gives 3; an n of zero makes no draws and returns an
    // empty list.
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
        out.push_back(6 * Rnd::unit());
    return out;
}

SteamPx chimney(float x, float y)
{
    return SteamPx(x, y, 0.55f, 4.5f, 4, 0.6f, rgb(150, 160, 195), 0.2f);
}

} // namespace

// Members initialise in their declared order, so gph takes its draws before sph. The counts match
// the tables, 35 garland bulbs and 61 stall lights, and must change along with them.
MarketScene::MarketScene()
    : snow({10, 312, 15, 154}, 150), lights(points<&MarketScene::tree>()), gph(phases(35)), sph(phases(61)),
      smoke{chimney(70.5f, 55), chimney(243, 59)}, steam(170, 145, 0.28f, 2.6f, 7, 0, rgb(240, 235, 225), 0.32f)
{
}

void MarketScene::frame(Sketch& n, Sketch& a, float, float, float t, float dt, const LofiOn& on)
{
    if (on.has(QStringLiteral("smoke"))) {
        // Seen through the glass only.
        n.mask = 1;
        smoke[0].step(n, dt);
        smoke[1].step(n, dt);
        // Put back to 0 because the steam later draws on the same sketch and stands in the room,
        // not behind the glass.
        n.mask = 0;
    }
    if (on.has(QStringLiteral("stalls"))) {
        static constexpr Vec3 col = rgb(255, 190, 110);
        const std::vector<Vec2>& at = points<&MarketScene::stalls>();
        // Bounded by both lists, so a place without a phase of its own is skipped rather than read
        // past the end of sph.
        for (std::size_t i = 0; i < at.size() && i < sph.size(); ++i) {
            // The x term makes the shimmer drift sideways: lights 20 pixels apart are one radian
            // further out of step. Strength runs from 0.05 at s = -1 to 0.17 at s = 1, so no stall
            // goes fully dark.
            const float s = std::sin(sph[i] + 0.9f * t + 0.05f * at[i].x);
            a.glow(at[i].x, at[i].y, 3, col, 0.05f + 0.12f * (0.5f + 0.5f * s));
        }
    }
    if (on.has(QStringLiteral("tree"))) {
        lights.step(a, t);
        // The star sits just above the topmost bulb, at y 58.2, and swings between 0.18 and 0.34.
        a.glow(160, 53, 9, rgb(255, 225, 140), 0.26f + 0.08f * std::sin(1.3f * t));
    }
    if (on.has(QStringLiteral("snow")))
        snow.step(n, dt, t, 1);
    if (on.has(QStringLiteral("garland")))
        fairyLights(a, points<&MarketScene::garland>(), gph, t);
    if (on.has(QStringLiteral("candle"))) {
        // Two sines of unlike speed give an uneven flicker, and a fresh draw each frame adds
        // jitter. One f drives both halo and flame so they brighten together: with the sines at 0
        // and a draw of 0.5, f is 0.75, giving 0.15 and 0.375.
        const float f = 0.69f + 0.15f * std::sin(9 * t) * std::sin(2.3f * t) + 0.12f * Rnd::unit();
        a.glow(279.5f, 154, 16, rgb(255, 180, 90), 0.2f * f);
        a.rect(279, 152, 280, 153, rgb(255, 235, 170), 0.5f * f);
    }
    // The swing of 0.012 stays well under the base of 0.04, so the glow remains positive.
    if (on.has(QStringLiteral("screen")))
        a.glow(215, 140, 26, rgb(140, 170, 255), 0.04f + 0.012f * std::sin(7 * t) * std::sin(1.3f * t));
    if (on.has(QStringLiteral("steam")))
        steam.step(n, dt);
}

const std::vector<ARect>& MarketScene::panes()
{
    // Each entry is left, top, right, bottom. The gaps between entries, such as y 83 to 88 on both
    // sides, are the window's bars.
    static const std::vector<ARect> shape{{13.0f, 23.0f, 92.0f, 83.0f}, {13.0f, 88.0f, 92.0f, 152.0f}, {100.0f, 23.0f, 219.0f, 152.0f}, {229.0f, 23.0f, 307.0f, 83.0f}, {229.0f, 88.0f, 307.0f, 152.0f}};
    return shape;
}

const std::vector<ARect>& MarketScene::front()
{
    // The first three hold the spots where frame() puts the steam, the laptop's glow and the
    // candle. Entries may overlap, as the last two do between x 288 and 290.
    static const std::vector<ARect> shape{{156.0f, 144.0f, 185.0f, 171.0f}, {185.0f, 125.0f, 246.0f, 173.0f}, {269.0f, 146.0f, 290.0f, 169.0f}, {288.0f, 117.0f, 320.0f, 166.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& MarketScene::tree()
{
    static const std::vector<std::pair<float, float>> shape{{140.0f, 69.5f}, {140.0f, 111.0f}, {140.0f, 119.0f}, {140.5f, 90.0f}, {141.8f, 107.2f}, {143.2f, 115.2f}, {143.5f, 101.2f}, {143.7f, 121.2f}, {144.2f, 88.0f}, {144.2f, 93.2f}, {146.1f, 107.1f}, {147.5f, 86.0f}, {147.5f, 93.0f}, {148.0f, 81.8f}, {148.0f, 101.2f}, {149.0f, 115.5f}, {149.2f, 97.2f}, {149.8f, 105.0f}, {151.2f, 85.5f}, {151.2f, 93.2f}, {151.5f, 89.2f}, {151.8f, 111.5f}, {151.9f, 118.4f}, {152.0f, 72.0f}, {152.2f, 77.5f}, {152.5f, 100.0f}, {153.5f, 68.5f}, {153.7f, 82.6f}, {154.0f, 91.5f}, {154.0f, 95.5f}, {154.1f, 105.6f}, {154.2f, 115.2f}, {155.2f, 87.5f}, {155.3f, 64.0f}, {155.4f, 71.8f}, {156.2f, 80.2f}, {156.2f, 101.0f}, {157.2f, 107.5f}, {157.5f, 61.0f}, {157.5f, 96.0f}, {157.5f, 118.0f}, {158.0f, 89.5f}, {158.1f, 73.6f}, {158.2f, 113.2f}, {158.5f, 66.5f}, {159.5f, 83.5f}, {159.8f, 58.2f}, {159.8f, 100.9f}, {160.0f, 80.0f}, {160.1f, 109.9f}, {160.5f, 64.0f}, {161.0f, 105.5f}, {161.5f, 71.2f}, {161.5f, 97.5f}, {161.5f, 115.2f}, {162.0f, 85.8f}, {162.5f, 74.5f}, {163.5f, 62.6f}, {164.2f, 107.0f}, {164.5f, 90.0f}, {165.5f, 76.0f}, {165.6f, 69.0f}, {165.9f, 115.1f}, {166.0f, 83.5f}, {167.3f, 79.9f}, {167.6f, 97.3f}, {168.0f, 74.0f}, {168.0f, 105.5f}, {168.5f, 94.0f}, {169.2f, 115.5f}, {169.5f, 83.5f}, {170.1f, 88.8f}, {171.0f, 107.5f}, {172.2f, 99.8f}, {172.6f, 121.2f}, {173.2f, 111.5f}, {173.9f, 106.0f}, {174.5f, 89.5f}, {174.5f, 97.0f}, {175.2f, 114.8f}, {175.3f, 101.3f}, {176.0f, 109.0f}, {177.2f, 104.8f}, {179.0f, 110.8f}, {179.0f, 119.0f}, {180.2f, 91.5f}, {181.5f, 72.0f}, {181.5f, 117.0f}};
    return shape;
}

const std::vector<std::pair<float, float>>& MarketScene::stalls()
{
    // Position in this list picks the phase from sph, so reordering entries only changes which
    // light gets which phase.
    static const std::vector<std::pair<float, float>> shape{{15.0f, 115.0f}, {28.2f, 111.8f}, {33.0f, 116.8f}, {37.0f, 105.5f}, {38.2f, 130.5f}, {40.5f, 117.5f}, {40.5f, 136.8f}, {44.0f, 116.5f}, {45.0f, 97.8f}, {50.5f, 97.5f}, {50.5f, 127.0f}, {55.8f, 125.8f}, {57.1f, 115.2f}, {61.5f, 108.5f}, {69.5f, 107.5f}, {73.0f, 111.0f}, {76.5f, 111.0f}, {78.0f, 130.5f}, {79.5f, 92.0f}, {81.2f, 110.0f}, {84.0f, 131.5f}, {85.5f, 100.0f}, {89.0f, 91.5f}, {89.0f, 128.5f}, {91.0f, 123.5f}, {103.0f, 116.2f}, {103.5f, 111.0f}, {106.5f, 106.0f}, {107.0f, 98.5f}, {111.5f, 109.5f}, {115.5f, 109.0f}, {118.2f, 123.3f}, {124.5f, 131.0f}, {128.5f, 90.0f}, {131.8f, 132.8f}, {134.5f, 91.5f}, {187.5f, 100.0f}, {191.0f, 97.0f}, {197.5f, 109.0f}, {204.3f, 123.3f}, {210.5f, 106.0f}, {214.7f, 105.8f}, {215.8f, 121.0f}, {218.5f, 116.2f}, {232.0f, 108.2f}, {233.5f, 101.5f}, {236.0f, 91.0f}, {239.5f, 109.8f}, {242.0f, 113.2f}, {246.0f, 110.2f}, {254.0f, 113.2f}, {260.5f, 105.8f}, {264.0f, 115.3f}, {268.1f, 127.0f}, {272.1f, 96.6f}, {275.5f, 97.5f}, {278.7f, 101.5f}, {282.0f, 104.5f}, {286.5f, 138.5f}, {299.0f, 114.0f}, {304.2f, 132.8f}};
    return shape;
}

const std::vector<std::pair<float, float>>& MarketScene::garland()
{
    // Passed to fairyLights together with gph, which holds one phase for each of these 35 places.
    static const std::vector<std::pair<float, float>> shape{{3.0f, 14.5f}, {6.1f, 5.1f}, {21.4f, 20.6f}, {31.5f, 14.0f}, {41.2f, 14.4f}, {45.5f, 22.5f}, {59.0f, 13.5f}, {74.5f, 10.2f}, {82.5f, 14.2f}, {91.8f, 9.0f}, {110.5f, 12.2f}, {122.5f, 11.8f}, {127.0f, 22.5f}, {150.4f, 15.1f}, {159.8f, 7.5f}, {171.0f, 10.5f}, {171.1f, 18.1f}, {182.0f, 15.0f}, {192.8f, 25.0f}, {196.2f, 13.9f}, {208.1f, 14.0f}, {217.5f, 18.0f}, {225.0f, 9.8f}, {234.5f, 7.3f}, {236.8f, 16.0f}, {245.2f, 9.0f}, {255.0f, 12.8f}, {263.8f, 13.0f}, {273.2f, 22.6f}, {277.8f, 13.0f}, {291.1f, 14.5f}, {298.8f, 19.2f}, {305.1f, 9.8f}, {313.2f, 6.8f}, {316.0f, 14.5f}};
    return shape;
}
