#include "room/RoomLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

const char* const minimal = R"({"firebox":[0.4,0.5,0.2,0.25],"basket":[0.1,0.7,0.1,0.1],"matchbox":[0.6,0.45]})";

// The minimal layout with more keys spliced in.
QByteArray with(const char* extra)
{
    QByteArray json(minimal);
    json.chop(1);
    return json + ',' + extra + '}';
}

std::optional<RoomLayout> decode(const QByteArray& json)
{
    QString error;
    auto layout = RoomLayout::decode(json, &error);
    if (!layout) {
        EXPECT_FALSE(error.isEmpty()) << "a refused layout says why";
    }
    return layout;
}

const char* const logLayer = R"({"tex":0,"center":[0.5,0.8],"size":[0.6,0.15],"angle":-3,"shade":1,"depth":1})";

} // namespace

TEST(RoomLayout, OnlyTheThreeRequiredKeys)
{
    const auto layout = decode(minimal);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->firebox, (LayoutRect{0.4, 0.5, 0.2, 0.25}));
    EXPECT_EQ(layout->basket, (LayoutRect{0.1, 0.7, 0.1, 0.1}));
    EXPECT_EQ(layout->matchbox, (LayoutPoint{0.6, 0.45}));
    EXPECT_FALSE(layout->hasPanes());
    EXPECT_TRUE(layout->usedPanes().empty());
    EXPECT_FALSE(layout->logLayers);
    EXPECT_FALSE(layout->logSprites);
    for (int n = 0; n <= 3; ++n)
        EXPECT_EQ(layout->logTopFraction(n), 0.85);
    EXPECT_EQ(layout->flameCeiling(), 0);
    EXPECT_FALSE(layout->archSpec());
    EXPECT_EQ(layout->artPixel(), 0);
    EXPECT_FALSE(layout->isOpenFire());
    EXPECT_EQ(layout->weatherKind(), Weather::snow);
    EXPECT_EQ(layout->roomSeason(), Season::winter);
    EXPECT_FALSE(layout->ambience);
}

TEST(RoomLayout, AcceptsOrRefusesWholeLayouts)
{
    struct Case {
        const char* what;
        QByteArray json;
        bool decodes;
    };
    const Case cases[] = {
        {"not JSON", "{firebox:", false},
        {"top level not an object", "[1,2,3]", false},
        {"firebox missing", R"({"basket":[0,0,1,1],"matchbox":[0,0]})", false},
        {"firebox null", R"({"firebox":null,"basket":[0,0,1,1],"matchbox":[0,0]})", false},
        {"basket a string", R"({"firebox":[0,0,1,1],"basket":"x","matchbox":[0,0]})", false},
        {"matchbox holds a string", R"({"firebox":[0,0,1,1],"basket":[0,0,1,1],"matchbox":[0,"y"]})", false},
        {"firebox too short", R"({"firebox":[0,0,1],"basket":[0,0,1,1],"matchbox":[0,0]})", false},
        {"matchbox too short", R"({"firebox":[0,0,1,1],"basket":[0,0,1,1],"matchbox":[0]})", false},
        {"longer arrays are fine", R"({"firebox":[0,0,1,1,9],"basket":[0,0,1,1,9],"matchbox":[0,0,9]})", true},
        {"whole numbers without a fraction", R"({"firebox":[0,0,1,1],"basket":[0,0,1,1],"matchbox":[1,0]})", true},
        {"unknown keys ignored", with(R"("mood":"cosy","panes2":[[1]])"), true},
        {"null optional keys are absent",
         with(R"("panes":null,"logTops":null,"logSprites":null,"logLayers":null,"dragLog":null,)"
              R"("flameCeil":null,"glassMask":null,"openFire":null,"weather":null,"season":null,)"
              R"("ambience":null,"pixel":null,"arch":null)"),
         true},
        {"panes not an array", with(R"("panes":{"a":1})"), false},
        {"a pane too short", with(R"("panes":[[0,0,0.1,0.1],[0,0,0.1]])"), false},
        {"logTops holds a string", with(R"("logTops":[0.8,"x"])"), false},
        {"logSprites holds a number", with(R"("logSprites":["a.png",3])"), false},
        {"flameCeil a string", with(R"("flameCeil":"0.2")"), false},
        {"openFire a number", with(R"("openFire":1)"), false},
        {"weather a number", with(R"("weather":1)"), false},
        {"season an array", with(R"("season":["winter"])"), false},
        {"ambience entry a number", with(R"("ambience":{"day":3})"), false},
        {"ambience an array", with(R"("ambience":["rain"])"), false},
        {"pixel a boolean", with(R"("pixel":true)"), false},
        {"arch holds a string", with(R"("arch":[0.2,"2"])"), false},
        {"glassMask without rect", with(R"("glassMask":{"file":"m.png"})"), false},
        {"glassMask rect too short", with(R"("glassMask":{"file":"m.png","rect":[0,0,1]})"), false},
        {"glassMask file a number", with(R"("glassMask":{"file":1,"rect":[0,0,1,1]})"), false},
        {"dragLog without scale", with(R"("dragLog":{"tex":0,"angle":10})"), false},
        {"dragLog tex with a fraction", with(R"("dragLog":{"tex":0.5,"angle":10,"scale":1})"), false},
        {"log layer complete", with(R"("logLayers":[{"tex":1,"center":[0.5,0.8],"size":[0.6,0.15],"angle":-3,"shade":0.9,"depth":2}])"), true},
        {"log layer tex written 1.0", with(R"("logLayers":[{"tex":1.0,"center":[0.5,0.8],"size":[0.6,0.15],"angle":-3,"shade":0.9,"depth":2}])"), true},
        {"log layer missing depth", with(R"("logLayers":[{"tex":0,"center":[0.5,0.8],"size":[0.6,0.15],"angle":0,"shade":1}])"), false},
        {"log layer depth null", with(R"("logLayers":[{"tex":0,"center":[0.5,0.8],"size":[0.6,0.15],"angle":0,"shade":1,"depth":null}])"), false},
        {"log layer depth 1.5", with(R"("logLayers":[{"tex":0,"center":[0.5,0.8],"size":[0.6,0.15],"angle":0,"shade":1,"depth":1.5}])"), false},
        {"log layer tex beyond an int", with(R"("logLayers":[{"tex":1e12,"center":[0.5,0.8],"size":[0.6,0.15],"angle":0,"shade":1,"depth":1}])"), false},
        {"log layer center too short", with(R"("logLayers":[{"tex":0,"center":[0.5],"size":[0.6,0.15],"angle":0,"shade":1,"depth":1}])"), false},
        {"log layer unknown key", with(R"("logLayers":[{"tex":0,"center":[0.5,0.8],"size":[0.6,0.15],"angle":0,"shade":1,"depth":1,"wood":"oak"}])"), true},
        // Numbers that would break the drawing.
        {"firebox of zero width", R"({"firebox":[0.4,0.5,0,0.25],"basket":[0,0,1,1],"matchbox":[0,0]})", false},
        {"firebox of negative height", R"({"firebox":[0.4,0.5,0.2,-0.1],"basket":[0,0,1,1],"matchbox":[0,0]})", false},
        {"log of zero size", with(R"("logLayers":[{"tex":0,"center":[0.5,0.8],"size":[0,0.15],"angle":0,"shade":1,"depth":1}])"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.json).has_value(), c.decodes);
    }
}

TEST(RoomLayout, WeatherIsRainOnlyWhenSpelledExactly)
{
    struct Case {
        const char* json;
        Weather weather;
        Season season;
    };
    const Case cases[] = {
        {R"("weather":"rain")", Weather::rain, Season::autumn},
        {R"("weather":"Rain")", Weather::snow, Season::winter},
        {R"("weather":"rain ")", Weather::snow, Season::winter},
        {R"("weather":"snow")", Weather::snow, Season::winter},
        {R"("weather":"rain","season":"spring")", Weather::rain, Season::spring},
        {R"("season":"summer")", Weather::snow, Season::summer},
        // An unknown season falls back: autumn in a rainy room, else winter.
        {R"("weather":"rain","season":"monsoon")", Weather::rain, Season::autumn},
        {R"("season":"Summer")", Weather::snow, Season::winter},
        {R"("season":"")", Weather::snow, Season::winter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto layout = decode(with(c.json));
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->weatherKind(), c.weather);
        EXPECT_EQ(layout->roomSeason(), c.season);
    }
}

TEST(RoomLayout, OpenFireCountsOnlyWhenTrue)
{
    EXPECT_TRUE(decode(with(R"("openFire":true)"))->isOpenFire());
    EXPECT_FALSE(decode(with(R"("openFire":false)"))->isOpenFire());
    EXPECT_FALSE(decode(minimal)->isOpenFire());
}

TEST(RoomLayout, ArchNeedsExactlyTwoNumbersAndAPositivePower)
{
    struct Case {
        const char* json;
        std::optional<std::array<double, 2>> arch;
    };
    const Case cases[] = {
        {R"("arch":[0.2])", std::nullopt},
        {R"("arch":[0.2,2])", std::array<double, 2>{0.2, 2}},
        {R"("arch":[0.2,2,3])", std::nullopt},
        {R"("arch":[])", std::nullopt},
        // A power of zero or less has no curve: a square opening.
        {R"("arch":[0.2,0])", std::nullopt},
        {R"("arch":[0.2,-1.5])", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto layout = decode(with(c.json));
        ASSERT_TRUE(layout) << "a strange arch is ignored, not fatal";
        EXPECT_EQ(layout->archSpec(), c.arch);
    }
}

TEST(RoomLayout, PixelSizeAboveOneOnly)
{
    EXPECT_EQ(decode(with(R"("pixel":1)"))->artPixel(), 0);
    EXPECT_EQ(decode(with(R"("pixel":0.5)"))->artPixel(), 0);
    EXPECT_EQ(decode(with(R"("pixel":4)"))->artPixel(), 4);
}

TEST(RoomLayout, UsesTheFirstSixteenOfTwentyPanes)
{
    QByteArray panes = R"("panes":[)";
    for (int i = 0; i < 20; ++i)
        panes += QByteArray(i ? "," : "") + "[" + QByteArray::number(i * 0.01) + ",0.1,0.01,0.2]";
    panes += "]";
    const auto layout = decode(with(panes.constData()));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->panes->size(), 20u);
    const auto used = layout->usedPanes();
    ASSERT_EQ(used.size(), 16u);
    EXPECT_DOUBLE_EQ(used.back()[0], 0.15);
}

TEST(RoomLayout, LogTopsForEachCount)
{
    const auto two = decode(with(R"("logTops":[0.8,0.7])"));
    EXPECT_EQ(two->logTopFraction(0), 0.85);
    EXPECT_EQ(two->logTopFraction(1), 0.8);
    EXPECT_EQ(two->logTopFraction(2), 0.7);
    EXPECT_EQ(two->logTopFraction(3), 0.85);
    EXPECT_EQ(decode(with(R"("logTops":[0.8])"))->logTopFraction(2), 0.85);
}

TEST(RoomLayout, LogLayersDecodeAndExtraOnesAreDropped)
{
    const auto one = decode(with((QByteArray(R"("logLayers":[)") + logLayer + "]").constData()));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->logLayers->size(), 1u);
    const LogLayerSpec& log = one->logLayers->front();
    EXPECT_EQ(log.tex, 0);
    EXPECT_EQ(log.center, (LayoutPoint{0.5, 0.8}));
    EXPECT_EQ(log.size, (LayoutPoint{0.6, 0.15}));
    EXPECT_EQ(log.angle, -3);
    EXPECT_EQ(log.shade, 1);
    EXPECT_EQ(log.depth, 1);

    // More logs than the drawing records hold: the pile keeps the first ones.
    QByteArray many = R"("logLayers":[)";
    for (int i = 0; i < RoomLayout::maxLogLayers + 3; ++i)
        many += QByteArray(i ? "," : "") + logLayer;
    many += "]";
    const auto layout = decode(with(many.constData()));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->logLayers->size(), std::size_t(RoomLayout::maxLogLayers));

    // Even the dropped entries must be well formed.
    many.chop(1);
    many += R"(,{"tex":0}])";
    EXPECT_FALSE(decode(with(many.constData())));
}

TEST(RoomLayout, PictureOfAPaintedLog)
{
    EXPECT_EQ(RoomLayout::logPicture(0, 2), 0);
    EXPECT_EQ(RoomLayout::logPicture(1, 2), 1);
    EXPECT_EQ(RoomLayout::logPicture(5, 2), 1);
    EXPECT_EQ(RoomLayout::logPicture(-1, 2), 1);
    EXPECT_EQ(RoomLayout::logPicture(5, 1), 0);
}

TEST(RoomLayout, DraggedLogPicture)
{
    const QByteArray logs = QByteArray(R"("logLayers":[)") + logLayer + R"(,)" +
                            R"({"tex":1,"center":[0.5,0.6],"size":[0.5,0.2],"angle":4,"shade":1,"depth":2}])";
    auto layoutWith = [&](const char* drag) { return decode(with((logs + "," + drag).constData())); };

    const auto layout = layoutWith(R"("dragLog":{"tex":1,"angle":12,"scale":1.5})");
    ASSERT_TRUE(layout);
    const auto sprite = layout->dragSprite(2);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->tex, 1);
    EXPECT_DOUBLE_EQ(sprite->width, 0.75);
    EXPECT_DOUBLE_EQ(sprite->height, 0.3);
    EXPECT_EQ(sprite->angleDegrees, 12);
    // Only one picture loaded: index 1 is out of range.
    EXPECT_FALSE(layout->dragSprite(1));
    // No painted log shows picture 2.
    EXPECT_FALSE(layoutWith(R"("dragLog":{"tex":2,"angle":0,"scale":1})")->dragSprite(3));
    // A scale of zero would give the picture no size.
    EXPECT_FALSE(layoutWith(R"("dragLog":{"tex":0,"angle":0,"scale":0})")->dragSprite(2));
}

// What is dragged is what lands: the picture and size of the painted log the drop becomes.
TEST(RoomLayout, DraggedLogIsTheLogThatLands)
{
    const QByteArray logs = QByteArray(R"("logLayers":[)") +
                            R"({"tex":0,"center":[0.5,0.8],"size":[0.6,0.2],"angle":0,"shade":1,"depth":1},)" +
                            R"({"tex":1,"center":[0.5,0.7],"size":[0.5,0.1],"angle":4,"shade":1,"depth":0},)" +
                            R"({"tex":0,"center":[0.5,0.6],"size":[0.4,0.3],"angle":4,"shade":1,"depth":2}])";
    const auto layout = decode(with((logs + R"(,"dragLog":{"tex":0,"angle":-12,"scale":1.5})").constData()));
    ASSERT_TRUE(layout);
    struct Case {
        int landing, loaded;
        int tex;
        double width, height;
    };
    const Case cases[] = {
        {0, 2, 0, 0.9, 0.3},     // the first log
        {1, 2, 1, 0.75, 0.15},   // the second is the birch picture
        {2, 2, 0, 0.6, 0.45},
        {1, 1, 0, 0.75, 0.15},   // only one picture loaded: every log shows it
        {3, 2, 0, 0.9, 0.3},     // a full fire: dragLog's own picture
        {-1, 2, 0, 0.9, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.landing);
        const auto sprite = layout->dragSprite(c.loaded, c.landing);
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->tex, c.tex);
        EXPECT_DOUBLE_EQ(sprite->width, c.width);
        EXPECT_DOUBLE_EQ(sprite->height, c.height);
        EXPECT_EQ(sprite->angleDegrees, -12);
    }
}

TEST(RoomLayout, GlassMaskWithoutAreaCountsAsAbsent)
{
    EXPECT_TRUE(decode(with(R"("glassMask":{"file":"m.png","rect":[0.1,0.1,0.3,0.4]})"))->usableGlassMask());
    EXPECT_FALSE(decode(with(R"("glassMask":{"file":"m.png","rect":[0.1,0.1,0,0.4]})"))->usableGlassMask());
    EXPECT_FALSE(decode(minimal)->usableGlassMask());
}

TEST(RoomLayout, AmbienceTable)
{
    const auto layout = decode(with(R"("ambience":{"night":"crickets","*":"wind"})"));
    ASSERT_TRUE(layout);
    ASSERT_TRUE(layout->ambience);
    EXPECT_EQ(layout->ambience->size(), 2u);
    EXPECT_EQ(layout->ambience->at(QStringLiteral("night")), QStringLiteral("crickets"));
    const auto empty = decode(with(R"("ambience":{},"weather":"rain")"));
    ASSERT_TRUE(empty && empty->ambience);
    EXPECT_TRUE(empty->ambience->empty());
}

// Numbers no room holds: a layout past what a screen can show is refused with the key
// that broke it, one at the bounds decodes.
TEST(RoomLayout, HostileNumbersAreRefusedAtTheBounds)
{
    const QByteArray log = R"("logLayers":[{"tex":0,"center":[0.5,0.8],"size":[0.6,0.15],"angle":%A,"shade":%S,"depth":1}])";
    auto logWith = [&](const char* angle, const char* shade) {
        return with(QByteArray(log).replace("%A", angle).replace("%S", shade).constData());
    };
    struct Case {
        const char* what;
        QByteArray json;
        const char* refusedAt;  // the key path named, or nothing when it decodes
    };
    const Case cases[] = {
        {"firebox far right", R"({"firebox":[1e9,0.5,0.2,0.25],"basket":[0,0,1,1],"matchbox":[0,0]})", "firebox[0]"},
        {"firebox of a huge width", R"({"firebox":[0.4,0.5,1e300,0.25],"basket":[0,0,1,1],"matchbox":[0,0]})", "firebox[2]"},
        {"firebox at the bounds", R"({"firebox":[-4,-4,4,4],"basket":[0,0,1,1],"matchbox":[0,0]})", nullptr},
        {"firebox just past them", R"({"firebox":[-4.001,0,1,1],"basket":[0,0,1,1],"matchbox":[0,0]})", "firebox[0]"},
        {"basket far up", R"({"firebox":[0,0,1,1],"basket":[0,-1e9,1,1],"matchbox":[0,0]})", "basket[1]"},
        {"matchbox far left", R"({"firebox":[0,0,1,1],"basket":[0,0,1,1],"matchbox":[-1e9,0]})", "matchbox[0]"},
        {"a pane far away", with(R"("panes":[[0,0,0.1,0.1],[0,0,1e9,0.1]])"), "panes[1][2]"},
        {"a log top far down", with(R"("logTops":[0.8,-1e9])"), "logTops[1]"},
        {"a log far off", with(R"("logLayers":[{"tex":0,"center":[1e9,0.8],"size":[0.6,0.15],"angle":0,"shade":1,"depth":1}])"), "logLayers[0].center[0]"},
        {"a log of a huge size", with(R"("logLayers":[{"tex":0,"center":[0.5,0.8],"size":[0.6,1e20],"angle":0,"shade":1,"depth":1}])"), "logLayers[0].size[1]"},
        {"a log turned 1e9 degrees", logWith("1e9", "1"), "logLayers[0].angle"},
        {"a log turned a whole turn back", logWith("-360", "1"), nullptr},
        {"a log 1e9 times as bright", logWith("0", "1e9"), "logLayers[0].shade"},
        {"a dragged log scaled 1e9 times", with(R"("dragLog":{"tex":0,"angle":10,"scale":1e9})"), "dragLog.scale"},
        {"a dragged log turned -1e9 degrees", with(R"("dragLog":{"tex":0,"angle":-1e9,"scale":1})"), "dragLog.angle"},
        {"a flame ceiling far above", with(R"("flameCeil":1e9)"), "flameCeil"},
        {"a glass mask far away", with(R"("glassMask":{"file":"m.png","rect":[0,0,1e9,1]})"), "glassMask.rect[2]"},
        {"an art pixel of 1000", with(R"("pixel":1000)"), "pixel"},
        {"an art pixel of 1e9", with(R"("pixel":1e9)"), "pixel"},
        {"an art pixel of -1e9", with(R"("pixel":-1e9)"), "pixel"},
        {"the largest art pixel", with(R"("pixel":64)"), nullptr},
        {"an arch rising 1e9", with(R"("arch":[1e9,2])"), "arch[0]"},
        {"an arch of power 1e9", with(R"("arch":[0.2,1e9])"), "arch[1]"},
        {"sixteen log pictures", with(R"("logSprites":["a","a","a","a","a","a","a","a","a","a","a","a","a","a","a","a"])"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const auto layout = RoomLayout::decode(c.json, &error);
        if (!c.refusedAt) {
            EXPECT_TRUE(layout) << error.toStdString();
            continue;
        }
        EXPECT_FALSE(layout);
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.refusedAt) + QStringLiteral(": "))) << error.toStdString();
    }

    // A number past a double's range is no layout either, whatever the parser makes of it.
    EXPECT_FALSE(RoomLayout::decode(with(R"("pixel":1e400)")));
    EXPECT_FALSE(RoomLayout::decode(R"({"firebox":[0,0,1e400,1],"basket":[0,0,1,1],"matchbox":[0,0]})"));
}

// A hundred thousand log pictures would each be a texture.
TEST(RoomLayout, RefusesMoreLogPicturesThanARoomNames)
{
    QByteArray sprites = R"("logSprites":[)";
    for (int i = 0; i < 100000; ++i)
        sprites += i ? R"(,"log.png")" : R"("log.png")";
    sprites += "]";
    QString error;
    EXPECT_FALSE(RoomLayout::decode(with(sprites.constData()), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("logSprites: "))) << error.toStdString();

    QByteArray seventeen = R"("logSprites":["a")";
    for (int i = 1; i <= RoomLayout::maxLogSprites; ++i)
        seventeen += R"(,"a")";
    seventeen += "]";
    EXPECT_FALSE(RoomLayout::decode(with(seventeen.constData())));
}

// NaN and the infinities cannot come from JSON, but a layout made in code is held to the
// same bounds.
TEST(RoomLayout, NotANumberAndInfinitiesAreOutOfBounds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    RoomLayout base = *decode(with((QByteArray(R"("logLayers":[)") + logLayer + R"(],"dragLog":{"tex":0,"angle":0,"scale":1},"pixel":6,"arch":[0.2,2],"flameCeil":0.2,"logTops":[0.7],"panes":[[0,0,0.1,0.1]],"glassMask":{"file":"m.png","rect":[0,0,1,1]})").constData()));
    ASSERT_FALSE(base.outOfBounds());
    struct Case {
        const char* what;
        std::function<void(RoomLayout&, double)> set;
    };
    const Case cases[] = {
        {"firebox", [](RoomLayout& l, double v) { l.firebox[1] = v; }},
        {"basket", [](RoomLayout& l, double v) { l.basket[3] = v; }},
        {"matchbox", [](RoomLayout& l, double v) { l.matchbox[0] = v; }},
        {"pane", [](RoomLayout& l, double v) { (*l.panes)[0][2] = v; }},
        {"log top", [](RoomLayout& l, double v) { (*l.logTops)[0] = v; }},
        {"log centre", [](RoomLayout& l, double v) { (*l.logLayers)[0].center[1] = v; }},
        {"log size", [](RoomLayout& l, double v) { (*l.logLayers)[0].size[0] = v; }},
        {"log angle", [](RoomLayout& l, double v) { (*l.logLayers)[0].angle = v; }},
        {"log shade", [](RoomLayout& l, double v) { (*l.logLayers)[0].shade = v; }},
        {"drag angle", [](RoomLayout& l, double v) { l.dragLog->angle = v; }},
        {"drag scale", [](RoomLayout& l, double v) { l.dragLog->scale = v; }},
        {"flame ceiling", [](RoomLayout& l, double v) { l.flameCeil = v; }},
        {"glass mask", [](RoomLayout& l, double v) { l.glassMask->rect[0] = v; }},
        {"pixel", [](RoomLayout& l, double v) { l.pixel = v; }},
        {"arch", [](RoomLayout& l, double v) { (*l.arch)[1] = v; }},
    };
    for (const Case& c : cases) {
        for (double v : {nan, inf, -inf, 1e9, -1e9}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(v));
            RoomLayout layout = base;
            c.set(layout, v);
            EXPECT_TRUE(layout.outOfBounds());
        }
    }
}
