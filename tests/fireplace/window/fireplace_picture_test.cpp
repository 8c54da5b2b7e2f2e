// The fireplace picture drawn offline: relations between renders of chosen records.
#include "FireplaceRender.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

using namespace firetest;

namespace {

// Writes the picture for a person to look at when VELMORA_LOOK_DIR names a folder.
void look(const QImage& image, const char* name)
{
    const QByteArray dir = qgetenv("VELMORA_LOOK_DIR");
    if (!dir.isEmpty())
        image.save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Premultiplied red, green, blue, alpha of the pixel under a panel point (y up).
struct Pixel {
    float r, g, b, a;
    float brightness() const { return r + g + b; }
};

Pixel at(const QImage& image, double x, double y, int scale = 1)
{
    const int px = std::clamp(int(x * scale), 0, image.width() - 1);
    const int py = std::clamp(int((200 - y) * scale), 0, image.height() - 1);
    const QRgb c = image.pixel(px, py);
    return { qRed(c) / 255.0f, qGreen(c) / 255.0f, qBlue(c) / 255.0f, qAlpha(c) / 255.0f };
}

// Sums over the pixels of a panel rectangle (points, y up) that pass `which`.
struct Area {
    double brightness = 0;
    int count = 0;
};

Area area(const QImage& image, const QRectF& r, const std::function<bool(const Pixel&)>& which = {}, int scale = 1)
{
    Area sum;
    for (double y = r.top() + 0.5; y < r.bottom(); y += 1)
        for (double x = r.left() + 0.5; x < r.right(); x += 1) {
            const Pixel p = at(image, x, y, scale);
            if (which && !which(p))
                continue;
            sum.brightness += p.brightness();
            ++sum.count;
        }
    return sum;
}

// Bright yellow-orange: the inside of a flame.
bool flameLike(const Pixel& p) { return p.a > 0.3f && p.r > 0.9f && p.g > 0.55f && p.b < p.g; }

int differing(const QImage& a, const QImage& b, const QRectF& r)
{
    int n = 0;
    for (double y = r.top() + 0.5; y < r.bottom(); y += 1)
        for (double x = r.left() + 0.5; x < r.right(); x += 1) {
            const Pixel p = at(a, x, y), q = at(b, x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a)
                ++n;
        }
    return n;
}

// The fire's area above its logs, where only flames, sparks and smoke show.
const QRectF aboveTheLogs(40, 52, 104, 90);

} // namespace

TEST(FireplacePicture, NothingReachesTheLeftRightAndBottomEdgesWhileTheGlowWarmsTheGround)
{
    // Shown over the desktop by a compositing manager, a shadow or glow cut off by the
    // window's rectangle shows as a box: both fade to nothing before the edges.
    FireUniforms smoky = litFire();
    smoky.smoke = 1;
    smoky.burst = 1;
    smoky.cold = 1;
    for (const FireUniforms& u : { litFire(), smoky }) {
        for (int scale : { 1, 2 }) {
            const QImage image = render(u, scale);
            if (scale == 2 && u.smoke == 0) {
                // Over a dark and a light desktop, as a compositing manager shows it.
                for (const QRgb desk : { 0xff1e2227u, 0xffd8dde3u }) {
                    QImage shown(image.width() + 80, image.height() + 40, QImage::Format_RGB32);
                    shown.fill(desk);
                    for (int y = 0; y < image.height(); ++y)
                        for (int x = 0; x < image.width(); ++x) {
                            const QRgb c = image.pixel(x, y);
                            const auto over = [&](int src, int dst) { return std::min(255, src + dst * (255 - qAlpha(c)) / 255); };
                            shown.setPixel(x + 40, y, qRgb(over(qRed(c), qRed(desk)), over(qGreen(c), qGreen(desk)), over(qBlue(c), qBlue(desk))));
                        }
                    look(shown, desk == 0xff1e2227u ? "ground-on-dark" : "ground-on-light");
                }
            }
            for (const QPoint corner : { QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(3, 2), QPoint(image.width() - 4, 3) })
                EXPECT_EQ(image.pixel(corner), 0u) << corner.x() << ", " << corner.y() << " at " << scale << "x";
            int touched = 0;
            for (int x = 0; x < image.width(); ++x)
                touched += image.pixel(x, image.height() - 1) != 0u;
            for (int y = 0; y < image.height(); ++y)
                touched += (image.pixel(0, y) != 0u) + (image.pixel(image.width() - 1, y) != 0u);
            EXPECT_EQ(touched, 0) << "edge pixels drawn at " << scale << "x";
            // The warm glow on the ground in front of the fire, and the shadow beside it.
            const Pixel glow = at(image, 92, 8, scale);
            EXPECT_GT(glow.a, 0.05f);
            EXPECT_GT(glow.r, glow.b + 0.1f);
            const Pixel shade = at(image, 205, 6, scale);
            EXPECT_GT(shade.a, 0.03f);
            EXPECT_LT(shade.brightness(), 0.1f);
        }
    }
}

TEST(FireplacePicture, HoverBrightensThePileAndTheMatchboxButNotTheFire)
{
    const FireUniforms plain = litFire();
    FireUniforms pile = plain, matchbox = plain, fire = plain;
    pile.hover = 1;
    matchbox.hover = 2;
    fire.hover = 3;
    const QImage none = render(plain), onPile = render(pile), onMatchbox = render(matchbox), onFire = render(fire);
    look(onPile, "hover-pile");

    const QRectF pileEnds(176, 20, 58, 50), box(138, 8, 24, 12);
    const double pile0 = area(none, pileEnds).brightness, pile1 = area(onPile, pileEnds).brightness;
    EXPECT_GT(pile1, pile0 * 1.08);
    EXPECT_LT(pile1, pile0 * 1.13);
    EXPECT_EQ(differing(none, onPile, box), 0);

    const double box0 = area(none, box).brightness, box2 = area(onMatchbox, box).brightness;
    EXPECT_GT(box2, box0 * 1.08);
    EXPECT_LT(box2, box0 * 1.16);
    EXPECT_EQ(differing(none, onMatchbox, pileEnds), 0);

    EXPECT_EQ(none, onFire);
}

TEST(FireplacePicture, AFireThatIsOutHasNoFlames)
{
    const QImage lit = render(litFire());
    FireUniforms out = litFire();
    out.lit = 0;
    out.intensity = 0;
    const QImage dark = render(out);
    look(dark, "out");
    EXPECT_GT(area(lit, aboveTheLogs, flameLike).count, 300);
    EXPECT_EQ(area(dark, aboveTheLogs, flameLike).count, 0);
    EXPECT_EQ(area(dark, aboveTheLogs, [](const Pixel& p) { return p.a > 0; }).count, 0);   // nor sparks, nor smoke

    // Right after it was put out: smoke rises, the ash glows a little, still no flame.
    out.smoke = 1;
    const QImage smoking = render(out);
    look(smoking, "just-out");
    EXPECT_EQ(area(smoking, aboveTheLogs, flameLike).count, 0);
    EXPECT_GT(area(smoking, QRectF(70, 90, 44, 60), [](const Pixel& p) { return p.a > 0.05f && std::abs(p.r - p.b) < 0.1f; }).count, 100);
}

TEST(FireplacePicture, AFlareOnAFireThatWentOutShowsSparksWithoutFlames)
{
    FireUniforms u = litFire();
    u.lit = 0;
    u.intensity = 0;
    u.burst = 0.9f;
    const auto spark = [](const Pixel& p) { return p.a > 0.2f && p.r > p.b; };
    int sparks = 0;
    for (float t : { 1.0f, 2.0f, 3.0f }) {
        u.time = t;
        const QImage image = render(u);
        // Sparks are bright too, but only dots.
        EXPECT_LT(area(image, aboveTheLogs, flameLike).count, 20);
        sparks += area(image, QRectF(60, 52, 64, 148), spark).count;
    }
    EXPECT_GT(sparks, 5);
    u.burst = 0;
    EXPECT_EQ(area(render(u), QRectF(60, 52, 64, 148), spark).count, 0);
}

TEST(FireplacePicture, SnowSettlesOnThePileOnlyWhenTheRoomIsCold)
{
    const QRectF cap(192, 72, 26, 7);
    const auto snowy = [](const Pixel& p) { return p.a > 0.9f && p.b > 0.85f && p.r > 0.8f && p.g > 0.85f; };
    FireUniforms u = litFire();
    u.cold = 0;
    const QImage warm = render(u);
    u.cold = 0.005f;
    const QImage barely = render(u);
    u.cold = 0.3f;
    const QImage cold = render(u);
    look(cold, "cold");
    EXPECT_EQ(differing(warm, barely, QRectF(186, 66, 40, 18)), 0);
    EXPECT_EQ(area(barely, cap, snowy).count, 0);
    EXPECT_GT(area(cold, cap, snowy).count, 100);
}

TEST(FireplacePicture, LogsOnTheFireFollowTheRecord)
{
    // The log's end grain is light wood; count it where each log ends.
    const auto wood = [](const Pixel& p) { return p.a > 0.9f && p.r > 0.35f && p.r > p.g && p.g > p.b; };
    FireUniforms u = litFire();
    u.lit = 0;
    u.intensity = 0;
    u.charAmt = 0;
    const QRectF backEnd(56, 28, 8, 10), frontEnd(120, 24, 8, 12), topEnd(110, 35, 7, 10);
    const struct {
        float logs;
        bool back, front, top;
    } cases[] = { { 0, false, false, false }, { 1, false, true, false }, { 2, true, true, false }, { 3, true, true, true } };
    for (const auto& c : cases) {
        u.logs = c.logs;
        const QImage image = render(u);
        EXPECT_EQ(area(image, backEnd, wood).count > 20, c.back) << c.logs;
        EXPECT_EQ(area(image, frontEnd, wood).count > 20, c.front) << c.logs;
        EXPECT_EQ(area(image, topEnd, wood).count > 15, c.top) << c.logs;
    }
}

TEST(FireplacePicture, TheDraggedLogAndMatchFollowTheMouse)
{
    FireUniforms u = litFire();
    u.dragKind = 1;
    u.dragPos = Float2 { 200, 140 };
    const QImage log = render(u);
    look(log, "dragged-log");
    EXPECT_GT(area(log, QRectF(180, 135, 40, 10), [](const Pixel& p) { return p.a > 0.9f; }).count, 300);

    u.dragKind = 2;
    u.dragPos = Float2 { 200, 120 };
    const QImage unlit = render(u);
    u.matchLit = 1;
    const QImage burning = render(u);
    look(burning, "dragged-match");
    const QRectF aboveHead(196, 126, 8, 12);
    EXPECT_EQ(area(unlit, aboveHead, flameLike).count, 0);
    EXPECT_GT(area(burning, aboveHead, flameLike).count, 5);
    // The head is red before it is struck.
    EXPECT_GT(at(unlit, 202, 124).r, 0.6f);
    EXPECT_LT(at(unlit, 202, 124).g, 0.2f);

    u.dragKind = 0;
    EXPECT_EQ(area(render(u), QRectF(170, 90, 60, 60), [](const Pixel& p) { return p.a > 0.5f; }).count, 0);
}

TEST(FireplacePicture, TheSameRecordDrawsTheSamePictureAtAnyScale)
{
    const QImage one = render(litFire(), 1), two = render(litFire(), 2);
    // The shapes stand in the same places: compare the opaque area of each.
    const auto solid = [](const Pixel& p) { return p.a > 0.5f; };
    const int a1 = area(one, QRectF(0, 0, 260, 200), solid).count;
    int a2 = 0;
    for (int y = 0; y < two.height(); ++y)
        for (int x = 0; x < two.width(); ++x)
            a2 += qAlpha(two.pixel(x, y)) > 127;
    EXPECT_NEAR(a2 / 4.0, a1, a1 * 0.05);
}

// The pictures at two pixels per point show what those at one do: the flames of a lit fire;
// snow on a cold pile and the hover's light on it; smoke without flames from a fire put out.
TEST(FireplacePicture, AtTwoPixelsPerPointTheFireTheColdAndTheSmokeShow)
{
    const auto snowy = [](const Pixel& p) { return p.a > 0.9f && p.b > 0.85f && p.r > 0.8f && p.g > 0.85f; };
    const auto smoky = [](const Pixel& p) { return p.a > 0.05f && std::abs(p.r - p.b) < 0.1f; };
    const QRectF pileCap(192, 72, 26, 7), pileEnds(176, 20, 58, 50), smoke(70, 90, 44, 60);

    FireUniforms u = litFire();
    const QImage lit = render(u, 2);
    look(lit, "lit2");
    EXPECT_GT(area(lit, aboveTheLogs, flameLike, 2).count, 300);
    EXPECT_EQ(area(lit, pileCap, snowy, 2).count, 0);

    u.logs = 3;
    u.cold = 0.6f;
    const QImage cold = render(u, 2);
    u.hover = 1;
    const QImage coldHover = render(u, 2);
    look(coldHover, "three-cold-hover");
    EXPECT_GT(area(coldHover, pileCap, snowy, 2).count, 100);
    EXPECT_GT(area(coldHover, pileEnds, {}, 2).brightness, area(cold, pileEnds, {}, 2).brightness * 1.05);

    FireUniforms out;
    out.logs = 1;
    out.topLog = 0.5f;
    out.smoke = 1;
    out.charAmt = 0.9f;
    const QImage smoking = render(out, 2);
    look(smoking, "out-smoke");
    EXPECT_EQ(area(smoking, aboveTheLogs, flameLike, 2).count, 0);
    EXPECT_GT(area(smoking, smoke, smoky, 2).count, 100);
}
