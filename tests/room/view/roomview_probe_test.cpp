// Pixels of offscreen room frames checked against the paintings and against each other.
#include "RoomViewRig.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <map>

using namespace roomtest;

namespace {

// Where the shaders sample: a pixel's centre, moved to the centre of its art pixel in a
// pixel-art room (single precision, as the shaders).
struct Snap {
    float x, y;
};
Snap snapped(const RoomUniforms& u, int x, int y)
{
    float px = float(x) + 0.5f, py = float(y) + 0.5f;
    if (u.pix.x >= 1.5f) {
        px = u.pix.y + (std::floor((px - u.pix.y) / u.pix.x) + 0.5f) * u.pix.x;
        py = u.pix.z + (std::floor((py - u.pix.z) / u.pix.x) + 0.5f) * u.pix.x;
    }
    return { px, py };
}

// The painting read as the GPU reads it: bilinear between texel centres, clamped at the
// edges. Channels red, green, blue, 0…255.
std::array<double, 3> bilinear(const QImage& image, double u, double v)
{
    const double tx = u * image.width() - 0.5, ty = v * image.height() - 0.5;
    const int x0 = int(std::floor(tx)), y0 = int(std::floor(ty));
    const double fx = tx - x0, fy = ty - y0;
    auto texel = [&](int x, int y, int c) {
        x = std::clamp(x, 0, image.width() - 1);
        y = std::clamp(y, 0, image.height() - 1);
        return double(image.constScanLine(y)[x * 4 + c]);
    };
    std::array<double, 3> out {};
    for (int c = 0; c < 3; ++c) {
        const double top = texel(x0, y0, c) * (1 - fx) + texel(x0 + 1, y0, c) * fx;
        const double bottom = texel(x0, y0 + 1, c) * (1 - fx) + texel(x0 + 1, y0 + 1, c) * fx;
        out[std::size_t(c)] = top * (1 - fy) + bottom * fy;
    }
    return out;
}

// The whole-pixel rectangle around r, grown to whole art pixels in a pixel-art room:
// the region a pass draws.
QRect region(const Float4& r, const RoomUniforms& u)
{
    float x0 = r.x, y0 = r.y, x1 = r.x + r.z, y1 = r.y + r.w;
    if (u.pix.x >= 1.5f) {
        const float a = u.pix.x;
        x0 = u.pix.y + std::floor((x0 - u.pix.y) / a) * a;
        y0 = u.pix.z + std::floor((y0 - u.pix.z) / a) * a;
        x1 = u.pix.y + std::ceil((x1 - u.pix.y) / a) * a;
        y1 = u.pix.z + std::ceil((y1 - u.pix.z) / a) * a;
    }
    return QRect(QPoint(int(std::floor(x0)), int(std::floor(y0))), QPoint(int(std::ceil(x1)) - 1, int(std::ceil(y1)) - 1));
}

bool inAnyPane(const Rig& rig, const RoomUniforms& u, Snap p)
{
    for (const LayoutRect& pane : rig.scene->layout().usedPanes()) {
        const QRectF r = rig.view->rect(pane);
        const float x = float(r.x() * u.scale), y = float(r.y() * u.scale);
        const float w = float(r.width() * u.scale), h = float(r.height() * u.scale);
        if (std::min(std::min(p.x - x, x + w - p.x), std::min(p.y - y, y + h - p.y)) > 0)
            return true;
    }
    return false;
}

int channel(const std::vector<std::uint8_t>& px, int width, int x, int y, int c)
{
    // bgra in memory: red is byte 2.
    static const int order[3] = { 2, 1, 0 };
    return px[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(order[c])];
}

} // namespace

// With the firelight at 0 and the fire out, every pixel outside the firebox and the
// matchbox, and outside the panes, is the cold painting where the shader samples it.
TEST(RoomProbes, DarkRoomIsTheColdPainting)
{
    for (const char* room : { "lodge", "pixelcabin", "maple", "pixelcamp" }) {
        SCOPED_TRACE(room);
        Rig rig(QString::fromLatin1(room));
        ASSERT_TRUE(rig.view);
        rig.cold(0.9);
        rig.settle(QStringLiteral("dusk"));
        RoomUniforms u = rig.uniforms();
        u.light = 0;
        ASSERT_EQ(u.lit, 0);
        const auto frame = pixels(rig.render(u));
        const int W = int(u.sizePx.x), H = int(u.sizePx.y);
        const QImage painting = GpuTextureLoader::decode(rig.scene->url(rig.view->timeA(), false));
        ASSERT_FALSE(painting.isNull());

        const QRect fire = region(u.firebox, u);
        const float box = 48 * u.scale;
        const QRect match = region({ u.matchPos.x - box / 2, u.matchPos.y - box / 2, box, box }, u);
        int checked = 0, worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (fire.contains(x, y) || match.contains(x, y))
                    continue;
                const Snap p = snapped(u, x, y);
                if (inAnyPane(rig, u, p))
                    continue;
                const auto ref = bilinear(painting, (p.x - u.imgOrigin.x) / u.imgSizePx.x, (p.y - u.imgOrigin.y) / u.imgSizePx.y);
                for (int c = 0; c < 3; ++c) {
                    const int diff = int(std::lround(std::abs(channel(frame, W, x, y, c) - ref[std::size_t(c)])));
                    worst = std::max(worst, diff);
                }
                ++checked;
            }
        EXPECT_GT(checked, W * H / 2);
        EXPECT_LE(worst, 1) << "largest difference in 255ths";
    }
}

// With the fire out and no smoke nothing is drawn into the fire layer; a burning fire
// does draw into it.
TEST(RoomProbes, FireLayerIsEmptyWhenTheFireIsOutWithoutSmoke)
{
    Rig rig(QStringLiteral("lodge"));
    ASSERT_TRUE(rig.view);
    rig.cold();
    rig.settle(QStringLiteral("night"));
    rig.render();
    ASSERT_EQ(rig.view->fireTargets().size(), 3u);
    for (const GpuTexturePtr& target : rig.view->fireTargets()) {
        const auto values = target->readFloats();
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(*std::max_element(values.begin(), values.end()), 0.0f);
        EXPECT_EQ(*std::min_element(values.begin(), values.end()), 0.0f);
    }

    rig.burning();
    rig.render();
    for (const GpuTexturePtr& target : rig.view->fireTargets()) {
        const auto values = target->readFloats();
        EXPECT_GT(*std::max_element(values.begin(), values.end()), 0.05f);
    }
}

// The window pass changes only pixels inside panes (for pixel-art rooms: pixels whose art
// pixel's centre lies in a pane), and it does change some: snow or rain, frost or fog.
TEST(RoomProbes, WindowPassChangesOnlyPanePixels)
{
    for (const char* room : { "lodge", "pixelcabin", "maple" }) {
        SCOPED_TRACE(room);
        Rig rig(QString::fromLatin1(room));
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.model.frost = 1.4;
        rig.settle(QStringLiteral("night"));
        const RoomUniforms u = rig.uniforms(33.3f);
        const auto with = pixels(rig.render(u));
        std::vector<std::uint8_t> without;
        {
            SkipGuard skip({ QStringLiteral("window") });
            without = pixels(rig.render(u));
        }
        const int W = int(u.sizePx.x), H = int(u.sizePx.y);
        int changed = 0, outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::size_t i = (std::size_t(y) * std::size_t(W) + std::size_t(x)) * 4;
                if (std::memcmp(&with[i], &without[i], 4) == 0)
                    continue;
                ++changed;
                if (!inAnyPane(rig, u, snapped(u, x, y)))
                    ++outside;
            }
        EXPECT_GT(changed, 1000);
        EXPECT_EQ(outside, 0);
    }
}

namespace {

// A copy of a shipped room whose firebox and matchbox lie off the art-pixel grid.
std::shared_ptr<const RoomScene> offGridCopy(const QString& room, const QTemporaryDir& dir)
{
    const auto shipped = RoomScene::load(room);
    if (!shipped)
        return nullptr;
    const QDir from(shipped->folder());
    QDir(dir.path()).mkpath(room);
    const QDir to(dir.filePath(room));
    for (const QString& file : from.entryList(QDir::Files))
        QFile::copy(from.filePath(file), to.filePath(file));
    QFile json(from.filePath(QStringLiteral("layout.json")));
    json.open(QIODevice::ReadOnly);
    QJsonObject layout = QJsonDocument::fromJson(json.readAll()).object();
    QJsonArray firebox = layout.value(QStringLiteral("firebox")).toArray();
    firebox[0] = firebox[0].toDouble() + 0.0013;
    firebox[1] = firebox[1].toDouble() + 0.0021;
    layout.insert(QStringLiteral("firebox"), firebox);
    QFile::remove(to.filePath(QStringLiteral("layout.json")));
    QFile out(to.filePath(QStringLiteral("layout.json")));
    out.open(QIODevice::WriteOnly);
    out.write(QJsonDocument(layout).toJson());
    out.close();
    return RoomScene::load(room, { dir.path() });
}

} // namespace

// In a pixel-art room every effect falls on the painting's grid: each art pixel of the
// frame is one colour, also at a screen size where an art pixel is not a whole number of
// pixels, with a firebox off the grid, and while a log is dragged over the room.
TEST(RoomProbes, PixelRoomArtPixelsStayBlocks)
{
    QTemporaryDir dir;
    const auto offGrid = offGridCopy(QStringLiteral("pixelcabin"), dir);
    ASSERT_TRUE(offGrid);
    for (const auto& [scene, frame] : { std::pair { RoomScene::load(QStringLiteral("pixelcabin")), QSizeF(1920, 1080) },
                                        std::pair { RoomScene::load(QStringLiteral("pixelcabin")), QSizeF(1280, 800) },
                                        std::pair { offGrid, QSizeF(1280, 800) } }) {
        SCOPED_TRACE(frame.width());
        Rig rig(scene, frame);
        ASSERT_TRUE(rig.view);
        rig.burning();
        rig.model.frost = 1.2;
        rig.settle(QStringLiteral("night"));
        rig.view->setDrag(RoomView::Drag::log);
        rig.view->setDragPos(rig.view->matchboxCenter() + QPointF(-60, 40));
        const RoomUniforms u = rig.uniforms(21.7f);
        ASSERT_GE(u.pix.x, 1.5f);
        const auto frameBytes = pixels(rig.render(u));
        const int W = int(u.sizePx.x), H = int(u.sizePx.y);
        std::map<std::pair<int, int>, std::uint32_t> cells;
        int mixed = 0, counted = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const float fx = (float(x) + 0.5f - u.pix.y) / u.pix.x;
                const float fy = (float(y) + 0.5f - u.pix.z) / u.pix.x;
                // Pixel centres on a cell border may round either way.
                if (std::abs(fx - std::round(fx)) < 0.01f || std::abs(fy - std::round(fy)) < 0.01f)
                    continue;
                std::uint32_t colour;
                std::memcpy(&colour, &frameBytes[(std::size_t(y) * std::size_t(W) + std::size_t(x)) * 4], 4);
                const auto key = std::make_pair(int(std::floor(fx)), int(std::floor(fy)));
                const auto [it, fresh] = cells.emplace(key, colour);
                if (!fresh && it->second != colour)
                    ++mixed;
                ++counted;
            }
        EXPECT_GT(counted, W * H / 2);
        EXPECT_EQ(mixed, 0);
    }
}
