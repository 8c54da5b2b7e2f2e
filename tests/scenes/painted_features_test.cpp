// The paintings hold what the scripts' effects stand on: the glass the rain is masked to and
// the streaks painted on it, the street the city's windows keep off, the backing the steam
// rises over, the sky the stars twinkle in, the straps that sway.
#include "Paint.h"
#include "SceneTestSupport.h"
#include "Traced.h"

#include "lofi/LofiData.h"
#include "scenes/BusScene.h"
#include "scenes/DinerScene.h"
#include "scenes/LighthouseScene.h"
#include "scenes/LofiCatalog.h"
#include "scenes/MarketScene.h"
#include "scenes/StudyScene.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const LofiSpec& specOf(const char* id)
{
    for (const LofiSpec& spec : LofiCatalog::all())
        if (spec.id == QLatin1String(id))
            return spec;
    throw std::runtime_error(id);
}

int luma(QRgb p)
{
    return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000;
}

// The colour of a pixel scene's art pixel, read from the middle of its 8 x 8 block.
QRgb art(const QImage& image, int x, int y)
{
    return image.pixel(x * artScale + artScale / 2, y * artScale + artScale / 2);
}

// The study's three panes, as painted between the frame and the mullions (fractions).
struct Pane {
    double x0, x1;
};
const Pane studyPanes[] = {{0.432, 0.5663}, {0.5703, 0.7852}, {0.7892, 0.876}};
constexpr double studyGlassTop = 0.045, studySill = 0.7222;

} // namespace

// The rain's mask is the glass of all three panes right up to the frame; the mullions, the
// frame and the curtains stay out of it.
TEST(StudyPainting, TheWindowsMaskIsAllThreePanesUpToTheFrame)
{
    const Polygon& glass = StudyScene::outside();
    for (const Pane& pane : studyPanes)
        for (double x = pane.x0 + 0.002; x < pane.x1 - 0.001; x += 0.01) {
            EXPECT_TRUE(inPoly(glass, float(x), float(studyGlassTop + 0.002))) << x << " under the frame";
            EXPECT_TRUE(inPoly(glass, float(x), 0.4f)) << x;
        }
    for (const double y : {0.1, 0.4, 0.7}) {
        EXPECT_FALSE(inPoly(glass, 0.5683f, float(y))) << "left mullion at " << y;
        EXPECT_FALSE(inPoly(glass, 0.7872f, float(y))) << "right mullion at " << y;
        EXPECT_FALSE(inPoly(glass, 0.42f, float(y))) << "left curtain at " << y;
        EXPECT_FALSE(inPoly(glass, 0.88f, float(y))) << "right curtain at " << y;
    }
    EXPECT_FALSE(inPoly(glass, 0.6f, 0.04f)) << "the frame";
    EXPECT_FALSE(inPoly(glass, 0.5f, float(studySill + 0.003))) << "the desk";
    EXPECT_FALSE(inPoly(glass, 0.65f, 0.7f)) << "the laptop";
    // The rain falls over the box round the mask: every pane, from the frame down.
    const ARect box = polyBox(glass);
    EXPECT_LE(box.x0, studyPanes[0].x0 + 1e-4);
    EXPECT_GE(box.x1, studyPanes[2].x1 - 1e-4);
    EXPECT_LE(box.y0, studyGlassTop + 1e-4);
}

// The painted rain shows in every pane, and in the band just under the frame too.
TEST(StudyPainting, RainStreaksArePaintedInEveryPaneUpToTheFrame)
{
    const QImage image = paintScene(specOf("study"));
    ASSERT_EQ(image.size(), QSize(2560, 1440));
    // A streak is lighter than the sky of its row; the sky only darkens upwards.
    const auto streakShare = [&](const Pane& pane, double y0, double y1) {
        int streak = 0, all = 0;
        for (int y = int(y0 * 1440); y < int(y1 * 1440); ++y) {
            std::vector<int> row;
            for (int x = int(pane.x0 * 2560) + 3; x < int(pane.x1 * 2560) - 3; ++x)
                row.push_back(luma(image.pixel(x, y)));
            std::vector<int> sorted = row;
            std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
            const int median = sorted[sorted.size() / 2];
            for (const int v : row)
                streak += v >= median + 15;
            all += int(row.size());
        }
        return double(streak) / all;
    };
    for (const Pane& pane : studyPanes) {
        SCOPED_TRACE(pane.x0);
        EXPECT_GT(streakShare(pane, studyGlassTop + 0.001, studyGlassTop + 0.03), 0.01) << "under the frame";
        EXPECT_GT(streakShare(pane, 0.1, 0.3), 0.01);
    }
}

// The city's lit windows are on the blocks, off the street far below, and in the glass
// (the two the table starts and ends its width with stand behind the right curtain).
TEST(StudyPainting, LitWindowsKeepOffTheStreet)
{
    const StudyCity& city = studyCity();
    ASSERT_FALSE(city.street.empty());
    int behindCurtain = 0;
    for (const Vec3& l : LofiData::studyLights()) {
        EXPECT_FALSE(inPoly(city.street, l.x, l.y)) << l.x << ", " << l.y << " on the street";
        if (l.x >= 0.876f)
            ++behindCurtain;
        else
            EXPECT_TRUE(inPoly(StudyScene::outside(), l.x, l.y)) << l.x << ", " << l.y << " off the glass";
    }
    EXPECT_LE(behindCurtain, 2);
    // The cars drive on the carriageway, from the far end to the desk.
    for (const double p : {0.0, 0.3, 0.6, 0.9}) {
        for (const bool toward : {true, false}) {
            const StudyScene::CarLook look = StudyScene::look({toward, float(p * 8), 8});
            if (look.at.y > 0.62f)
                continue;  // behind the laptop
            EXPECT_TRUE(inPoly(city.road, look.at.x, look.at.y)) << toward << " " << p;
        }
    }
}

// A steam puff of a pixel scene changes the painting behind it by at least 20 levels in one
// channel over the lower half of its rise, wherever its sway takes it: the backing is dark
// enough for pale puffs to read.
TEST(PixelPaintings, SteamRisesOverABackingItShowsOn)
{
    struct Case {
        const char* id;
        SteamPx steam;
    };
    const Case cases[] = {{"diner", DinerScene().steam}, {"market", MarketScene().steam}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QImage image = paintScene(specOf(c.id));
        const SteamPx& st = c.steam;
        ASSERT_GT(st.life, 0);
        for (float age = 0; age <= st.life / 2; age += 0.05f) {
            const float k = age / st.life, alpha = (1 - k) * st.al;
            const int y = int(std::round(st.y - st.rise * age));
            for (int x = int(std::round(st.x - 3 * k)); x <= int(std::round(st.x + 3 * k)); ++x) {
                const QRgb b = art(image, x, y);
                // (The colour is held in 0 to 1.)
                const float change = alpha * std::max({std::abs(255 * st.col.x - qRed(b)), std::abs(255 * st.col.y - qGreen(b)),
                                                        std::abs(255 * st.col.z - qBlue(b))});
                EXPECT_GE(change, 20) << x << ", " << y << " over " << qRed(b) << " " << qGreen(b) << " " << qBlue(b);
            }
        }
    }
}

// Every star twinkles, with its glow, in the night sky of a window, not on the wall.
TEST(PixelPaintings, LighthouseStarsLieInTheSky)
{
    const QImage image = paintScene(specOf("lighthouse"));
    for (const Vec2& star : LofiData::lighthouseStars())
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) {
                const int x = int(star.x) + dx, y = int(star.y) + dy;
                if (x < 0 || x >= artW || (dx == 0 && dy == 0))
                    continue;
                const QRgb p = art(image, x, y);
                // Night sky and its thin clouds are blue and dark; the wood is brown.
                EXPECT_TRUE(qBlue(p) > qRed(p) + 15 && luma(p) < 110)
                    << "star " << star.x << ", " << star.y << ": " << x << ", " << y << " is " << qRed(p) << " " << qGreen(p)
                    << " " << qBlue(p);
            }
}

// The bus straps sway by rows of the painting redrawn shifted sideways. Played against the
// painting over a minute of frames: the pole in front never changes, and each near strap's
// rows come out as the painted row moved whole, plain background filling in behind (no
// tails, nothing left standing); the far straps, whose spans overlap, stay nearly so.
TEST(PixelPaintings, BusStrapsSwayWhole)
{
    const QImage image = paintScene(specOf("bus"));
    std::vector<QRgb> painted(artW * artH);
    for (int y = 0; y < artH; ++y)
        for (int x = 0; x < artW; ++x)
            painted[y * artW + x] = art(image, x, y);
    const auto P = [&](int x, int y) { return painted[y * artW + std::clamp(x, 0, artW - 1)]; };

    BusScene bus;
    scenetest::Runner run{bus};
    const auto& straps = BusScene::straps();
    int farWrong = 0, frames = 0;
    for (int f = 0; f < 240; ++f, ++frames) {
        run.run(1, scenetest::onOf({"straps"}), 0.25f);
        std::vector<QRgb> shown = painted;
        for (const LofiPrim& p : run.n.prims) {
            ASSERT_EQ(kindOf(p), LofiPrim::strip);
            const int d = int(p.par.x), y = int(p.geo.y);
            for (int x = int(std::lround(p.geo.x - p.geo.z)); x < int(std::lround(p.geo.x + p.geo.z)); ++x)
                if (x >= 0 && x < artW)
                    shown[y * artW + x] = P(x - d, y);
        }
        for (int y = 0; y < artH; ++y)
            for (int x = 278; x < 282; ++x)
                ASSERT_EQ(shown[y * artW + x], P(x, y)) << "the pole at " << x << ", " << y << " in frame " << f;
        // What each strap's rows should show: the span's row moved by the swing, the row's
        // plain background (just left of the span) coming in behind.
        for (const LofiPrim& p : run.n.prims) {
            const int d = int(p.par.x), y = int(p.geo.y);
            const int x0 = int(std::lround(p.geo.x - p.geo.z)) - d, x1 = int(std::lround(p.geo.x + p.geo.z)) - d;
            std::size_t owner = 0;
            while (owner + 1 < straps.size() && !(y >= straps[owner].y0 && y < straps[owner].y1 && x0 <= straps[owner].x0 &&
                                                   x1 >= straps[owner].x1))
                ++owner;
            // The row's background: the span's end, where no strap is painted.
            const QRgb background = P(x0, y);
            for (int x = std::min(x0, x0 + d); x < std::max(x1, x1 + d); ++x) {
                if (x < 0 || x >= artW)
                    continue;
                const QRgb want = x - d >= x0 && x - d < x1 ? P(x - d, y) : background;
                if (shown[y * artW + x] == want)
                    continue;
                if (owner < 2)
                    ADD_FAILURE() << "strap " << owner << " row " << y << " column " << x << " in frame " << f;
                else
                    ++farWrong;
            }
        }
    }
    EXPECT_LE(farWrong, 14 * frames) << "far straps: " << double(farWrong) / frames << " pixels a frame out of place";
}

// Where glass runs down below the level at which the room's floor meets its back wall, it
// stands in a wall nearer us whose foot is out of the picture: the apartment's door in the
// bay's wall (wall or frame beside it, not floor), the greenhouse's side wall (one run of
// glass out to the picture's edge, its foot stepping towards the corner row by row).
TEST(PixelPaintings, GlassBelowTheFloorLineStandsInANearerWall)
{
    const auto runs = [](const ArtGrid& g, int y) {
        std::vector<std::pair<int, int>> out;
        for (int x = 0; x < artW; ++x)
            if (g.at(x, y) && !g.at(x - 1, y)) {
                int e = x;
                while (g.at(e, y))
                    ++e;
                out.push_back({x, e});
            }
        return out;
    };
    {
        const TracedRegion& r = tracedRegion(QStringLiteral("apartmentGlass"));
        for (int y = 127; y < artH; ++y)
            for (const auto& [x0, x1] : runs(r.area, y))
                for (const int beside : {x0 - 1, x1}) {
                    bool wall = beside >= artW;
                    for (const auto* parts : {&r.behind, &r.front})
                        for (const ArtPart& p : *parts)
                            wall = wall || p.cells.at(beside, y);
                    EXPECT_TRUE(wall) << "floor beside the glass at " << beside << ", " << y;
                }
    }
    {
        const TracedRegion& r = tracedRegion(QStringLiteral("greenhouseOutside"));
        int start = 0;
        for (int y = 151; y < artH; ++y) {
            // (the pots and canes standing before the glass split it; they count with it,
            // the floor, the first part in front, does not)
            ArtGrid glass = r.area;
            for (std::size_t i = 1; i < r.front.size(); ++i)
                for (int x = 0; x < artW; ++x)
                    if (r.front[i].cells.at(x, y) && !r.front[0].cells.at(x, y))
                        glass.set(x, y);
            const auto row = runs(glass, y);
            ASSERT_EQ(row.size(), 1u) << "row " << y;
            EXPECT_EQ(row[0].second, artW) << "row " << y;
            EXPECT_GE(row[0].first, start) << "row " << y;
            start = row[0].first;
        }
    }
}

// The rooftop's light strings are tied to poles: under every point a string is tied to, a
// dark pole is painted down to its foot.
TEST(PaintedPaintings, RooftopStringsHangFromPoles)
{
    const QImage image = paintScene(specOf("rooftop"));
    const RooftopLights& lights = rooftopLights();
    ASSERT_EQ(lights.posts.size(), lights.strings.size());
    for (std::size_t i = 0; i < lights.strings.size(); ++i) {
        ASSERT_FALSE(lights.posts[i].empty());
        EXPECT_EQ(lights.strings[i].front(), lights.posts[i].front());
        EXPECT_EQ(lights.strings[i].back(), lights.posts[i].back());
        for (const Vec2& post : lights.posts[i]) {
            const int x = std::min(2559, int(post.x * 2560)), y = int((post.y + 0.035) * 1440);
            EXPECT_LT(luma(image.pixel(x, y)), 60) << "no pole under " << post.x << ", " << post.y;
        }
    }
}
