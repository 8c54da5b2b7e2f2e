/*
 * Runs the X11 desktop picture backend against a private X server and checks the outcome over a
 * second connection, as another program would see it. The backend paints all screens into one root
 * pixmap, publishes its id in two root properties and leaves a mark that lets a later run
 * recognise the picture as its own. From that follow the rules tested here: its own old pixmaps
 * are freed, those of other programs are copied to files but never freed, and a plain root comes
 * back without any pixmap. The last two tests cover the cropping by itself and Qt's list of
 * screens.
 */
#include "platform/desktoppicture/RootPixmapDesktopPicture.h"
#include "support/PrivateXServer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A picture that shows where it was cropped: coloured bands across, a gradient down.
QImage pattern(int width, int height, QRgb left, QRgb right)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, QColor(left));
    p.fillRect(width / 2, 0, width - width / 2, height, QColor(right));
    // Two-pixel lines on every eighth row, from black to nearly full blue: at height 100 the line
    // on row 96 gets 255 * 96 / 100 = 244. Checks of the coloured bands sample between lines, such
    // as row 51, where 51 % 8 is 3.
    for (int y = 0; y < height; y += 8)
        p.fillRect(0, y, width, 2, QColor(0, 0, 255 * y / height));
    return image;
}

// Every test gets a new fixture and with it a new server, so no root pixmap or property carries
// over from one test to the next.
class RootPixmap : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp() also keeps the test body from running, so the tests may take a live
        // server and connection for granted.
        if (!server.running())
            GTEST_SKIP() << server.error;
        ASSERT_TRUE(tmp.isValid());
        originals = tmp.filePath(QStringLiteral("data/Velmora/Originals"));
        x = std::make_unique<XConnection>(server.display());
        ASSERT_TRUE(x->ok());
    }
    // Each call opens a connection of its own. Dropping the result closes it, which is how a test
    // imitates the end of one run and the start of the next.
    std::unique_ptr<RootPixmapDesktopPicture> backend()
    {
        auto b = std::make_unique<RootPixmapDesktopPicture>(originals, server.display());
        EXPECT_TRUE(b->connected());
        return b;
    }
    QString save(const QImage& image, const QString& name)
    {
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // Declared before x, so x closes its connection before the server goes away. The two screens
    // below split its 320 columns into halves of 160.
    PrivateXServer server{320, 200};
    QTemporaryDir tmp;
    QString originals;
    std::unique_ptr<XConnection> x;
    const DesktopScreen left{QStringLiteral("DP-1"), QRect(0, 0, 160, 200)};
    const DesktopScreen right{QStringLiteral("DP-2"), QRect(160, 0, 160, 200)};
};

} // namespace

TEST_F(RootPixmap, EachScreenIsFilledAndCroppedAndTheRootReadsBackTheSame)
{
    // The screens are 160 x 200. One picture is wider than that shape and the other taller, so one
    // loses its sides and the other its top and bottom.
    const QImage wide = pattern(400, 100, qRgb(230, 40, 40), qRgb(40, 200, 60));
    const QImage tall = pattern(90, 300, qRgb(250, 220, 0), qRgb(120, 0, 160));
    const QString wideFile = save(wide, QStringLiteral("wide.png"));
    const QString tallFile = save(tall, QStringLiteral("tall.png"));
    {
        auto b = backend();
        ASSERT_TRUE(b->setPictures({{left, wideFile}, {right, tallFile}}));
        EXPECT_EQ(b->picture(left), wideFile);
        EXPECT_EQ(b->picture(right), tallFile);
    } // our connection closes; the picture must stay

    const auto id = x->pixmapProperty("_XROOTPMAP_ID");
    ASSERT_TRUE(id);
    // Both properties have to name the same pixmap, since other programs may read either of them.
    EXPECT_EQ(x->pixmapProperty("ESETROOT_PMAP_ID"), id);
    EXPECT_TRUE(x->pixmapExists(*id));
    const QImage root = x->rootPicture();
    ASSERT_EQ(root.size(), QSize(320, 200));
    EXPECT_LE(largestDifference(root.copy(left.frame), RootPixmapDesktopPicture::fillAndCrop(wide, left.frame.size())), 1);
    EXPECT_LE(largestDifference(root.copy(right.frame), RootPixmapDesktopPicture::fillAndCrop(tall, right.frame.size())), 1);
    // Cropped, not squeezed: the wide picture's outer bands are cut off the left screen.
    EXPECT_EQ(QColor(root.pixel(2, 101)).red(), 230);
    EXPECT_EQ(QColor(root.pixel(157, 101)).green(), 200);
}

TEST_F(RootPixmap, ScreensNotNamedKeepTheirPicture)
{
    QImage red(50, 50, QImage::Format_RGB32), green(50, 50, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    green.fill(qRgb(0, 255, 0));
    auto b = backend();
    ASSERT_TRUE(b->setPictures({{left, save(red, QStringLiteral("red.png"))}, {right, save(red, QStringLiteral("red.png"))}}));
    const QString greenFile = save(green, QStringLiteral("green.png"));
    // Names the right screen only. The left half has to be carried over into the new root picture,
    // and so has the record of which file it shows.
    ASSERT_TRUE(b->setPictures({{right, greenFile}}));
    const QImage root = x->rootPicture();
    EXPECT_EQ(root.pixel(80, 101), qRgb(255, 0, 0));
    EXPECT_EQ(root.pixel(240, 101), qRgb(0, 255, 0));
    EXPECT_EQ(b->picture(left), tmp.filePath(QStringLiteral("red.png")));
    EXPECT_EQ(b->picture(right), greenFile);
}

// Asking for the picture of a root that another program set saves each screen's part as an image
// file and returns its path. Those files are then enough to rebuild the root exactly.
TEST_F(RootPixmap, AnotherProgramsPictureIsSavedAndCanBePutBack)
{
    const QImage theirs = pattern(320, 200, qRgb(10, 120, 200), qRgb(200, 120, 10));
    const uint32_t theirPixmap = x->setForeignRoot(theirs);
    auto b = backend();

    const auto saved = b->picture(right);
    ASSERT_TRUE(saved);
    EXPECT_EQ(QFileInfo(*saved).absolutePath(), originals);
    // No difference at all is allowed: the part is copied at its own size and must be stored
    // without loss.
    EXPECT_EQ(largestDifference(QImage(*saved), theirs.copy(right.frame)), 0);
    const auto leftSaved = b->picture(left);
    ASSERT_TRUE(leftSaved);
    EXPECT_EQ(largestDifference(QImage(*leftSaved), theirs.copy(left.frame)), 0);

    ASSERT_TRUE(b->setPictures({{left, save(pattern(10, 10, qRgb(1, 2, 3), qRgb(1, 2, 3)), QStringLiteral("ours.png"))},
                                {right, tmp.filePath(QStringLiteral("ours.png"))}}));
    EXPECT_NE(x->pixmapProperty("_XROOTPMAP_ID"), theirPixmap);
    EXPECT_TRUE(x->pixmapExists(theirPixmap)); // not ours to free

    EXPECT_EQ(b->picture(left), tmp.filePath(QStringLiteral("ours.png"))); // the screen shows ours now
    // Each saved part is exactly as large as its screen, so the two together give the other
    // program's picture back pixel for pixel.
    ASSERT_TRUE(b->setPictures({{left, *leftSaved, PictureScaling::standard}, {right, *saved, PictureScaling::standard}}));
    EXPECT_EQ(largestDifference(x->rootPicture(), theirs), 0);
}

// The picture has to outlive the connection that set it, so the server does not clean it up when
// that connection closes. The backend must free the old pixmap itself, or every change would leave
// another one behind.
TEST_F(RootPixmap, OurEarlierPictureIsFreedWhenTheNextOneIsSet)
{
    auto b = backend();
    const QString a = save(pattern(20, 20, qRgb(9, 9, 9), qRgb(90, 90, 90)), QStringLiteral("a.png"));
    const QString c = save(pattern(20, 20, qRgb(19, 9, 9), qRgb(90, 90, 190)), QStringLiteral("c.png"));
    ASSERT_TRUE(b->setPictures({{left, a}, {right, a}}));
    const auto first = x->pixmapProperty("_XROOTPMAP_ID");
    ASSERT_TRUE(b->setPictures({{left, c}, {right, c}}));
    const auto second = x->pixmapProperty("_XROOTPMAP_ID");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_FALSE(x->pixmapExists(*first));
    EXPECT_TRUE(x->pixmapExists(*second));
}

TEST_F(RootPixmap, WithoutAPictureTheRootComesBackPlain)
{
    auto b = backend();
    const auto none = b->picture(left);
    ASSERT_TRUE(none);
    // "No picture" is not an empty answer but the path of a 1 x 1 image. It can be remembered like
    // any other file and handed back to setPictures() to clear a screen.
    EXPECT_EQ(*none, b->noPictureFile());
    EXPECT_EQ(QImage(*none).size(), QSize(1, 1));

    const QString a = save(pattern(20, 20, qRgb(9, 9, 9), qRgb(90, 90, 90)), QStringLiteral("a.png"));
    ASSERT_TRUE(b->setPictures({{left, a}, {right, a}}));
    const auto ours = x->pixmapProperty("_XROOTPMAP_ID");
    ASSERT_TRUE(ours);

    // The screens are cleared one at a time. The pixmap and its properties have to stay while one
    // screen still shows our picture, and go with the last one.
    ASSERT_TRUE(b->setPictures({{left, *none, PictureScaling::standard}}));
    EXPECT_TRUE(x->pixmapProperty("_XROOTPMAP_ID")); // the right screen still shows ours
    ASSERT_TRUE(b->setPictures({{right, *none, PictureScaling::standard}}));
    EXPECT_FALSE(x->pixmapProperty("_XROOTPMAP_ID"));
    EXPECT_FALSE(x->pixmapProperty("ESETROOT_PMAP_ID"));
    EXPECT_FALSE(x->hasProperty(RootPixmapDesktopPicture::markProperty));
    EXPECT_FALSE(x->pixmapExists(*ours));
}

// A root with a plain colour is remembered as a file that belongs to that colour. There are two
// ways back, the record from settings() and the file alone, and both must end with no pixmap and
// the colour on the root.
TEST_F(RootPixmap, APlainColourIsReadKeptAndPutBack)
{
    const QRgb colour = qRgb(0x3a, 0x5f, 0x7a);
    x->setRootColour(colour);
    auto b = backend();
    EXPECT_EQ(b->rootColour(), colour);
    const auto plain = b->picture(left);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, b->plainColourFile(colour));
    EXPECT_EQ(b->plainColour(*plain), colour);
    EXPECT_EQ(QImage(*plain).pixel(0, 0), colour);
    // Reading the colour leaves nothing behind on the screen.
    EXPECT_EQ(x->rootPixel(1, 1), colour);

    // Kept as the desktop's record, our picture set, then put back.
    const QJsonObject kept = b->settings({left, right});
    ASSERT_FALSE(kept.isEmpty());
    const QString a = save(pattern(20, 20, qRgb(9, 9, 9), qRgb(90, 90, 90)), QStringLiteral("a.png"));
    ASSERT_TRUE(b->setPictures({{left, a}, {right, a}}));
    const auto ours = x->pixmapProperty("_XROOTPMAP_ID");
    ASSERT_TRUE(ours);
    EXPECT_NE(x->rootPixel(1, 1), colour);
    // The callback accepts every string it is given, so nothing is held back on its account.
    b->putBack(kept, [](const QString&) { return true; });
    EXPECT_FALSE(x->pixmapProperty("_XROOTPMAP_ID"));
    EXPECT_FALSE(x->pixmapExists(*ours));
    EXPECT_EQ(x->rootPixel(1, 1), colour);
    // The first point lies on the left screen and this one on the right, so both halves are
    // checked.
    EXPECT_EQ(x->rootPixel(300, 190), colour);

    // The remembered file alone (the way back through the remembered pictures) does the same.
    ASSERT_TRUE(b->setPictures({{left, a}, {right, a}}));
    ASSERT_TRUE(b->setPictures({{left, *plain, PictureScaling::standard}, {right, *plain, PictureScaling::standard}}));
    EXPECT_FALSE(x->pixmapProperty("_XROOTPMAP_ID"));
    EXPECT_EQ(x->rootPixel(200, 100), colour);

    // A root that another program set since is left alone.
    ASSERT_TRUE(b->setPictures({{left, a}, {right, a}}));
    const QImage foreign = pattern(320, 200, qRgb(200, 10, 10), qRgb(10, 200, 10));
    // The root now belongs to another program, so the same kept record that worked above must
    // change nothing.
    x->setForeignRoot(foreign);
    b->putBack(kept, [](const QString&) { return true; });
    EXPECT_TRUE(x->pixmapProperty("_XROOTPMAP_ID"));
    EXPECT_NE(x->rootPixel(1, 1), colour);
}

TEST_F(RootPixmap, OurPictureLeftBehindIsStillKnownAsOurs)
{
    const QString a = save(pattern(20, 20, qRgb(9, 9, 9), qRgb(90, 90, 90)), QStringLiteral("a.png"));
    // The temporary backend is destroyed at the end of this statement, so its connection is closed
    // before the next one opens, as after an earlier run.
    backend()->setPictures({{left, a}, {right, a}});

    // A later run finds it: it names our file, and saves nothing as the user's.
    auto b = backend();
    EXPECT_EQ(b->picture(left), a);
    // A screen that our picture does not cover gets the "no picture" file, not the file of some
    // other screen.
    EXPECT_EQ(b->picture(DesktopScreen{QStringLiteral("HDMI-9"), QRect(0, 0, 50, 50)}), b->noPictureFile());
    // A picture saved as the user's would have this name, made from the screen's id. If it
    // existed, our own picture would later be put back as though it were theirs.
    EXPECT_FALSE(QFileInfo::exists(originals + QStringLiteral("/screen-DP-1.png")));
}

// The mark names the right pixmap but carries a fingerprint that does not fit its pixels, so the
// id alone must not be enough to claim it.
TEST_F(RootPixmap, AMarkThatDoesNotMatchThePixelsIsNotTrusted)
{
    // Another program's pixmap under an id our mark names (ids are reused once freed).
    const uint32_t theirs = x->setForeignRoot(pattern(320, 200, qRgb(10, 120, 200), qRgb(200, 120, 10)));
    QJsonObject mark;
    // JSON numbers are doubles, which hold every 32-bit id exactly.
    mark[QStringLiteral("pixmap")] = double(theirs);
    mark[QStringLiteral("fingerprint")] = QStringLiteral("1234");
    mark[QStringLiteral("screens")] = QJsonObject{{QStringLiteral("DP-1"), QStringLiteral("/somewhere/ours.jpg")}};
    x->setStringProperty(RootPixmapDesktopPicture::markProperty, QJsonDocument(mark).toJson());

    auto b = backend();
    // The answer is a fresh copy of what the root shows, not the path that the mark gives for
    // DP-1.
    EXPECT_EQ(b->picture(left), originals + QStringLiteral("/screen-DP-1.png"));
    const QString a = save(pattern(20, 20, qRgb(9, 9, 9), qRgb(90, 90, 90)), QStringLiteral("a.png"));
    ASSERT_TRUE(b->setPictures({{left, a}, {right, a}}));
    // Taking the pixmap for ours would have freed it when the new picture was set.
    EXPECT_TRUE(x->pixmapExists(theirs));
}

TEST_F(RootPixmap, AnUnreadablePictureIsNotShown)
{
    auto b = backend();
    const QString broken = tmp.filePath(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closed before the backend reads it, so the text is really in the file.
    f.close();
    EXPECT_FALSE(b->setPictures({{left, broken}, {right, broken}}));
    // The failure leaves the root as it was: no property may point to a half-made picture.
    EXPECT_FALSE(x->pixmapProperty("_XROOTPMAP_ID"));
}

TEST(FillAndCrop, CoversAndCentres)
{
    const QImage wide = pattern(400, 100, qRgb(230, 40, 40), qRgb(40, 200, 60));
    // The height already fits, so nothing is scaled and columns 150 to 249 are kept. The colour
    // border at 200 lands on column 50, with red at 10 and green at 90.
    const QImage out = RootPixmapDesktopPicture::fillAndCrop(wide, QSize(100, 100));
    ASSERT_EQ(out.size(), QSize(100, 100));
    // The middle 100 x 100 of the wide picture: half red, half green.
    EXPECT_EQ(QColor(out.pixel(10, 51)).red(), 230);
    EXPECT_EQ(QColor(out.pixel(90, 51)).green(), 200);
    EXPECT_TRUE(RootPixmapDesktopPicture::fillAndCrop(QImage(), QSize(10, 10)).isNull());
}

TEST(QtScreens, FramesInRootPixels)
{
    PrivateXServer server(640, 360);
    if (!server.running())
        GTEST_SKIP() << server.error;
    // Both variables must be set before the application object is built, because its constructor
    // picks the platform plugin and connects to the display.
    qputenv("DISPLAY", server.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const auto list = QtDesktopScreens().screens();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].id.isEmpty());
    // The server has a single screen, so its frame has to be the whole root, starting at 0, 0.
    EXPECT_EQ(list[0].frame, QRect(0, 0, 640, 360));
}
