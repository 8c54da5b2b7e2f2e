#include "lofi/LofiData.h"
#include "scenes/BusScene.h"
#include "scenes/LighthouseScene.h"
#include "scenes/LofiCatalog.h"
#include "scenes/LaundromatScene.h"
#include "scenes/StreetScene.h"
#include "scenes/TrainScene.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

const std::vector<LofiSpec>& all() { return LofiCatalog::all(); }

// A mask's structure as text, to compare whole masks.
QString shape(const LofiMask& m)
{
    QString s = QString::number(int(m.kind())) + "(";
    for (const auto& q : m.quads())
        s += QString("[%1 %2 %3 %4]").arg(q[0]).arg(q[1]).arg(q[2]).arg(q[3]);
    for (const Vec2& p : m.points())
        s += QString("<%1 %2>").arg(p.x).arg(p.y);
    s += QString("#%1").arg(m.runValues().size());
    for (const LofiMask& c : m.members())
        s += shape(c);
    return s + ")";
}

} // namespace

TEST(LofiCatalog, TwentyFourScenesInOrderWithUniqueIds)
{
    const char* ids[] = {"street", "rooftop", "train", "apartment", "laundromat", "attic", "camper", "ramen",
                         "sakura", "crossing", "snowstreet", "study", "library", "aurora", "greenhouse", "veranda",
                         "lighthouse", "bus", "store", "diner", "station", "records", "market", "kitchen"};
    ASSERT_EQ(all().size(), 24u);
    QSet<QString> seen;
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_EQ(all()[i].id, ids[i]);
        seen.insert(all()[i].id);
        EXPECT_EQ(all()[i].pixel, all()[i].style == "Pixel Art") << ids[i];
        EXPECT_EQ(all()[i].atlas, all()[i].id == "veranda" ? "leaves" : "petals") << ids[i];
        EXPECT_FALSE(all()[i].title.isEmpty());
        EXPECT_LE(all()[i].masks.size(), 3u);
    }
    EXPECT_EQ(seen.size(), 24);
    EXPECT_EQ(&all(), &LofiCatalog::all());
}

TEST(LofiCatalog, EntriesAsListed)
{
    struct Row {
        const char* id;
        const char* title;
        const char* style;
        std::size_t effects, sounds, masks;
        const char* firstEffect;
        const char* lastEffectTitle;
    };
    const Row rows[] = {
        {"street", "Rainy Alley", "Lofi Anime", 5, 4, 1, "rain", "Mist"},
        {"rooftop", "Sunset Rooftop", "Painted Anime", 4, 4, 0, "bulbs", "Dust in the Sun"},
        {"train", "Night Train", "Pixel Art", 6, 3, 1, "lights", "Carriage Sway"},
        {"laundromat", "Night Laundromat", "Pixel Art", 8, 4, 3, "wash", "Steam off the Mug"},
        {"crossing", "Summer Crossing", "Painted Anime", 6, 4, 0, "signal", "Dust in the Sun"},
        {"study", "Study Room", "Lofi Anime", 7, 3, 1, "rain", "Steam off the Mug"},
        {"aurora", "Aurora Cabin", "Pixel Art", 7, 3, 2, "aurora", "Laptop Screen"},
        {"veranda", "Autumn Veranda", "Painted Anime", 6, 4, 2, "leaves", "Steam off the Tea"},
        {"lighthouse", "Lighthouse Room", "Pixel Art", 8, 3, 2, "sea", "Steam off the Mug"},
        {"bus", "Night Bus", "Pixel Art", 8, 3, 2, "rain", "Stop Button"},
        {"store", "All-Night Store", "Pixel Art", 9, 4, 1, "rain", "Laptop Screen"},
        {"station", "Station Waiting Room", "Pixel Art", 9, 4, 2, "rain", "Steam off the Tea"},
        {"records", "Record Shop", "Pixel Art", 8, 3, 2, "record", "Steam off the Mug"},
        {"kitchen", "Christmas Eve Kitchen", "Pixel Art", 6, 6, 1, "snow", "Steam off the Tea"},
    };
    for (const Row& r : rows) {
        const auto spec = LofiSpec::named(r.id);
        ASSERT_TRUE(spec) << r.id;
        EXPECT_EQ(spec->title, r.title);
        EXPECT_EQ(spec->style, r.style);
        EXPECT_EQ(spec->effects.size(), r.effects) << r.id;
        EXPECT_EQ(spec->sounds.size(), r.sounds) << r.id;
        EXPECT_EQ(spec->masks.size(), r.masks) << r.id;
        EXPECT_EQ(spec->effects.front().first, r.firstEffect);
        EXPECT_EQ(spec->effects.back().second, r.lastEffectTitle);
    }
    ASSERT_TRUE(LofiSpec::named("study"));
    EXPECT_EQ(LofiSpec::named("study")->title, all()[11].title);
    EXPECT_FALSE(LofiSpec::named("nowhere"));
    EXPECT_FALSE(LofiSpec::named("Study"));
}

TEST(LofiCatalog, SoundLayers)
{
    // Every sound plays its own id's layer except these.
    const std::map<std::pair<QString, QString>, QString> other{
        {{"attic", "wind"}, "windCold"},      {{"snowstreet", "wind"}, "windCold"}, {{"aurora", "wind"}, "windCold"},
        {{"market", "wind"}, "windCold"},     {{"kitchen", "wind"}, "windCold"},    {{"crossing", "bell"}, "crossingBell"},
        {{"snowstreet", "train"}, "farTrain"}, {{"station", "train"}, "farTrain"},  {{"bus", "engine"}, "carriage"},
        {{"store", "fridge"}, "vending"},     {{"market", "musicbox"}, "musicBox"}, {{"kitchen", "kettle"}, "simmer"},
    };
    int differing = 0;
    for (const LofiSpec& spec : all())
        for (const LofiSound& s : spec.sounds) {
            const auto it = other.find({spec.id, s.id});
            EXPECT_EQ(s.layer, it == other.end() ? s.id : it->second) << spec.id.toStdString() << " " << s.id.toStdString();
            differing += s.layer != s.id;
            EXPECT_GT(s.level, 0.f);
            EXPECT_LE(s.level, 1.f);
            EXPECT_NE(s.id, "vinyl");
        }
    EXPECT_EQ(differing, 12);

    const LofiSpec street = *LofiSpec::named("street");
    EXPECT_EQ(street.sounds[3].id, "neon");
    EXPECT_FLOAT_EQ(street.sounds[3].level, 0.5f);
    EXPECT_FALSE(street.sounds[3].on);
    EXPECT_TRUE(street.sounds[0].on);
    const LofiSpec kitchen = *LofiSpec::named("kitchen");
    EXPECT_FLOAT_EQ(kitchen.sounds[5].level, 0.3f);
    EXPECT_EQ(kitchen.sounds[5].title, "Crackling Stove");
    EXPECT_FALSE(kitchen.sounds[5].on);

    const auto joined = LofiCatalog::soundsWithVinyl(street);
    ASSERT_EQ(joined.size(), 5u);
    EXPECT_EQ(joined.back().id, "vinyl");
    EXPECT_EQ(joined.back().title, "Vinyl Crackle");
    EXPECT_EQ(joined.back().layer, "vinyl");
    EXPECT_FLOAT_EQ(joined.back().level, 0.5f);
    EXPECT_FALSE(joined.back().on);
}

TEST(LofiCatalog, MaskShapes)
{
    const LofiSpec laundromat = *LofiSpec::named("laundromat");
    ASSERT_EQ(laundromat.masks.size(), 3u);
    EXPECT_EQ(laundromat.masks[2].kind(), LofiMask::Kind::inverse);
    EXPECT_EQ(shape(laundromat.masks[2].members()[0]), shape(laundromat.masks[0]));
    EXPECT_EQ(laundromat.masks[0].runValues(), LofiData::laundromatGlass());
    ASSERT_EQ(laundromat.masks[1].quads().size(), 8u);
    EXPECT_FLOAT_EQ(laundromat.masks[1].quads()[0][0], 26.3f / 320);
    EXPECT_FLOAT_EQ(laundromat.masks[1].quads()[0][3], 9.5f / 180);

    const LofiSpec bus = *LofiSpec::named("bus");
    ASSERT_EQ(bus.masks.size(), 2u);
    EXPECT_EQ(bus.masks[0].kind(), LofiMask::Kind::union_);
    EXPECT_EQ(bus.masks[0].members().size(), 7u);
    EXPECT_EQ(bus.masks[1].kind(), LofiMask::Kind::inverse);
    EXPECT_EQ(shape(bus.masks[1].members()[0]), shape(bus.masks[0]));
    EXPECT_EQ(shape(bus.masks[0].members()[6]), shape(LofiMask::panes(BusScene::far())));

    // The lighthouse's cut-out rectangle is used in both masks.
    const LofiSpec lighthouse = *LofiSpec::named("lighthouse");
    const LofiMask::Quad gap{153.f / 320, 96.f / 180, 172.f / 320, 136.f / 180};
    ASSERT_EQ(lighthouse.masks[0].members()[1].quads().size(), 1u);
    EXPECT_EQ(lighthouse.masks[0].members()[1].quads()[0], gap);
    const auto& cut = lighthouse.masks[1].members()[1].quads();
    ASSERT_EQ(cut.size(), LighthouseScene::posts().size() + 1);
    EXPECT_EQ(cut.back(), gap);
    EXPECT_EQ(lighthouse.masks[1].members()[0].quads().size(), 4u);
    EXPECT_FLOAT_EQ(lighthouse.masks[1].members()[0].quads()[0][1], 77.f / 180);

    const LofiSpec street = *LofiSpec::named("street");
    EXPECT_EQ(street.masks[0].kind(), LofiMask::Kind::poly);
    EXPECT_EQ(street.masks[0].points().size(), StreetScene::road().size());

    const LofiSpec station = *LofiSpec::named("station");
    const auto& door = station.masks[0].members()[0].quads();
    ASSERT_EQ(door.size(), 22u);  // the door, then the 21 panes
    EXPECT_FLOAT_EQ(door[0][0], 73.f / 320);
    EXPECT_FLOAT_EQ(door[1][0], 147.f / 320);

    const LofiSpec library = *LofiSpec::named("library");
    const auto& panes = library.masks[0].members()[0].quads();
    ASSERT_EQ(panes.size(), 16u);
    EXPECT_EQ(panes[0], (LofiMask::Quad{0.1026f, 0.2006f, 0.1714f, 0.3146f}));
    EXPECT_EQ(panes[1], (LofiMask::Quad{0.1026f, 0.3336f, 0.1714f, 0.4413f}));
    EXPECT_EQ(panes[8], (LofiMask::Quad{0.314f, 0.2513f, 0.3574f, 0.3505f}));
}

TEST(LofiCatalog, PanesDividesIntoPictureFractions)
{
    const LofiMask whole = LofiMask::panes({{0, 0, 320, 180}});
    ASSERT_EQ(whole.quads().size(), 1u);
    EXPECT_EQ(whole.quads()[0], (LofiMask::Quad{0, 0, 1, 1}));
    EXPECT_EQ(LofiMask::panes({}).kind(), LofiMask::Kind::rects);
    EXPECT_TRUE(LofiMask::panes({}).quads().empty());
}

TEST(LofiCatalog, MakeGivesAFreshScriptEachCall)
{
    for (const LofiSpec& spec : all()) {
        auto a = spec.make();
        auto b = spec.make();
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.get(), b.get());
        EXPECT_NE(a->flags.get(), b->flags.get());
        EXPECT_FALSE(a->flags->zap);
    }
    EXPECT_NE(dynamic_cast<TrainScene*>(all()[2].make().get()), nullptr);
    EXPECT_NE(dynamic_cast<BusScene*>(all()[17].make().get()), nullptr);
}
