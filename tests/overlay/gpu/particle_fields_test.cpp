// The leaf and petal atlases as the GPU sees them, and the three fields drawn through the
// real particle renderer. With VELMORA_FIELD_PICTURES=<folder> the last test also renders
// autumn leaves, petals, fireflies and rain over room paintings, with windows and a dock,
// into PNG files to look at.
#include "overlay/FireflyField.h"
#include "overlay/LeafField.h"
#include "overlay/RainField.h"
#include "overlay/SnowRenderer.h"
#include "overlay/WindowSurfaces.h"

#include "../FieldTestSupport.h"
#include "shaders/GPU.h"
#include "GpuTestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace gputest;

namespace {

// Channels run from 0 to 1 in r, g, b, a order, and the colours are already multiplied by alpha,
// as the blended target holds them.
struct Pixel {
    float r, g, b, a;
};

// Draws the particles over a transparent target of w x h pixels = points and reads it back.
std::vector<Pixel> draw(OverlayParticles& particles, int w, int h)
{
    // Target pixels and view points have the same size here, so a particle at (16, 16) lands at
    // pixel index 16 * w + 16 in the result.
    const GPU& gpu = GPU::shared();
    SnowRenderer renderer(gpu);
    GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, w, h);
    // Clearing to full transparency means that whatever alpha is read back came from the
    // particles. The tests rely on this when they expect exactly 0 in untouched places.
    runPass(gpu.queue, GpuRenderPassDescriptor::clearing(target, {0, 0, 0, 0}),
            [&](GpuRenderEncoder& e) { renderer.encode(particles, e, QSizeF(w, h), 1.0f); });
    std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h) * 4);
    target->getBytes(bytes.data(), std::size_t(w) * 4, {0, 0, w, h});
    std::vector<Pixel> pixels;
    // The target stores blue, green, red, alpha, so bytes 2, 1, 0 become r, g, b. A byte of 255
    // becomes 1.0.
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        pixels.push_back({bytes[i + 2] / 255.0f, bytes[i + 1] / 255.0f, bytes[i] / 255.0f, bytes[i + 3] / 255.0f});
    return pixels;
}

// Reads one mip level back without row padding. Each level halves the size: for a 512 texture,
// level 2 is 512 >> 2 = 128 wide and gives 128 * 128 * 4 = 65536 bytes. The max keeps the smallest
// levels at one texel.
std::vector<std::uint8_t> texels(const GpuTexturePtr& texture, int level)
{
    const int w = std::max(1, texture->width() >> level), h = std::max(1, texture->height() >> level);
    std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h) * 4);
    texture->getBytes(bytes.data(), std::size_t(w) * 4, {0, 0, w, h}, level);
    return bytes;
}

// Sets only what a visible leaf needs here. The remaining members, such as state and flip, keep
// their defaults until the caller changes them.
LeafField::Leaf leafAt(float x, float y, float size, int tex)
{
    LeafField::Leaf leaf;
    leaf.p = {x, y};
    leaf.size = size;
    leaf.tex = tex;
    leaf.alpha = 1;
    return leaf;
}

} // namespace

// First checks that atlases are shared by file name, by comparing texture pointers, then reads the
// texels back to check the layout that drawing depends on: 4 x 4 cells, each picture kept away
// from its cell's edge.
TEST(ParticleFieldsGpu, AtlasesLoadOncePremultipliedWithMipmaps)
{
    const GpuTexturePtr leaves = LeafField::loadAtlas(QStringLiteral("leaves.png"));
    ASSERT_TRUE(leaves) << "assets/leaves/leaves.png";
    // Compares the pointers, not the contents: a second load has to return the very same texture.
    EXPECT_EQ(LeafField::loadAtlas(QStringLiteral("leaves.png")).get(), leaves.get());
    const GpuTexturePtr petals = LeafField::loadAtlas(QStringLiteral("petals.png"));
    ASSERT_TRUE(petals);
    EXPECT_NE(petals.get(), leaves.get());
    // Two fields of a style share its atlas; a field whose atlas is missing has none.
    LeafField a(QSizeF(800, 600), LeafField::Style::leaves());
    LeafField b(QSizeF(1440, 900), LeafField::Style::leaves());
    EXPECT_EQ(a.atlas().get(), leaves.get());
    EXPECT_EQ(b.atlas().get(), leaves.get());
    // A copy of the petals style in which only the file name differs, so the missing file is the
    // one reason for the field to have no atlas.
    LeafField::Style missing = LeafField::Style::petals();
    missing.atlas = QStringLiteral("no-such-atlas.png");
    EXPECT_FALSE(LeafField(QSizeF(800, 600), missing).atlas());
    EXPECT_FALSE(LeafField::loadAtlas(QStringLiteral("no-such-atlas.png")));

    for (const GpuTexturePtr& atlas : {leaves, petals}) {
        EXPECT_EQ(atlas->width(), 512);
        EXPECT_EQ(atlas->height(), 512);
        // 512 is 2 to the power 9, so halving down to a single texel gives 10 levels, counting the
        // full size.
        EXPECT_EQ(atlas->mipmapLevelCount(), 10);
        const std::vector<std::uint8_t> level0 = texels(atlas, 0);
        // One counter for each cell of the 4 x 4 grid, row by row. Each cell is 128 texels wide
        // and high.
        int covered[16] = {};
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                // A premultiplied colour can't exceed its alpha. Taking the largest of the three
                // colour bytes makes the check independent of their order.
                const std::uint8_t* t = &level0[std::size_t(y * 512 + x) * 4];
                ASSERT_LE(std::max({t[0], t[1], t[2]}), t[3]) << "not premultiplied at " << x << ", " << y;
                // Position inside the cell. Texel (300, 140) gives cx = 44 and cy = 12, and its
                // cell is (140 / 128) * 4 + 300 / 128 = 6.
                const int cx = x % 128, cy = y % 128;
                // Only texels 8 to 119 of a cell may hold any picture. The clear border keeps
                // filtering and the smaller mip levels from mixing neighbouring cells.
                if (cx < 8 || cx >= 120 || cy < 8 || cy >= 120) {
                    ASSERT_EQ(t[3], 0) << "the margin of cell " << (y / 128) * 4 + x / 128 << " at " << x << ", " << y;
                }
                // The comparison adds 1 for a texel more than half opaque and 0 otherwise.
                covered[(y / 128) * 4 + x / 128] += t[3] > 128;
            }
        // The bound is 2048 texels, an eighth of the cell, which catches an empty or misplaced
        // picture without depending on its exact shape.
        for (int c = 0; c < 16; ++c)
            EXPECT_GT(covered[c], 128 * 128 / 8) << "cell " << c << " is mostly empty";
        // Two levels down the cells are still apart: their outer ring stays clear.
        const std::vector<std::uint8_t> level2 = texels(atlas, 2);
        // At level 2 a cell is 32 texels wide and its margin of 8 has shrunk to 2, so the
        // outermost ring should still be clear. An alpha of up to 2 out of 255 is allowed for
        // filtering.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const int cx = x % 32, cy = y % 32;
                if (cx == 0 || cx == 31 || cy == 0 || cy == 31) {
                    ASSERT_LE(level2[std::size_t(y * 128 + x) * 4 + 3], 2) << x << ", " << y;
                }
            }
    }
}

// Renders the same leaf three times, changing only state or flip, so every difference between the
// images comes from that one change.
TEST(ParticleFieldsGpu, LeavesDrawTheirPictureAndLyingOnesCastAShadow)
{
    const GpuTexturePtr atlas = LeafField::loadAtlas(QStringLiteral("leaves.png"));
    ASSERT_TRUE(atlas);
    // Builds a fresh field for each picture and never steps it, so the leaf is drawn just as it
    // was set. The constant random source keeps chance out of the comparison.
    const auto render = [&](LeafField::State state, float flip) {
        LeafField field(QSizeF(64, 64), LeafField::Style::leaves(), atlas, fieldtest::constant(0.5f));
        LeafField::Leaf leaf = leafAt(32, 30, 40, 0);   // cell 0: a scarlet maple with an amber heart
        leaf.state = state;
        leaf.flip = flip;
        field.leaves().push_back(leaf);
        return draw(field, 64, 64);
    };
    const auto falling = render(LeafField::State::falling(), 0);
    const auto lying = render(LeafField::State::floor(), 0);
    // A flip of pi turns the leaf half way round, so its back faces the viewer.
    const auto back = render(LeafField::State::falling(), 3.14159265f);

    // Row 32, column 32: two pixels below the leaf's centre, well inside the picture.
    const Pixel centre = falling[std::size_t(32 * 64 + 32)];
    EXPECT_GT(centre.a, 0.9f);
    EXPECT_GT(centre.r, centre.g);   // warm: red over green over blue
    EXPECT_GT(centre.g, centre.b);
    EXPECT_EQ(falling[0].a, 0.0f);

    // The shadow: pixels the leaf does not cover, dark, to its lower right.
    int shadow = 0;
    float light[2] = {0, 0};
    // Both images have the same layout, so one index names the same pixel in each. A pixel empty
    // under the falling leaf but above 0.02 alpha (6 of 255 or more) under the lying one can only
    // be shadow.
    for (std::size_t i = 0; i < falling.size(); ++i) {
        if (falling[i].a == 0 && lying[i].a > 0.02f) {
            ++shadow;
            EXPECT_LT(std::max({lying[i].r, lying[i].g, lying[i].b}), 0.05f);
            EXPECT_GE(int(i % 64), 10);
        }
        // Sums the premultiplied colour over the whole image. Mirroring only moves pixels about,
        // so it leaves the sum alone and the ratio below measures just the dimming.
        light[0] += falling[i].r + falling[i].g + falling[i].b;
        light[1] += back[i].r + back[i].g + back[i].b;
    }
    EXPECT_GT(shadow, 20);
    // The back is the same picture mirrored, at 0.72 of the light.
    EXPECT_NEAR(light[1] / light[0], 0.72f, 0.03f);
    // Compares the back's alpha with the front, once mirrored and once as it is. Column x pairs
    // with 63 - x, a mirror line at x = 32, which is why the leaf is centred there.
    float mirrored = 0, unmirrored = 0, total = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float a = back[std::size_t(y * 64 + x)].a;
            mirrored += std::fabs(a - falling[std::size_t(y * 64 + 63 - x)].a);
            unmirrored += std::fabs(a - falling[std::size_t(y * 64 + x)].a);
            total += a;
        }
    EXPECT_LT(mirrored, 0.03f * total);
    // Guards the check above: with a nearly symmetric leaf, the mirrored comparison would pass
    // even if nothing had been mirrored.
    EXPECT_GT(unmirrored, 0.1f * total);
}

TEST(ParticleFieldsGpu, FirefliesGlowAndRainShows)
{
    FireflyField flies(QSizeF(64, 32), fieldtest::constant(0.5f));
    FireflyField::Fly fly;
    fly.p = {16, 16};
    fly.alpha = 1;
    fly.size = 0.9f;
    flies.flies().push_back(fly);
    // The same fly is reused, so the second one differs from the first only in its place and its
    // flash.
    fly.p = {48, 16};
    fly.flash = 0.5f;
    flies.flies().push_back(fly);
    const auto glow = draw(flies, 64, 32);
    const Pixel dim = glow[std::size_t(16 * 64 + 16)], bright = glow[std::size_t(16 * 64 + 48)];
    // Compares the two glows at their centres: without a flash a fly shows about 0.16 of the alpha
    // it has at flash 0.5.
    EXPECT_NEAR(dim.a / bright.a, 0.16f, 0.02f);
    EXPECT_GT(bright.r, 0.9f);
    EXPECT_GT(bright.g, 0.9f);
    EXPECT_LT(bright.b, bright.g);
    EXPECT_EQ(glow[std::size_t(16 * 64 + 32)].a, 0.0f);   // between them, beyond both glows

    RainField rain(QSizeF(64, 64), fieldtest::constant(0.5f));
    RainField::Drop drop;
    drop.p = {16, 16};
    drop.r = 4;
    drop.age = 2;
    drop.life = 20;
    rain.drops().push_back(drop);
    RainField::Runner runner;
    runner.p = {44, 50};
    runner.r = 4;
    runner.stretch = 1.35f;
    runner.trail.life = 2;
    // Twelve trail points 3 apart, running down from y = 8 to y = 41, above the head at y = 50.
    // The last value grows along with the distance from the first point, 0 to 33.
    for (int i = 0; i < 12; ++i)
        runner.trail.pts.push_back({{44, 8 + 3 * float(i)}, 2.4f, 0, 3 * float(i)});
    rain.runners().push_back(runner);
    const auto wet = draw(rain, 64, 64);
    EXPECT_GT(wet[std::size_t(16 * 64 + 16)].a, 0.05f);   // the drop
    // Row 20 is where the fifth trail point lies: 8 + 3 * 4 = 20.
    EXPECT_GT(wet[std::size_t(20 * 64 + 44)].a, 0.01f);   // its trail, fresh
    EXPECT_GT(wet[std::size_t(52 * 64 + 44)].a, 0.05f);   // the head
    EXPECT_EQ(wet[std::size_t(40 * 64 + 5)].a, 0.0f);
}

// ---- Pictures to look at ---------------------------------------------------------------

namespace {

constexpr double scale = 2;          // pixels per point, as on a high-density screen
// Fields and surfaces work in these points, while the pictures are 1920 x 1080 pixels.
constexpr QSizeF view(960, 540);     // the overlay's size in points

// The frame goes both into the painted desktop and into the window list. The dark flag only picks
// the colours of the painting.
struct Window {
    QRectF frame;   // points
    bool dark;
};

// The room painting filling the view, with windows and a dock drawn on it as the desktop
// would show them under the overlay.
QImage backdrop(const QString& painting, const std::vector<Window>& windows, const QRectF& dock, double dim)
{
    const QSize px(int(view.width() * scale), int(view.height() * scale));
    QImage picture(painting);
    // If the painting can't be loaded, a plain colour stands in, so the picture is still made.
    if (picture.isNull()) {
        picture = QImage(px, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(40, 50, 70));
    }
    // Scales until both sides are covered, then keeps the top left part. A 1600 x 1200 painting
    // becomes 1920 x 1440 and loses its bottom 360 rows.
    QImage out = picture.scaled(px, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                     .copy(0, 0, px.width(), px.height())
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Dims before the windows are drawn, so only the painting gets darker, and before the scale is
    // set, because out.rect() is in pixels. A dim of 0.1 gives an alpha of 25.
    if (dim > 0)
        p.fillRect(out.rect(), QColor(0, 0, 0, int(dim * 255)));
    p.scale(scale, scale);
    // Back to front.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const QRectF r = it->frame;
        // A soft shadow from six faint rectangles, each grown by i and shifted 4 down. They
        // overlap most near the window, so the shadow fades outwards: the largest reaches 10 below
        // the frame but only 2 above it.
        for (int i = 6; i > 0; --i)
            p.fillRect(r.adjusted(-i, -i + 4, i, i + 4), QColor(0, 0, 0, 10));
        QPainterPath frame;
        frame.addRoundedRect(r, 8, 8);
        p.fillPath(frame, it->dark ? QColor(40, 42, 48) : QColor(246, 246, 248));
        p.save();
        // The clip cuts the square title bar to the rounded corners. The restore below lifts it
        // again, or it would also cut the windows drawn later.
        p.setClipPath(frame);
        p.fillRect(QRectF(r.left(), r.top(), r.width(), 26), it->dark ? QColor(58, 60, 68) : QColor(226, 226, 230));
        // Leaves room for the title bar and the bottom edge: a height of 230 gives 14 - 2 = 12
        // lines, the last ending 222 below the top.
        for (int line = 0; line < int(r.height() / 16) - 2; ++line) {
            const double w = (0.35 + 0.5 * std::fmod(line * 0.37, 1.0)) * (r.width() - 40);
            p.fillRect(QRectF(r.left() + 20, r.top() + 40 + line * 16, w, 6),
                       it->dark ? QColor(110, 150, 200, 140) : QColor(120, 120, 130, 110));
        }
        p.restore();
        const QColor buttons[3] = {QColor(236, 95, 90), QColor(244, 190, 80), QColor(98, 196, 85)};
        for (int b = 0; b < 3; ++b) {
            QPainterPath button;
            button.addEllipse(QPointF(r.left() + 14 + 18 * b, r.top() + 13), 5, 5);
            p.fillPath(button, buttons[b]);
        }
    }
    if (!dock.isEmpty()) {
        QPainterPath bar;
        bar.addRoundedRect(dock, 16, 16);
        p.fillPath(bar, QColor(30, 30, 36, 170));
        for (int i = 0; i < 7; ++i) {
            QPainterPath icon;
            icon.addRoundedRect(QRectF(dock.left() + 14 + i * 50, dock.top() + 6, 36, 36), 9, 9);
            p.fillPath(icon, QColor::fromHsv((i * 47) % 360, 120, 220));
        }
    }
    return out;
}

// Describes the painted desktop as a window list, in the same front-first order. Numbers follow
// the position in the vector, so a window that has moved keeps its number from one call to the
// next, as long as the order stays the same.
std::vector<WindowInfo> windowList(const std::vector<Window>& windows, const QRectF& dock)
{
    std::vector<WindowInfo> list;
    std::uint32_t number = 100;
    for (const Window& w : windows) {
        WindowInfo info;
        info.number = number++;
        info.ownerPid = 4242;
        info.ownerName = QStringLiteral("editor");
        info.bounds = w.frame;
        list.push_back(info);
    }
    if (!dock.isEmpty()) {
        WindowInfo info;
        info.number = 99;
        info.layer = WindowLayer::dock;
        info.ownerPid = 4343;
        info.ownerName = QStringLiteral("Dock");
        info.bounds = dock;
        list.push_back(info);
    }
    return list;
}

std::vector<SnowSurface> surfacesOf(const std::vector<Window>& windows, const QRectF& dock)
{
    // Measured from the dock's top to the bottom of the view, so the gap below the bar counts too:
    // 540 - 488 = 52 for a bar 48 high.
    const double dockHeight = dock.isEmpty() ? 0 : view.height() - dock.top();
    return WindowSurfaces::surfaces(windowList(windows, dock), QRectF(QPointF(0, 0), view), 24, dockHeight, 1);
}

// Draws the particles over the backdrop through the real renderer; `crop` (points) saves an
// enlarged piece beside it.
void shoot(OverlayParticles& particles, const QImage& back, const QString& file, const QRectF& crop = {})
{
    const GPU& gpu = GPU::shared();
    const int w = back.width(), h = back.height();
    GpuTexturePtr target = gputest::target(PixelFormat::bgra8Unorm, w, h);
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this function;
    // the calling test goes on.
    ASSERT_TRUE(target);
    // On a little-endian machine the image's premultiplied ARGB words lie in memory as blue,
    // green, red, alpha, which matches the target's format. The row length comes from the image
    // because its rows may be padded.
    target->replace({0, 0, w, h}, 0, back.constBits(), std::size_t(back.bytesPerLine()));
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    // Loading keeps the backdrop just uploaded, so the particles blend over it. Clearing here
    // would wipe it out.
    pass.colorAttachments[0].loadAction = LoadAction::load;
    pass.colorAttachments[0].storeAction = StoreAction::store;
    SnowRenderer renderer(gpu);
    // The size is passed in points although the target has twice as many pixels each way, so the
    // particles come out at high-density resolution.
    runPass(gpu.queue, pass, [&](GpuRenderEncoder& e) { renderer.encode(particles, e, view, 12.0f); });
    const QImage picture = target->toImage();
    ASSERT_TRUE(picture.save(file)) << file.toStdString();
    std::printf("wrote %s\n", qPrintable(file));
    if (!crop.isEmpty()) {
        // The crop is turned into pixels and then doubled: 300 x 110 points are 600 x 220 pixels
        // and are saved as 1200 x 440.
        const QRect px(int(crop.x() * scale), int(crop.y() * scale), int(crop.width() * scale), int(crop.height() * scale));
        // Works on a copy because replace changes the string in place: autumn_leaves.png gives
        // autumn_leaves_zoom.png.
        const QString zoomed = QString(file).replace(QStringLiteral(".png"), QStringLiteral("_zoom.png"));
        ASSERT_TRUE(picture.copy(px).scaled(px.size() * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(zoomed));
        std::printf("wrote %s\n", qPrintable(zoomed));
    }
}

// The source folder is a string literal set at build time and joined to the path by the compiler,
// so the paintings are found from any working directory.
QString room(const char* file)
{
    return QStringLiteral(VELMORA_SOURCE_DIR "/assets/rooms/") + QString::fromLatin1(file);
}

} // namespace

TEST(ParticleFieldsGpu, PicturesOverRoomPaintings)
{
    const QByteArray folder = qgetenv("VELMORA_FIELD_PICTURES");
    if (folder.isEmpty())
        GTEST_SKIP() << "set VELMORA_FIELD_PICTURES to a folder to get the pictures";
    const QDir out(QString::fromLocal8Bit(folder));
    // Saving an image doesn't create folders, so the folder has to exist before the first picture
    // is written.
    ASSERT_TRUE(QDir().mkpath(out.path()));

    // Front-most first: an editor, a browser behind it, a small window up right, and a dock.
    const std::vector<Window> windows = {{QRectF(520, 250, 380, 230), true},
                                         {QRectF(70, 140, 500, 300), false},
                                         {QRectF(640, 80, 250, 120), false}};
    const QRectF dock(290, 488, 370, 48);
    const std::vector<SnowSurface> surfaces = surfacesOf(windows, dock);
    std::printf("surfaces:");
    for (const SnowSurface& s : surfaces)
        std::printf(" %lld (%.0f, %.0f %.0f wide)", static_cast<long long>(s.id), s.rect.x(), s.rect.y(), s.rect.width());
    std::printf("\n");

    // Leaves and petals: two minutes at the user's largest amount, then the editor is
    // dragged down and to the left, and half a second later its leaves are falling.
    struct Season {
        const char* name;
        LeafField::Style style;
        const char* painting;
    };
    const Season seasons[] = {{"autumn_leaves", LeafField::Style::leaves(), "maple/maple-day-lit.jpg"},
                              {"spring_petals", LeafField::Style::petals(), "pixelblossom/pixelblossom-day-cold.jpg"}};
    for (const Season& s : seasons) {
        // A fixed seed gives the same leaves on every run, so pictures can be compared before and
        // after a change.
        LeafField field(view, s.style, LeafField::loadAtlas(s.style.atlas), ParticleRandom::seeded(2024));
        ASSERT_TRUE(field.atlas());
        // 3600 steps of 1/30 second make the two minutes.
        for (int i = 0; i < 3600; ++i)
            field.step(1.0f / 30, 1, 3, surfaces);
        int resting = 0, onFloor = 0;
        for (const LeafField::Leaf& leaf : field.leaves()) {
            resting += leaf.state.kind == LeafField::State::Kind::resting;
            onFloor += leaf.state.kind == LeafField::State::Kind::floor;
        }
        std::printf("%s: %zu after 2 min, %d on ledges, %d on the floor\n", s.name, field.leaves().size(), resting, onFloor);
        EXPECT_GT(resting, 4);
        const QImage back = backdrop(room(s.painting), windows, dock, 0);
        shoot(field, back, out.filePath(QString::fromLatin1(s.name) + QStringLiteral(".png")), QRectF(520, 200, 300, 110));

        std::vector<Window> moved = windows;
        // The editor comes first in the list; its top left corner goes from (520, 250) to (460,
        // 275). The other windows and the dock stay where they are.
        moved[0].frame.translate(-60, 25);
        const std::vector<SnowSurface> after = surfacesOf(moved, dock);
        // The same field runs on with the new surfaces for 15 steps, half a second, so the leaves
        // that lost their ledge are caught in the air.
        for (int i = 0; i < 15; ++i)
            field.step(1.0f / 30, 1, 3, after);
        shoot(field, backdrop(room(s.painting), moved, dock, 0),
              out.filePath(QString::fromLatin1(s.name) + QStringLiteral("_shed.png")));
    }

    // Fireflies on a summer night: the user's amount 1.8 at night's full share, over a
    // meadow with one window and the dock below them. After 50 seconds, the first frame with
    // four flies flashing at once.
    {
        const std::vector<Window> few = {{QRectF(560, 300, 330, 150), true}};
        const std::vector<SnowSurface> ledges = surfacesOf(few, dock);
        FireflyField field(view, ParticleRandom::seeded(77));
        const float amount = 1.8f * FireflyField::timeOfDayShare(QStringLiteral("night"));
        int flashing = 0, sitting = 0;
        // Runs for 90 seconds at most. If four flies never flash together after the first 50, the
        // last frame is drawn instead.
        for (int i = 0; i < 90 * 30; ++i) {
            field.step(1.0f / 30, amount, ledges);
            // Counted afresh in each frame, so after the loop both numbers describe the very frame
            // that is drawn.
            flashing = sitting = 0;
            for (const FireflyField::Fly& fly : field.flies()) {
                flashing += fly.flash > 0.3f && fly.flash < 0.7f;
                sitting += fly.resting.has_value();
            }
            if (i > 50 * 30 && flashing >= 4)
                break;
        }
        std::printf("fireflies at night: %zu (target %d), %d near the height of a flash, %d resting\n",
                    field.flies().size(), FireflyField::target(amount, float(view.width())), flashing, sitting);
        const QImage back = backdrop(room("pixelcamp/pixelcamp-night-lit.jpg"), few, dock, 0.1);
        shoot(field, back, out.filePath(QStringLiteral("summer_fireflies_night.png")), QRectF(40, 250, 480, 270));
    }

    // Rain running down the glass.
    {
        // Heavy rain; between 20 and 60 seconds, the frame with the most drops running.
        RainField field(view, ParticleRandom::seeded(5));
        // Holds a full copy of the best frame so far while field goes on moving.
        RainField rain = field;
        for (int i = 0; i < 60 * 30; ++i) {
            field.step(1.0f / 30, 2.5f, 0);
            // Only a strictly larger count replaces the copy, so of several equal frames the
            // earliest is kept. Steps up to 600, the first 20 seconds, are passed over while the
            // rain builds up.
            if (i > 20 * 30 && field.runners().size() > rain.runners().size())
                rain = field;
        }
        std::printf("rain: %zu drops, %zu runners, %zu drying trails\n", rain.drops().size(), rain.runners().size(),
                    rain.drying().size());
        const QImage back = backdrop(room("maple/maple-dusk-cold.jpg"), {}, {}, 0);
        const auto heads = rain.runnerPositions();
        QRectF crop(300, 150, 300, 170);
        // Centres the crop 40 points above the first runner, to take in its trail, and keeps it
        // inside the view. The limits are half the crop's size: a head at (900, 30) gives the
        // centre (810, 85), so the crop spans 660 to 960 across and 0 to 170 down.
        if (!heads.empty())
            crop.moveCenter(QPointF(std::clamp(double(heads[0].x), 150.0, view.width() - 150),
                                    std::clamp(double(heads[0].y) - 40, 85.0, view.height() - 85)));
        shoot(rain, back, out.filePath(QStringLiteral("rain_on_glass.png")), crop);
    }
}
