#include "welcome/WelcomeArt.h"
#include "welcome/WelcomeImages.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "WelcomeTestApp.h"

namespace {

using Pic = WelcomeArt::Pic;

QString writeImage(const QTemporaryDir& dir, const QString& name, QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Scenes "a" and "study" have paintings; "pixelcabin" has a cold and a lit one, unless
// the room is left out.
WelcomeArt::Sources fakeSources(const QTemporaryDir& dir, bool withCabin)
{
    const QString a = writeImage(dir, "a.png", {800, 450}, Qt::red);
    const QString study = writeImage(dir, "study.png", {3200, 1800}, Qt::green);
    const QString cold = writeImage(dir, "cold.png", {400, 300}, Qt::blue);
    const QString lit = writeImage(dir, "lit.png", {400, 300}, Qt::yellow);
    WelcomeArt::Sources s;
    const QString missing = dir.filePath("missing.png");
    s.scene = [=](const QString& id) -> std::optional<QString> {
        if (id == "a")
            return a;
        if (id == "study")
            return study;
        if (id == "broken")
            return missing;
        return std::nullopt;
    };
    s.room = [=](const QString& room, const QString&, bool isLit) -> std::optional<QString> {
        if (room != "pixelcabin" || !withCabin)
            return std::nullopt;
        return isLit ? lit : cold;
    };
    return s;
}

} // namespace

TEST(WelcomeArt, WantsEveryThumbnailInOrderThenTheFourLargePictures)
{
    const auto list = WelcomeArt::wanted({"a", "study", "train"});
    ASSERT_EQ(list.size(), 7u);
    EXPECT_EQ(list[0], (Pic{"lofi:a", "", false, 420}));
    EXPECT_EQ(list[1], (Pic{"lofi:study", "", false, 420}));
    EXPECT_EQ(list[2], (Pic{"lofi:train", "", false, 420}));
    EXPECT_EQ(list[3], (Pic{"lofi:study", "", false, 1640}));
    EXPECT_EQ(list[4], (Pic{"pixelcabin", "night", false, 1640}));
    EXPECT_EQ(list[5], (Pic{"pixelcabin", "night", true, 1640}));
    EXPECT_EQ(list[6], (Pic{"lofi:train", "", false, 1200}));
    // The same scene at two sizes is two pictures.
    EXPECT_NE(list[1].key(), list[3].key());
}

TEST(WelcomeArt, KeysRoundTripAndRejectMalformedNames)
{
    for (const Pic& pic : {Pic{"lofi:study", "", false, 420}, Pic{"pixelcabin", "night", true, 1640}}) {
        const auto back = Pic::fromKey(pic.key());
        ASSERT_TRUE(back) << pic.key().toStdString();
        EXPECT_EQ(*back, pic);
    }
    for (const char* bad : {"", "a/b/c", "x/-/2/10", "x/-/0/zero", "x/-/0/-5", "/-/0/10", "a/-/0/10/extra"})
        EXPECT_FALSE(Pic::fromKey(bad)) << bad;
}

TEST(WelcomeArt, DecodesAtReducedSizeAndNeverEnlarges)
{
    welcomeTestApp();
    QTemporaryDir dir;
    const QString big = writeImage(dir, "big.png", {3200, 1800}, Qt::green);
    const QString tall = writeImage(dir, "tall.png", {300, 900}, Qt::green);
    const QString small = writeImage(dir, "small.png", {200, 100}, Qt::green);
    EXPECT_EQ(WelcomeArt::decode(big, 420).size(), QSize(420, 236));
    EXPECT_EQ(WelcomeArt::decode(tall, 420).size(), QSize(140, 420));
    EXPECT_EQ(WelcomeArt::decode(small, 1640).size(), QSize(200, 100));
    EXPECT_TRUE(WelcomeArt::decode(dir.filePath("none.png"), 420).isNull());
    const QString junk = dir.filePath("junk.png");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    EXPECT_TRUE(WelcomeArt::decode(junk, 420).isNull());
}

TEST(WelcomeArt, MissingPicturesAreLeftOutAndTheRestDecoded)
{
    welcomeTestApp();
    QTemporaryDir dir;
    struct Case { bool cabin; int expected; };
    for (const Case c : {Case{true, 5}, Case{false, 3}}) {
        const auto images = WelcomeArt::decodeAll(WelcomeArt::wanted({"a", "nope", "broken", "study"}),
                                                  fakeSources(dir, c.cabin));
        EXPECT_EQ(images.size(), c.expected);
        EXPECT_TRUE(images.contains("lofi:a/-/0/420"));
        EXPECT_TRUE(images.contains("lofi:study/-/0/1640"));
        EXPECT_FALSE(images.contains("lofi:nope/-/0/420"));
        EXPECT_FALSE(images.contains("lofi:broken/-/0/420"));
        EXPECT_FALSE(images.contains("lofi:train/-/0/1200"));  // no such scene here
        EXPECT_EQ(images.contains("pixelcabin/night/1/1640"), c.cabin);
        EXPECT_EQ(images.contains("pixelcabin/night/0/1640"), c.cabin);
        if (c.cabin) {
            EXPECT_EQ(images.value("pixelcabin/night/1/1640").pixelColor(10, 10), QColor(Qt::yellow));
        }
        EXPECT_EQ(images.value("lofi:study/-/0/1640").width(), 1640);
        EXPECT_NEAR(images.value("lofi:study/-/0/1640").height(), 922.5, 0.5);
        EXPECT_EQ(images.value("lofi:study/-/0/420").size(), QSize(420, 236));
    }
}

TEST(WelcomeArt, BackgroundLoadPublishesEverythingOnceOnTheMainThread)
{
    welcomeTestApp();
    QTemporaryDir dir;
    auto art = std::make_shared<WelcomeArt>(fakeSources(dir, true));
    // What the store holds is read while it publishes: once the decode's result has been
    // handed over, its last owner lets go and the store is gone.
    int published = 0, revision = 0;
    bool study = false, cabin = false;
    QObject::connect(art.get(), &WelcomeArt::imagesChanged, art.get(), [&, raw = art.get()] {
        ++published;
        revision = raw->revision();
        study = raw->has("lofi:study/-/0/1640");
        cabin = raw->has("pixelcabin/night/1/1640");
    });
    std::weak_ptr<WelcomeArt> weak = art;
    art->load(false);
    EXPECT_TRUE(art->images().isEmpty());
    EXPECT_EQ(art->revision(), 0);
    // The decode keeps the store alive even when its owner lets go.
    art.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return published > 0; }, 20000));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(revision, 1);
    EXPECT_TRUE(study);
    EXPECT_TRUE(cabin);
    QTest::qWait(50);
    EXPECT_TRUE(weak.expired());
}

TEST(WelcomeImages, PicturesCoverTheirPlaceCroppedWithRoundedCorners)
{
    // A wide picture: red left third, green middle, blue right third.
    QImage wide(300, 100, QImage::Format_RGB32);
    for (int x = 0; x < 300; ++x)
        for (int y = 0; y < 100; ++y)
            wide.setPixelColor(x, y, x < 100 ? Qt::red : x < 200 ? Qt::green : Qt::blue);
    const QImage square = WelcomeImages::coverRounded(wide, {100, 100}, 20);
    ASSERT_EQ(square.size(), QSize(100, 100));
    // Cropped to the middle (not letterboxed): green across, corners cut away.
    EXPECT_EQ(square.pixelColor(50, 50), QColor(Qt::green));
    EXPECT_EQ(square.pixelColor(50, 2), QColor(Qt::green));
    EXPECT_EQ(square.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(square.pixelColor(98, 98).alpha(), 0);
    EXPECT_EQ(square.pixelColor(2, 50).alpha(), 255);
    // Without a radius every pixel is opaque.
    const QImage plain = WelcomeImages::coverRounded(wide, {60, 20}, 0);
    EXPECT_EQ(plain.pixelColor(0, 0).alpha(), 255);
    EXPECT_TRUE(WelcomeImages::coverRounded(QImage(), {10, 10}, 0).isNull());
}

TEST(WelcomeImages, ShadowIsSoftAndSymmetric)
{
    const QImage s = WelcomeImages::shadow(10, 18, 0.3);
    ASSERT_FALSE(s.isNull());
    const int c = s.width() / 2;
    EXPECT_EQ(s.pixelColor(0, 0).alpha(), 0);
    EXPECT_NEAR(s.pixelColor(c, c).alphaF(), 0.3, 0.01);
    // Fading outward, the same on every side.
    const int m = WelcomeImages::shadowMargin(18);
    EXPECT_EQ(s.width(), 2 * WelcomeImages::shadowBorder(10, 18) + 2);
    const int edge = s.pixelColor(m, c).alpha();
    EXPECT_GT(edge, 0);
    EXPECT_LT(edge, s.pixelColor(c, c).alpha());
    EXPECT_NEAR(edge, s.pixelColor(s.width() - 1 - m, c).alpha(), 1);
    EXPECT_NEAR(edge, s.pixelColor(c, m).alpha(), 1);
}
