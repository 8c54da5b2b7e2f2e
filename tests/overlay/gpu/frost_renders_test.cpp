// Pictures of the frost and mist layer over a room painting, to look at. They are written
// only when VELMORA_RENDER_DIR names a folder.
#include "overlay/FrostRenderer.h"

#include "shaders/GPU.h"
#include "GpuTestSupport.h"
#include "platform/Clock.h"

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cmath>

using namespace gputest;

namespace {

QString renderDir() { return qEnvironmentVariable("VELMORA_RENDER_DIR"); }

// Lays a premultiplied layer over a picture as a compositing manager does: colour =
// layer + picture x (1 - layer alpha), saturated. The layer's light without coverage (the
// firelight, fireflies) has colour above its alpha, which QPainter's arithmetic wraps.
void layOver(QImage& picture, const QImage& layer)
{
    for (int y = 0; y < picture.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(picture.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int keep = 255 - qAlpha(in[x]);
            const auto mixed = [&](int s, int d) { return std::min(255, s + (d * keep + 127) / 255); };
            out[x] = qRgba(mixed(qRed(in[x]), qRed(out[x])), mixed(qGreen(in[x]), qGreen(out[x])),
                           mixed(qBlue(in[x]), qBlue(out[x])), mixed(qAlpha(in[x]), qAlpha(out[x])));
        }
    }
}

QImage background(const QString& file, int w, int h)
{
    QImage picture(QStringLiteral(VELMORA_SOURCE_DIR "/assets/rooms/") + file);
    if (picture.isNull())
        return QImage();
    return picture.scaled(w, h, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// One frame of the layer, laid over the picture (both premultiplied) and saved.
void renderOver(FrostRenderer& r, const FrostUniforms& u, const QImage& under, const QString& name)
{
    const GPU& gpu = GPU::shared();
    auto target = gputest::target(PixelFormat::bgra8Unorm, r.widthPx(), r.heightPx());
    auto commands = gpu.queue->commandBuffer();
    GpuRenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    r.encode(pass, *commands, u);
    commands->commit();
    commands->waitUntilCompleted();
    QImage picture = under.copy();
    layOver(picture, target->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const QString path = QDir(renderDir()).filePath(name);
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
}

FrostUniforms level(float value, bool mist, float glow = 0, QPointF at = { -9999, -9999 })
{
    FrostUniforms u;
    u.level = value;
    u.style = mist ? 1 : 0;
    u.glow = glow;
    u.glowPos = { float(at.x()), float(at.y()) };
    u.flicker = 0.88f;
    u.time = 2;
    return u;
}

// An S-shaped stroke of the pointer, sampled as the 60 Hz poll would see it.
void wipeStroke(FrostRenderer& r, QPointF from, QPointF to, double swing = 60)
{
    QPointF last = from;
    for (int i = 1; i <= 60; ++i) {
        const double t = i / 60.0;
        const QPointF p(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t + std::sin(t * 6.283) * swing);
        r.wipe(last, p);
        last = p;
    }
}

} // namespace

TEST(FrostRenders, FrostMistAndWipesOverARoom)
{
    if (renderDir().isEmpty())
        GTEST_SKIP() << "set VELMORA_RENDER_DIR to a folder to write the pictures";
    QDir().mkpath(renderDir());
    const int w = 1280, h = 720;
    const QImage night = background(QStringLiteral("lodge/lodge-night-cold.jpg"), w, h);
    const QImage day = background(QStringLiteral("maple/maple-day-cold.jpg"), w, h);
    ASSERT_FALSE(night.isNull());
    ASSERT_FALSE(day.isNull());

    FrostRenderer ice(w, h, 1, 23.5f);
    for (float l : { 0.3f, 0.8f, 1.3f, 1.9f, 2.45f })
        renderOver(ice, level(l, false), night, QStringLiteral("frost-level-%1.png").arg(l, 0, 'f', 2));
    renderOver(ice, level(1.2f, false, 1.0f, { 640, 690 }), night, QStringLiteral("frost-glow.png"));
    wipeStroke(ice, { 60, 110 }, { 1220, 130 }, 40);
    wipeStroke(ice, { 40, 700 }, { 300, 450 }, 10);
    renderOver(ice, level(1.9f, false), night, QStringLiteral("frost-wiped.png"));
    for (int i = 0; i < 20; ++i)
        ice.refreeze(1, 1.5f / 45);   // 20 s of refreezing
    renderOver(ice, level(1.9f, false), night, QStringLiteral("frost-wiped-refrozen-20s.png"));

    FrostRenderer mist(w, h, 1, 23.5f);
    for (float l : { 0.3f, 0.9f, 1.6f })
        renderOver(mist, level(l, true), day, QStringLiteral("mist-level-%1.png").arg(l, 0, 'f', 2));
    wipeStroke(mist, { 200, 300 }, { 1080, 420 });
    renderOver(mist, level(1.2f, true), day, QStringLiteral("mist-wiped.png"));

    // Close-ups at twice the pixels (a high-density screen) to see the crystals and beads.
    FrostRenderer iceHi(1280, 720, 2, 23.5f);
    renderOver(iceHi, level(1.3f, false), background(QStringLiteral("lodge/lodge-night-cold.jpg"), 1280, 720),
               QStringLiteral("frost-scale2.png"));
    FrostRenderer mistHi(1280, 720, 2, 23.5f);
    renderOver(mistHi, level(1.0f, true), background(QStringLiteral("maple/maple-day-cold.jpg"), 1280, 720),
               QStringLiteral("mist-scale2.png"));
}

