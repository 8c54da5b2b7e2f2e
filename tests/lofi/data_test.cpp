/*
 * Checks the fixed coordinate tables that LofiData hands out: points as Vec3 or Vec2, and runs of
 * art pixels stored as flat triples. Most tests walk a list of rows, each pairing an accessor's
 * address with the count, extremes or opening values expected of its table, and call the accessor
 * inside the loop. Counts and extremes catch lost or strayed entries, while checks at given
 * indices catch reordering. The run tables are also expanded into single pixels, to compare where
 * they lie.
 */
#include "lofi/LofiData.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace {

// ------------------------------------------------------------------ position tables

struct PositionTable {
    const char* name;
    const std::vector<Vec3>& (*table)();
    std::size_t count;
    ARect bounds;  // the tables' extremes
};

TEST(LofiData, PositionTablesAreCompleteAndSpanTheirBounds)
{
    const PositionTable tables[] = {
        {"bulbs", &LofiData::bulbs, 108, {0.0348f, 0.5194f, 0.9938f, 0.8361f}},
        {"wins", &LofiData::wins, 35, {0.7359f, 0.5153f, 0.9797f, 0.7833f}},
        {"atticBulbs", &LofiData::atticBulbs, 33, {0.0047f, 0.0101f, 0.9875f, 0.6484f}},
        {"ramenBulbs", &LofiData::ramenBulbs, 10, {0.1746f, 0.0753f, 0.4742f, 0.2403f}},
        {"sakuraLights", &LofiData::sakuraLights, 28, {0.051f, 0.4176f, 0.9984f, 0.9831f}},
        {"camperStars", &LofiData::camperStars, 36, {0.0953f, 0.0194f, 0.9578f, 0.2722f}},
        {"studyLights", &LofiData::studyLights, 110, {0.4406f, 0.3347f, 0.8891f, 0.7175f}},
    };
    for (const auto& t : tables) {
        const auto& v = t.table();
        EXPECT_EQ(v.size(), t.count) << t.name;
        // The box starts inside out, so the first point replaces all four sides. An empty table
        // would leave it inverted and fail the comparison below.
        ARect box{1e9f, 1e9f, -1e9f, -1e9f};
        for (const Vec3& p : v) {
            box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
            // Wrapping the name in std::string compares the text; two char pointers would compare
            // addresses. Only sakuraLights carries a third value, from 10 to 465; the other tables
            // must hold 0 there.
            if (std::string(t.name) == "sakuraLights")
                EXPECT_TRUE(p.z >= 10 && p.z <= 465) << p.z;
            else
                EXPECT_EQ(p.z, 0) << t.name;
        }
        EXPECT_EQ(box, t.bounds) << t.name;
    }
}

TEST(LofiData, FixedTablesAreComplete)
{
    EXPECT_EQ(LofiData::wins().size(), 35u);
    EXPECT_EQ(LofiData::atticBulbs().size(), 33u);
    EXPECT_EQ(LofiData::ramenBulbs().size(), 10u);
    EXPECT_EQ(LofiData::sakuraLights().size(), 28u);
    EXPECT_EQ(LofiData::camperStars().size(), 36u);
    // This table and the next two hold Vec2 points, so they cannot stand in the PositionTable
    // list, whose accessors return Vec3.
    EXPECT_EQ(LofiData::auroraStars().size(), 12u);
    EXPECT_EQ(LofiData::greenhouseBulbs().size(), 57u);
    EXPECT_EQ(LofiData::lighthouseStars().size(), 16u);
    // Spot checks at both ends of the stored order.
    EXPECT_EQ(LofiData::sakuraLights().front(), (Vec3{0.051f, 0.4394f, 465}));
    // Swapping entries changes neither count nor extremes, so the first and last are compared by
    // value.
    EXPECT_EQ(LofiData::sakuraLights().back(), (Vec3{0.6415f, 0.9831f, 205}));
    EXPECT_EQ(LofiData::greenhouseBulbs().front(), (Vec2{314, 15.1f}));
    EXPECT_EQ(LofiData::greenhouseBulbs().back(), (Vec2{110.8f, 62.8f}));
    EXPECT_EQ(LofiData::wins().back(), (Vec3{0.9781f, 0.7833f, 0}));
}

TEST(LofiData, ArtPixelTablesLieWithinTheirBounds)
{
    const struct {
        const char* name;
        const std::vector<Vec2>& (*table)();
        ARect bounds;
    } tables[] = {
        {"auroraStars", &LofiData::auroraStars, {26, 11, 163, 33}},
        {"greenhouseBulbs", &LofiData::greenhouseBulbs, {1.8f, 15.1f, 314, 62.8f}},
        {"lighthouseStars", &LofiData::lighthouseStars, {114, 19, 315, 56}},
    };
    for (const auto& t : tables) {
        ARect box{1e9f, 1e9f, -1e9f, -1e9f};
        for (const Vec2& p : t.table())
            box = {std::min(box.x0, p.x), std::min(box.y0, p.y), std::max(box.x1, p.x), std::max(box.y1, p.y)};
        EXPECT_EQ(box, t.bounds) << t.name;
    }
}

// The rooftop bulbs and the study's lights the scenes were laid out against keep their
// places in the traced tables: the first rows, the bulbs the rooftop scene names next, the
// last rows that close the string, and the study's two red lights (entries 0 and 2).
TEST(LofiData, TracedLightsKeepTheirFixedEntries)
{
    const auto& b = LofiData::bulbs();
    // ASSERT stops the test here on a wrong size, because the indexing below, up to b[107], is
    // unchecked.
    ASSERT_EQ(b.size(), 108u);
    // Compared index by index, since the stored order is not sorted: entry 2 has y 0.5194, less
    // than the 0.5197 of entry 0.
    const Vec3 fixed[] = {{0.3796f, 0.5197f, 0}, {0.3828f, 0.5213f, 0}, {0.6156f, 0.5194f, 0}, {0.6109f, 0.5278f, 0},
                          {0.15f, 0.534f, 0},     {0.1469f, 0.5361f, 0}, {0.5563f, 0.5514f, 0}, {0.5766f, 0.55f, 0},
                          {0.1986f, 0.5583f, 0}, {0.3484f, 0.5556f, 0}, {0.3516f, 0.5556f, 0}, {0.4359f, 0.5556f, 0}};
    for (std::size_t i = 0; i < std::size(fixed); ++i)
        EXPECT_EQ(b[i], fixed[i]) << i;
    EXPECT_EQ(b[105], (Vec3{0.7438f, 0.8306f, 0}));
    EXPECT_EQ(b[106], (Vec3{0.7453f, 0.8347f, 0}));
    EXPECT_EQ(b[107], (Vec3{0.6516f, 0.8361f, 0}));

    const auto& s = LofiData::studyLights();
    ASSERT_EQ(s.size(), 110u);
    const Vec3 study[] = {{0.7672f, 0.3347f, 0}, {0.5148f, 0.3528f, 0}, {0.5414f, 0.3514f, 0},
                          {0.7594f, 0.3542f, 0}, {0.7708f, 0.3537f, 0}, {0.8875f, 0.3658f, 0}};
    for (std::size_t i = 0; i < std::size(study); ++i)
        EXPECT_EQ(s[i], study[i]) << i;
}

// A light listed twice would glow twice as bright as its neighbours.
TEST(LofiData, TracedLightsAreDistinct)
{
    for (const auto* table : {&LofiData::bulbs(), &LofiData::studyLights()}) {
        // A fresh set for each table, so the same place may occur in both. Floats are compared
        // exactly, so two lights a hair apart count as distinct.
        std::set<std::pair<float, float>> seen;
        for (const Vec3& p : *table)
            EXPECT_TRUE(seen.insert({p.x, p.y}).second) << p.x << ", " << p.y;
    }
}

TEST(LofiData, FirstReadFromTwoThreadsMakesOneTable)
{
    // Each thread writes only its own slot, so the array needs no lock; both joins come before the
    // slots are read.
    const std::vector<Vec2>* seen[2] = {};
    std::thread a([&] { seen[0] = &LofiData::lighthouseStars(); });
    std::thread b([&] { seen[1] = &LofiData::lighthouseStars(); });
    a.join();
    b.join();
    // Compares addresses, not contents: two equal copies of the table would fail.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0]->size(), 16u);
}

TEST(LofiData, FlameBandsRiseToTheTop)
{
    EXPECT_EQ(flameSeg.front().stop, 0.22f);
    EXPECT_EQ(flameSeg.back().stop, 1.0f);
    EXPECT_EQ(flameSeg[1].col, rgb(255, 200, 71));
    // Starts at 1 because each stop is held against the one before it. Equal stops fail too, as
    // they would leave a band without height.
    for (std::size_t i = 1; i < flameSeg.size(); ++i)
        EXPECT_GT(flameSeg[i].stop, flameSeg[i - 1].stop);
}

// ------------------------------------------------------------------ run tables

struct RunTable {
    const char* name;
    const std::vector<std::uint16_t>& (*table)();
    // Counted in triples, so 476 spans mean 1428 stored values.
    std::size_t spans;  // once complete
    int firstRow, lastRow;
    std::vector<std::uint16_t> start;
    // The end is exclusive: a run may stop at 320 but not cover column 320. Only auroraGlow
    // narrows the default range.
    int firstColumn = 0, columnEnd = 320;
};

// A triple is first column, row, end column, with the end left out: 196, 0, 222 covers columns 196
// to 221 of row 0.
const RunTable runTables[] = {
    {"apartmentGlass", &LofiData::apartmentGlass, 476, 0, 179, {196, 0, 222, 226, 0, 264, 270, 0, 320, 196, 1, 222}},
    {"laundromatGlass", &LofiData::laundromatGlass, 435, 22, 167, {317, 22, 320, 314, 23, 320, 310, 24, 320}},
    {"ramenGlass", &LofiData::ramenGlass, 340, 46, 157, {209, 46, 211, 259, 46, 260, 285, 46, 286}},
    {"ramenStreet", &LofiData::ramenStreet, 115, 96, 157, {258, 96, 284, 296, 96, 312, 258, 97, 284}},
    {"auroraGlow", &LofiData::auroraGlow, 399, 6, 75, {35, 6, 37, 12, 7, 13, 15, 7, 16}, 12, 166},
    {"greenhouseOutside", &LofiData::greenhouseOutside, 2318, 0, 179, {0, 0, 42, 57, 0, 81, 94, 0, 103}},
    {"dinerNeon", &LofiData::dinerNeon, 141, 25, 83, {85, 25, 86, 78, 26, 80, 84, 26, 87}},
};

TEST(LofiData, RunTablesHoldWellFormedSortedTriples)
{
    for (const auto& t : runTables) {
        const auto& v = t.table();
        // Whole triples are required before the loop, which reads v[i + 2] unchecked.
        ASSERT_EQ(v.size() % 3, 0u) << t.name;
        // std::equal takes its length from the expected start alone, so a shorter table would be
        // read past its end.
        ASSERT_GE(v.size(), t.start.size()) << t.name;
        EXPECT_TRUE(std::equal(t.start.begin(), t.start.end(), v.begin())) << t.name;
        for (std::size_t i = 0; i < v.size(); i += 3) {
            const int x0 = v[i], y = v[i + 1], x1 = v[i + 2];
            EXPECT_LT(x0, x1) << t.name << " run " << i / 3;
            EXPECT_LE(x1, t.columnEnd) << t.name;
            EXPECT_GE(x0, t.firstColumn) << t.name;
            EXPECT_GE(y, t.firstRow) << t.name;
            EXPECT_LE(y, t.lastRow) << t.name;
            if (i >= 3) {
                // Counting back from this triple, i - 2 is the previous run's row and i - 1 its
                // end column.
                const int py = v[i - 2], px1 = v[i - 1];
                // Within a row, runs may touch but not overlap: after 196, 0, 222 the next may
                // start at 222 or later, as 226 does. A later row may start at any column.
                EXPECT_TRUE(y > py || (y == py && x0 >= px1)) << t.name << " run " << i / 3 << " out of order";
            }
        }
        // The whole count and both ends of the row range.
        EXPECT_EQ(v.size(), t.spans * 3) << t.name;
        // As the runs are sorted by row, the first and last triples hold the lowest and highest
        // rows.
        EXPECT_EQ(v[1], t.firstRow) << t.name;
        EXPECT_EQ(v[v.size() - 2], t.lastRow) << t.name;
    }
}

// The art pixels a run table covers.
std::set<std::pair<int, int>> cells(const std::vector<std::uint16_t>& runs)
{
    std::set<std::pair<int, int>> out;
    // Written as i + 2 < size so that an empty table gives no cells; size() - 2 would wrap around,
    // being unsigned.
    for (std::size_t i = 0; i + 2 < runs.size(); i += 3)
        for (int x = runs[i]; x < runs[i + 2]; ++x)
            out.insert({x, runs[i + 1]});
    return out;
}

// The ramen street is seen through the glass, so its reflections never stray onto the
// frames; the diner's dark sign (50, 18)-(106, 94) hides every tube when the sign is off.
TEST(LofiData, RunTablesLieWhereTheirScenesDrawThem)
{
    // Compared pixel by pixel, because a street run may lie within a longer glass run or across
    // two touching ones.
    const auto glass = cells(LofiData::ramenGlass());
    for (const auto& c : cells(LofiData::ramenStreet()))
        EXPECT_TRUE(glass.count(c)) << c.first << ", " << c.second;
    // The right and bottom edges are exclusive, so the last pixel allowed is (105, 93).
    for (const auto& [x, y] : cells(LofiData::dinerNeon()))
        EXPECT_TRUE(x >= 50 && x < 106 && y >= 18 && y < 94) << x << ", " << y;
}

} // namespace
