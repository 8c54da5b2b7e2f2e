#include "fireplace/FireRenderer.h"

#include "shaders/ShaderNoise.h"

#include <QRect>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

void FireRenderer::encode(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FireUniforms& uniforms)
{
    encode(std::move(pass), commandBuffer, uniforms, GPU::shared().fireDraw);
}

void FireRenderer::encode(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FireUniforms& uniforms,
                          const GpuPipelinePtr& pipeline)
{
    GpuColorAttachment& target = pass.colorAttachments[0];
    target.loadAction = LoadAction::clear;
    target.clearColor = ClearColor { 0, 0, 0, 0 };
    auto encoder = commandBuffer.makeRenderEncoder(pass);
    if (!encoder)
        return;
    encoder->setPipelineState(pipeline);
    encoder->setFragmentBytes(uniforms, 0);
    encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
    encoder->endEncoding();
}

// --- The picture in layers ---

namespace {

using ShaderNoise::hash2i;
using ShaderNoise::vnoise;

float saturate(float x) { return std::clamp(x, 0.0f, 1.0f); }

float fbm(float x, float y, int octaves)
{
    float s = 0, a = 0.5f, n = 0;
    for (int k = 0; k < octaves; ++k) {
        s += a * vnoise(x, y);
        n += a;
        const float nx = 1.6f * x + 1.2f * y, ny = -1.2f * x + 1.6f * y;
        x = nx + 5.1f;
        y = ny + 1.7f;
        a *= 0.5f;
    }
    return s / n;
}

float fireIntensity(const FireUniforms& u) { return saturate(u.intensity + 0.25f * u.burst * u.lit); }

// Per draw of a layer: the shaders' FireplaceDraw block.
struct FireplaceDraw {
    Float4 a;   // firelight strength, which shape, two factors
    Float4 b;   // where the target lies in the picture (pixels)
};
static_assert(sizeof(FireplaceDraw) == 32 && offsetof(FireplaceDraw, b) == 16);

// A box in panel points, y up.
struct Box {
    double x0, y0, x1, y1;
};

// The pixels of the target (origin top left) that hold a box, a pixel more all round,
// clipped to the target.
QRect pixelsOf(const Box& box, int width, int height, double scale)
{
    const int left = std::max(int(std::floor(box.x0 * scale)) - 1, 0);
    const int right = std::min(int(std::ceil(box.x1 * scale)) + 1, width);
    const int top = std::max(int(std::floor(height - box.y1 * scale)) - 1, 0);
    const int bottom = std::min(int(std::ceil(height - box.y0 * scale)) + 1, height);
    return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

Float4 float4(const QRect& r) { return Float4 { float(r.x()), float(r.y()), float(r.width()), float(r.height()) }; }

GpuTexturePtr halfTarget(int width, int height)
{
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::rgba16Float, width, height);
    descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
    return GPU::shared().device->makeTexture(descriptor);
}

// A log on the fire as far as it may reach: its axis and its largest radius with the
// 1.25 pixels fireplaceNearLog allows, and the box round that.
struct Capsule {
    double ax, ay, bx, by, r;
};
const Capsule frontLog { 58, 20, 124, 30, 8.5 };
const Capsule topLog { 72, 37, 114, 41, 7 };
const Box frontLogBox { 46, 8, 136, 42 };
const Box topLogBox { 60, 25, 126, 53 };

// The pixels [from, to) of a row at height y (points) within which a capsule may show, a
// pixel more each side; nothing when the row misses it.
struct Span {
    int from = 0, to = 0;
};

Span capsuleSpan(const Capsule& c, double y, int width, double scale)
{
    const double r = c.r + 1.25 / scale + 0.5;
    double lo = 1e9, hi = -1e9;
    const auto add = [&](double a, double b) {
        if (a < b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    };
    // The caps round both ends.
    for (const auto& [cx, cy] : { std::pair { c.ax, c.ay }, std::pair { c.bx, c.by } })
        if (std::abs(y - cy) < r) {
            const double w = std::sqrt(r * r - (y - cy) * (y - cy));
            add(cx - w, cx + w);
        }
    // The band along the axis: within r of the line, and between the ends.
    const double len = std::hypot(c.bx - c.ax, c.by - c.ay);
    const double dx = (c.bx - c.ax) / len, dy = (c.by - c.ay) / len;
    const double nx = -dy, ny = dx;
    if (std::abs(nx) > 1e-9 && std::abs(dx) > 1e-9) {
        // (x - ax) nx + (y - ay) ny in (-r, r); (x - ax) dx + (y - ay) dy in [0, len].
        double a0 = c.ax + (-r - (y - c.ay) * ny) / nx, a1 = c.ax + (r - (y - c.ay) * ny) / nx;
        double b0 = c.ax + (0 - (y - c.ay) * dy) / dx, b1 = c.ax + (len - (y - c.ay) * dy) / dx;
        add(std::max(std::min(a0, a1), std::min(b0, b1)), std::min(std::max(a0, a1), std::max(b0, b1)));
    }
    if (lo >= hi)
        return {};
    return { std::clamp(int(std::floor(lo * scale)) - 1, 0, width), std::clamp(int(std::ceil(hi * scale)) + 1, 0, width) };
}

// Where each spark that shows may be: a box round it, its 1.9 points and one more; both
// places of a spark about to start again at the bottom. As the shaders place them.
std::vector<QRect> sparkRects(const FireUniforms& u, int width, int height, double scale)
{
    std::vector<QRect> rects;
    if (!(u.lit > 0.5f || u.burst > 0.01f))
        return rects;
    const float I = fireIntensity(u);
    const float t = u.time;
    for (int i = 0; i < 20; ++i) {
        const float h1 = hash2i(i, 3), h2 = hash2i(i, 7), h3 = hash2i(i, 11);
        if (!(0.8f * I * u.lit >= h3 - 1e-6f || u.burst >= h3 - 1e-6f))
            continue;
        const float speed = 0.35f + 0.45f * h1;
        const float cycle = t * speed + h2;
        float life = cycle - std::floor(cycle);
        std::vector<float> lives { life };
        if (life > 1 - 1e-3f)
            lives.push_back(0);
        if (life < 1e-3f)
            lives.push_back(1);
        for (float l : lives) {
            const double x = 92 + (h1 - 0.5) * 36 + 8 * l * std::sin(1.7 * t + i);
            const double y = 26 + 10 + l * (70 + 90 * h2);
            const QRect r = pixelsOf({ x - 2.9, y - 2.9, x + 2.9, y + 2.9 }, width, height, scale);
            if (!r.isEmpty())
                rects.push_back(r);
        }
    }
    return rects;
}

// The still parts: the back stones, and the front stones with the woodpile ends and the
// matchbox. The front group is drawn each frame over two rectangles, the stones and the
// matchbox, and the woodpile.
const Box backStillBox { 30, 13, 154, 41 };
const Box frontStillBox { 30, 0, 244, 82 };
const Box frontStillParts[2] = { { 30, 0, 170, 28 }, { 168, 12, 244, 82 } };

} // namespace

float fireplaceLightAmount(const FireUniforms& u)
{
    const float flicker = 0.85f + 0.15f * vnoise(6.0f * u.time, 1.7f);
    return fireIntensity(u) * flicker * u.lit;
}

struct FireLayers::Group {
    int index = 0;
    Box box;
    std::array<GpuTexturePtr, 4> terms;
    QRect pixels;   // where the terms lie in the picture
    // What the terms were drawn for.
    bool drawn = false;
    QSize size;
    float scale = 0;
    int hover = -1;
    float pile = -1;
};

FireLayers::FireLayers() : back_(std::make_unique<Group>()), front_(std::make_unique<Group>())
{
    back_->index = 0;
    back_->box = backStillBox;
    front_->index = 1;
    front_->box = frontStillBox;
}

FireLayers::~FireLayers() = default;

void FireLayers::drawStill(GpuCommandBuffer& commandBuffer, Group& group, const FireUniforms& u)
{
    const QSize size(int(u.sizePx.x), int(u.sizePx.y));
    const float hoverValue = u.hover;
    const int hover = group.index == 0 ? 0 : std::abs(hoverValue - 1) < 0.5f ? 1 : std::abs(hoverValue - 2) < 0.5f ? 2 : 0;
    const float pile = group.index == 0 ? 0 : u.pile;
    if (group.drawn && group.size == size && group.scale == u.scale && group.hover == hover && group.pile == pile)
        return;
    group.drawn = false;
    group.pixels = pixelsOf(group.box, size.width(), size.height(), u.scale);
    if (group.pixels.isEmpty())
        return;
    GpuRenderPassDescriptor pass;
    for (std::size_t i = 0; i < group.terms.size(); ++i) {
        GpuTexturePtr& texture = group.terms[i];
        if (!texture || texture->width() != group.pixels.width() || texture->height() != group.pixels.height())
            texture = halfTarget(group.pixels.width(), group.pixels.height());
        if (!texture)
            return;
        pass.colorAttachments[i] = { texture, LoadAction::clear, StoreAction::store, ClearColor { 0, 0, 0, 0 } };
    }
    auto encoder = commandBuffer.makeRenderEncoder(pass);
    if (!encoder)
        return;
    const FireplaceDraw draw { { 0, float(group.index), 0, 0 }, { float(group.pixels.x()), float(group.pixels.y()), 0, 0 } };
    encoder->setPipelineState(GPU::shared().fireplaceStillTerms);
    encoder->setFragmentBytes(u, 0);
    encoder->setFragmentBytes(draw, 1);
    encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
    encoder->endEncoding();
    group.drawn = true;
    group.size = size;
    group.scale = u.scale;
    group.hover = hover;
    group.pile = pile;
    ++stillDraws_;
}

namespace {

// Both targets of a pass of the layers: the picture (0) and the window's pixels (1), each
// cleared to transparent.
GpuRenderPassDescriptor layersPass(const GpuRenderPassDescriptor& pass, const GpuTexturePtr& picture)
{
    GpuRenderPassDescriptor both;
    both.colorAttachments[0] = { picture, LoadAction::clear, StoreAction::store, ClearColor { 0, 0, 0, 0 } };
    both.colorAttachments[1] = pass.colorAttachments[0];
    both.colorAttachments[1].loadAction = LoadAction::clear;
    both.colorAttachments[1].clearColor = ClearColor { 0, 0, 0, 0 };
    return both;
}

} // namespace

void FireLayers::computeRows(const FireUniforms& u, int width, int height)
{
    // The sways of the flames and the smoke, which depend only on the row, as the shaders
    // would work them out; where the front and the top log may show.
    const double scale = u.scale;
    const float I = fireIntensity(u);
    const bool flames = u.lit > 0.5f && I > 0.001f;
    const float logs = std::floor(u.logs + 0.5f);
    rows_.resize(2 * std::size_t(height));
    const float t = u.time;
    const float fh = 24.0f + 96.0f * I;
    const float baseY[3] = { 25.0f, 25.0f, 29.0f };
    const float sizeY[3] = { 0.6f * fh, 0.52f * fh, fh };
    const float times[3][2] = { { 1.13f * t + 3.0f, 4.1f }, { 0.93f * t + 7.0f, 8.3f }, { t, 0.0f } };
    for (int y = 0; y < height; ++y) {
        const float py = (float(height) - (float(y) + 0.5f)) / u.scale;
        float sway[3] = { 0, 0, 0 };
        if (flames)
            for (int k = 0; k < 3; ++k) {
                const float qy = (py - baseY[k]) / sizeY[k];
                if (qy >= -0.3f && qy <= 1.25f)
                    sway[k] = (fbm(1.4f * qy - 1.1f * times[k][0], 0.35f * times[k][0] + times[k][1], 3) - 0.5f) * 0.9f
                        * saturate(qy);
            }
        float smoke = 0;
        const float sy = (py - 34.0f) / 130.0f;
        if (u.smoke > 0.01f && sy > 0 && sy < 1.3f)
            smoke = (fbm(2.0f * sy - 0.4f * t, 0.15f * t, 3) - 0.5f) * 2.0f * sy;
        rows_[2 * std::size_t(y)] = Float4 { sway[0], sway[1], sway[2], smoke };
        const Span front = logs >= 1 ? capsuleSpan(frontLog, py, width, scale) : Span {};
        const Span top = logs >= 3 ? capsuleSpan(topLog, py, width, scale) : Span {};
        rows_[2 * std::size_t(y) + 1] = Float4 { float(front.from), float(front.to), float(top.from), float(top.to) };
    }
}

QRect FireLayers::encodeLayers(GpuRenderEncoder& encoder, const FireUniforms& u, int width, int height)
{
    const GPU& gpu = GPU::shared();
    const double scale = u.scale;
    const float lightAmt = fireplaceLightAmount(u);
    const float I = fireIntensity(u);
    const bool flames = u.lit > 0.5f && I > 0.001f;
    const float logs = std::floor(u.logs + 0.5f);
    const auto pixels = [&](const Box& box) { return pixelsOf(box, width, height, scale); };

    // The flames' places, as the shaders have them: left, right, centre.
    const double w = 16 + 16 * I, h = 24 + 96 * I;
    const double flameBase[3][2] = { { 75, 25 }, { 110, 25 }, { 92, 29 } };
    const double flameSize[3][2] = { { 0.65 * w, 0.6 * h }, { 0.6 * w, 0.52 * h }, { w, h } };
    QRect flameRects[3];
    for (int k = 0; k < 3; ++k)
        flameRects[k] = pixels({ flameBase[k][0] - 1.6 * flameSize[k][0] - 1, flameBase[k][1] - 0.3 * flameSize[k][1] - 1,
                                 flameBase[k][0] + 1.6 * flameSize[k][0] + 1, flameBase[k][1] + flameSize[k][1] + 1 });
    computeRows(u, width, height);

    QRect touched;
    encoder.setVertexBytes(Float2 { float(width), float(height) }, 1);
    encoder.setFragmentBytes(u, 0);
    encoder.setFragmentBytes(rows_.data(), rows_.size() * sizeof(Float4), 2);
    const auto layer = [&](const GpuPipelinePtr& pipeline, const QRect& rect, FireplaceDraw draw,
                           const GpuTexturePtr* textures = nullptr, int textureCount = 0) {
        if (rect.isEmpty())
            return;
        encoder.setPipelineState(pipeline);
        encoder.setVertexBytes(float4(rect), 0);
        draw.a.x = lightAmt;
        encoder.setFragmentBytes(draw, 1);
        for (int i = 0; i < textureCount; ++i)
            encoder.setFragmentTexture(textures[i], i);
        encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        touched |= rect;
    };
    const auto still = [&](const Group& group, const QRect& rect) {
        if (group.drawn)
            layer(gpu.fireplaceStillLayer, rect & group.pixels, { {}, { float(group.pixels.x()), float(group.pixels.y()), 0, 0 } },
                  group.terms.data(), 4);
    };
    const auto logLayer = [&](int k, const Box& box) { layer(gpu.fireplaceLog, pixels(box), { { 0, float(k), 0, 0 }, {} }); };

    // 4: the back stones (the ground, 2 and 3, goes under it all in the last pass); 5: the
    // coal bed; 6: the back log.
    still(*back_, back_->pixels);
    layer(gpu.fireplaceCoal, pixels({ 40, 8, 144, 30 }), {});
    if (logs >= 2)
        logLayer(0, { 48, 9, 140, 45 });
    // 7: the smoke.
    if (u.smoke > 0.01f)
        layer(gpu.fireplaceSmoke, pixels({ -9, 34, 193, 204 }), {});
    // 8: the flames, the centre one from its layer.
    if (flames) {
        layer(gpu.fireplaceFlame, flameRects[0], { { 0, 0, 0.9f, 0 }, {} });
        layer(gpu.fireplaceFlame, flameRects[1], { { 0, 1, 0.9f, 0 }, {} });
        layer(gpu.fireplaceFlame, flameRects[2], { { 0, 2, 0.95f, 0 }, {} });
    }
    // 9: the front log and the top log.
    if (logs >= 1)
        logLayer(1, frontLogBox);
    if (logs >= 3)
        logLayer(2, topLogBox);
    // 10: the centre flame's light over those logs.
    if (flames && logs >= 1)
        layer(gpu.fireplaceBloom, flameRects[2] & (pixels(frontLogBox) | (logs >= 3 ? pixels(topLogBox) : QRect())), {});
    // 12 to 14: the front stones, the woodpile and the matchbox; the pile's snow.
    for (const Box& part : frontStillParts)
        still(*front_, pixels(part));
    if (u.cold > 0.01f && u.pile >= 6)
        layer(gpu.fireplaceSnow, pixels({ 186, 66, 224, 82 }), {});
    return touched;
}

void FireLayers::encodeResolve(GpuRenderEncoder& encoder, const FireUniforms& u, const GpuTexturePtr& picture,
                               const QRect& touched, int width, int height)
{
    // The target's pixels: the layers on the ground (2, 3), which reaches 84 points up; the
    // sparks (11) round each, where nothing later reaches but what is dragged (15).
    const GPU& gpu = GPU::shared();
    const double scale = u.scale;
    const auto pixels = [&](const Box& box) { return pixelsOf(box, width, height, scale); };
    encoder.setVertexBytes(Float2 { float(width), float(height) }, 1);
    encoder.setFragmentBytes(u, 0);
    encoder.setFragmentBytes(FireplaceDraw { { fireplaceLightAmount(u), 0, 0, 0 }, {} }, 1);
    encoder.setFragmentTexture(picture, 0);
    const auto resolve = [&](const GpuPipelinePtr& pipeline, const QRect& rect) {
        if (rect.isEmpty())
            return;
        encoder.setPipelineState(pipeline);
        encoder.setVertexBytes(float4(rect), 0);
        encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    };
    const QRect ground = pixels({ 0, 0, width / scale, 84 });
    resolve(gpu.fireplaceResolveGround, ground);
    resolve(gpu.fireplaceResolve, touched & QRect(0, 0, width, ground.top()));
    for (const QRect& spark : sparkRects(u, width, height, scale))
        resolve(gpu.fireplaceResolveSparks, spark);
    const double dx = u.dragPos.x, dy = u.dragPos.y;
    if (std::abs(u.dragKind - 1) < 0.5f)
        resolve(gpu.fireplaceResolveDrag, pixels({ dx - 38, dy - 17, dx + 38, dy + 17 }));
    else if (std::abs(u.dragKind - 2) < 0.5f)
        resolve(gpu.fireplaceResolveDrag, pixels({ dx + 2 - 48, dy + 4 - 48, dx + 2 + 48, dy + 4 + 48 }));
}

bool FireLayers::ready(const GpuRenderPassDescriptor& pass, const FireUniforms& u)
{
    const GpuTexturePtr& target = pass.colorAttachments[0].texture;
    const int width = int(u.sizePx.x), height = int(u.sizePx.y);
    if (!target || target->width() != width || target->height() != height || u.scale <= 0)
        return false;
    for (GpuTexturePtr& picture : pictures_)
        if (!picture || picture->width() != width || picture->height() != height) {
            picture = halfTarget(width, height);
            previous_.reset();
        }
    return std::all_of(pictures_.begin(), pictures_.end(), [](const GpuTexturePtr& picture) { return picture != nullptr; });
}

void FireLayers::encode(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FireUniforms& u)
{
    previous_.reset();
    if (!ready(pass, u)) {
        FireRenderer::encode(std::move(pass), commandBuffer, u);
        return;
    }
    const int width = int(u.sizePx.x), height = int(u.sizePx.y);
    drawStill(commandBuffer, *back_, u);
    drawStill(commandBuffer, *front_, u);

    // The layers on one picture, then the pixels from it.
    QRect touched;
    {
        auto encoder = commandBuffer.makeRenderEncoder(layersPass(pass, pictures_[0]));
        if (!encoder)
            return;
        touched = encodeLayers(*encoder, u, width, height);
        encoder->endEncoding();
    }
    auto encoder = commandBuffer.makeRenderEncoder(layersPass(pass, pictures_[1]));
    if (!encoder)
        return;
    encodeResolve(*encoder, u, pictures_[0], touched, width, height);
    encoder->endEncoding();
    previous_ = Previous { u, touched, 0 };
}

void FireLayers::encodeOneFrameBehind(GpuRenderPassDescriptor pass, GpuCommandBuffer& commandBuffer, const FireUniforms& u)
{
    // Only a picture of the moment before stands in for this one: after a pause, a jump of
    // the clock or a change of size the frame is drawn in full.
    const bool fits = ready(pass, u);   // drops the picture before when the size changed
    const bool follows = fits && previous_ && std::abs(u.time - previous_->uniforms.time) <= 0.25f
                         && previous_->uniforms.sizePx.x == u.sizePx.x && previous_->uniforms.sizePx.y == u.sizePx.y
                         && previous_->uniforms.scale == u.scale;
    if (!follows) {
        encode(std::move(pass), commandBuffer, u);
        return;
    }
    const int width = int(u.sizePx.x), height = int(u.sizePx.y);
    drawStill(commandBuffer, *back_, u);
    drawStill(commandBuffer, *front_, u);
    const int next = (previous_->picture + 1) % int(pictures_.size());
    auto encoder = commandBuffer.makeRenderEncoder(layersPass(pass, pictures_[next]));
    if (!encoder)
        return;
    // The layers first: they clear the pixels under them, which the last pass then writes.
    const QRect touched = encodeLayers(*encoder, u, width, height);
    encodeResolve(*encoder, previous_->uniforms, pictures_[previous_->picture], previous_->touched, width, height);
    encoder->endEncoding();
    previous_ = Previous { u, touched, next };
}
