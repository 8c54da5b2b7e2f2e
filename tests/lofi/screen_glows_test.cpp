// Glows screened on the processor a few rectangles at a time: read, composed and written back
// group by group and band by band, the picture is the one composed over the whole target.
#include "lofi/LofiScreenGlows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

LofiPrim glowAt(float x, float y, float r, Vec3 col, float a)
{
    Sketch s;
    s.glow(x, y, r, col, a);
    return s.prims.at(0);
}

// A target whose pixels all differ, so that a band written back from the wrong place shows.
std::vector<std::uint32_t> busy(int w, int h)
{
    std::vector<std::uint32_t> p(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 0xff000000u | std::uint32_t((x * 7 + y) % 256)
                | std::uint32_t((x + y * 3) % 256) << 8 | std::uint32_t((x ^ y) % 256) << 16;
    return p;
}

} // namespace

TEST(LofiScreenGlows, GroupsAndBandsComposeThePictureOfTheWholeTarget)
{
    struct Case {
        const char* name;
        QSize target;
        float originX, originY;
        std::vector<LofiPrim> glows;
        bool changes;   // some pixel changes
    };
    const Vec3 mist { 120 / 255.0f, 130 / 255.0f, 170 / 255.0f };
    std::vector<LofiPrim> drift;   // wide, faint and overlapping: a street's mist
    for (int i = 0; i < 6; ++i)
        drift.push_back(glowAt(200 + 37.3f * float(i), 120 + 11.7f * float(i % 3), 50 + 13 * float(i), mist, 0.09f));
    std::vector<LofiPrim> scattered;   // bright, apart and together, some over the edges
    for (int i = 0; i < 24; ++i)
        scattered.push_back(glowAt(float((i * 97) % 560) - 20, float((i * 61) % 340) - 15, 4 + float((i * 13) % 40),
                                   { 1, 0.8f - 0.02f * float(i), 0.3f + 0.02f * float(i) }, 0.3f + 0.03f * float(i)));
    const std::vector<Case> cases = {
        { "mist", { 520, 300 }, 0, 0, drift, true },
        { "mist placed off the origin", { 520, 300 }, -37.5f, 12.25f, drift, true },
        { "scattered, bright, over the edges", { 520, 300 }, 0, 0, scattered, true },
        { "a glow too faint to round to a level", { 200, 100 }, 0, 0, { glowAt(100, 50, 40, { 1, 1, 1 }, 0.0015f) }, false },
        { "a glow beside the target", { 200, 100 }, 0, 0, { glowAt(-60, 50, 40, { 1, 1, 1 }, 1) }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = c.target.width(), h = c.target.height();
        const LofiScreenGlows::Place place { c.target, c.originX, c.originY };
        const std::vector<std::uint32_t> before = busy(w, h);
        std::vector<std::uint32_t> whole = before;
        LofiScreenGlows::compose(c.glows.data(), c.glows.size(), place, QRect(0, 0, w, h), whole.data(),
                                 std::size_t(w));
        EXPECT_EQ(whole != before, c.changes);

        // Each band copied out, composed by its group's glows and copied back, as the frame's are.
        std::vector<std::uint32_t> banded = before;
        std::vector<QRect> all;
        const auto groups = LofiScreenGlows::groups(c.glows.data(), c.glows.size(), place);
        for (const auto& g : groups) {
            for (const QRect& b : g.bands) {
                EXPECT_TRUE(g.rect.contains(b));
                all.push_back(b);
                std::vector<std::uint32_t> pixels;
                for (int y = b.top(); y <= b.bottom(); ++y)
                    for (int x = b.left(); x <= b.right(); ++x)
                        pixels.push_back(before[std::size_t(y) * std::size_t(w) + std::size_t(x)]);
                for (std::size_t i : g.glows)
                    LofiScreenGlows::compose(&c.glows[i], 1, place, b, pixels.data(), std::size_t(b.width()));
                for (int y = b.top(); y <= b.bottom(); ++y)
                    for (int x = b.left(); x <= b.right(); ++x)
                        banded[std::size_t(y) * std::size_t(w) + std::size_t(x)]
                            = pixels[std::size_t(y - b.top()) * std::size_t(b.width()) + std::size_t(x - b.left())];
            }
        }
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_TRUE(QRect(0, 0, w, h).contains(all[i]));
            for (std::size_t j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE(all[i].intersects(all[j])) << "bands " << i << " and " << j << " overlap";
        }
        EXPECT_TRUE(banded == whole) << "the banded picture differs from the whole one";
        if (!c.changes) {
            EXPECT_TRUE(groups.empty());
        }
    }
}
