#include "lofi/LofiRenderer.h"

#include "shaders/GPU.h"
#include "lofi/LofiLayerCompose.h"
#include "lofi/LofiPrefs.h"
#include "lofi/LofiScreenGlows.h"
#include "platform/Bundle.h"
#include "platform/DevAssets.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdint>
#include <cstring>

namespace {

// The bits of a pixel-art layer in the art pixels' marks.
constexpr std::uint8_t layerOver = 1, layerScreen = 2;

constexpr int artWidth = 320;
constexpr int artHeight = 180;
constexpr std::size_t primBytes = sizeof(LofiPrim);
constexpr std::size_t firstBufferBytes = 65536;

// The colours of the masks shown while debugging them, mask 1 to 4.
constexpr Vec3 maskColours[4] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 80.0f / 255, 1 }, { 1, 230.0f / 255, 0 } };

GpuTexturePtr makeLayer(GpuDevice& device)
{
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, artWidth, artHeight);
    descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
    descriptor.storageMode = StorageMode::privateStorage;
    return device.makeTexture(descriptor);
}

GpuTexturePtr bakeMasks(GpuDevice& device, const LofiMaskTexels& texels)
{
    if (texels.width <= 0 || texels.height <= 0 || texels.rgba.empty())
        return nullptr;
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, texels.width, texels.height);
    GpuTexturePtr texture = device.makeTexture(descriptor);
    if (texture)
        texture->replace({ 0, 0, texels.width, texels.height }, 0, texels.rgba.data(), std::size_t(texels.width) * 4);
    return texture;
}

} // namespace

std::optional<QString> LofiRenderer::atlasFile(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QString file = name + QStringLiteral(".png");
    if (const auto resources = Bundle::resourcesDir()) {
        const QString installed = *resources + QStringLiteral("/Leaves/") + file;
        if (QFileInfo(installed).isFile())
            return installed;
    }
    const QString dev = DevAssets::dir() + QStringLiteral("/leaves/") + file;
    if (QFileInfo(dev).isFile())
        return dev;
    return std::nullopt;
}

std::unique_ptr<LofiRenderer> LofiRenderer::make(const LofiSpec& spec)
{
    const auto url = spec.imageURL();
    if (!url)
        return nullptr;
    QString error;
    const QImage image = GpuTextureLoader::decode(*url, &error);
    GpuTexturePtr painting = image.isNull() ? nullptr : paintingTexture(image);
    if (!painting) {
        Log::error(QStringLiteral("Lofi scene %1: the painting does not load: %2")
                       .arg(spec.id, error.isEmpty() ? QStringLiteral("no texture") : error));
        return nullptr;
    }
    return std::unique_ptr<LofiRenderer>(new LofiRenderer(spec, std::move(painting)));
}

std::unique_ptr<LofiRenderer> LofiRenderer::make(const LofiSpec& spec, const QImage& image)
{
    if (image.isNull())
        return nullptr;
    GpuTexturePtr painting = paintingTexture(image);
    if (!painting)
        return nullptr;
    return std::unique_ptr<LofiRenderer>(new LofiRenderer(spec, std::move(painting)));
}

GpuTexturePtr LofiRenderer::paintingTexture(const QImage& image)
{
    // In the frames' own order (B, G, R, A), and opaque: the painting pass then only reads
    // a texel, which a software rasteriser draws by its fast path (texels filtered as they
    // lie, no shader run a pixel); that path gets the colours right only when the painting
    // and the frame share their order and the shader returns the texel untouched.
    QImage bgra = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);   // B, G, R, A bytes
    if (bgra.isNull())
        return nullptr;
    for (int y = 0; y < bgra.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bgra.scanLine(y));
        for (int x = 0; x < bgra.width(); ++x)
            row[x] |= 0xff000000u;
    }
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, bgra.width(), bgra.height());
    descriptor.storageMode = StorageMode::privateStorage;
    GpuTexturePtr texture = GPU::shared().device->makeTexture(descriptor);
    if (texture)
        texture->replace({ 0, 0, bgra.width(), bgra.height() }, 0, bgra.constBits(), std::size_t(bgra.bytesPerLine()));
    return texture;
}

LofiRenderer::LofiRenderer(const LofiSpec& s, GpuTexturePtr painting)
    : spec(s), script(s.make ? s.make() : std::make_unique<LofiScript>()), plate(std::move(painting))
{
    on = LofiPrefs::on(spec);
    GpuDevice& device = *GPU::shared().device;
    software_ = device.isSoftwareRenderer();
    atlasToLoad_ = atlasFile(spec.atlas);
    const LofiMaskTexels texels = bakeMaskTexels(spec.masks, spec.pixel);
    maskTex = bakeMasks(device, texels);
    if (maskTex && spec.pixel)
        artMasks_ = texels;
    if (maskTex && !spec.pixel)
        blendedRows_.setMasks(texels);
    if (maskTex) {
        maskRows_.width = texels.width;
        maskRows_.height = texels.height;
        for (int k = 0; k < 4; ++k) {
            auto& spans = maskRows_.spans[std::size_t(k)];
            auto& full = maskRows_.full[std::size_t(k)];
            spans.assign(std::size_t(texels.height), { texels.width, -1 });
            full.assign(std::size_t(texels.height), { texels.width, -1 });
            for (int y = 0; y < texels.height; ++y) {
                int run = 0;
                for (int x = 0; x < texels.width; ++x) {
                    const std::uint8_t v = texels.at(x, y, k);
                    if (v != 0) {
                        spans[std::size_t(y)].first = std::min(spans[std::size_t(y)].first, x);
                        spans[std::size_t(y)].second = x;
                    }
                    run = v == 255 ? run + 1 : 0;
                    auto& longest = full[std::size_t(y)];
                    if (run > 0 && run > longest.second - longest.first + 1)
                        longest = { x - run + 1, x };
                }
            }
        }
    }
    if (spec.pixel) {
        offN_ = makeLayer(device);
        offA_ = makeLayer(device);
    }
}

LofiRenderer::~LofiRenderer() = default;

void LofiRenderer::releaseKept()
{
    keptValid_ = false;
    keptTexture_ = nullptr;
    clean_ = nullptr;
    cleanValid_ = false;
    swayPainting_ = LofiSwayPainting();
    // The processor's copies of the painting go too: they are read again when next drawn.
    // (The scene's masks stay with the rows: they are not read again.)
    blendedRows_.release();
    basePixels_ = std::vector<std::uint32_t>();
    bandPixels_ = std::vector<std::uint32_t>();
    baseTexture_ = nullptr;
    rowsBand_ = QRect();
    processor_ = std::make_shared<ProcessorLayers>();
    opaqueRows_ = std::make_shared<ProcessorRows>();
    paintingTexels_ = nullptr;
    glowWork_.clear();
}

void LofiRenderer::finishLoading()
{
    const auto file = std::exchange(atlasToLoad_, std::nullopt);
    // One given meanwhile (tests) stays.
    if (!file || atlas)
        return;
    GpuTextureLoader loader(*GPU::shared().device);
    GpuTextureLoaderOptions options;
    options.generateMipmaps = true;
    atlas = loader.newTexture(*file, options);
}

QSizeF LofiRenderer::plateSize() const
{
    if (!plate)
        return { 2560, 1440 };
    return { double(plate->width()), double(plate->height()) };
}

LofiRenderer::Placement LofiRenderer::fill(QSizeF plate, QSizeF target, float sway, bool zoom)
{
    const double pw = plate.width(), ph = plate.height();
    const double tw = target.width(), th = target.height();
    if (!(pw > 0) || !(ph > 0) || !(tw > 0) || !(th > 0))
        return {};
    double s = std::max(tw / pw, th / ph);
    if (zoom)
        s *= 1 + 8 / th;
    const double w = pw * s, h = ph * s;
    return { float((tw - w) / 2), float((th - h) / 2 + sway), float(w), float(h) };
}

GpuBufferPtr LofiRenderer::buffer(const std::vector<LofiPrim>& prims)
{
    const std::size_t count = std::max<std::size_t>(prims.size(), 1);
    const std::size_t bytes = primBytes * count;
    GpuDevice& device = *GPU::shared().device;
    if (buffers_.size() < std::size_t(maxFramesInFlight)) {
        buffers_.clear();
        for (int i = 0; i < maxFramesInFlight; ++i)
            if (GpuBufferPtr made = device.makeBuffer(std::max(firstBufferBytes, bytes)))
                buffers_.push_back(std::move(made));
    }
    if (buffers_.empty())
        return nullptr;
    bufIndex_ = (bufIndex_ + 1) % int(buffers_.size());
    GpuBufferPtr& chosen = buffers_[std::size_t(bufIndex_)];
    // Grown to twice what is needed, so that a slowly growing scene does not replace it
    // every frame.
    if (chosen->length() < bytes)
        if (GpuBufferPtr grown = device.makeBuffer(2 * bytes))
            chosen = std::move(grown);
    if (chosen->length() < bytes)
        return nullptr;
    if (!prims.empty())
        std::memcpy(chosen->contents(), prims.data(), primBytes * prims.size());
    return chosen;
}

void LofiRenderer::bindTextures(GpuRenderEncoder& encoder) const
{
    encoder.setFragmentTexture(plate, 0);
    encoder.setFragmentTexture(atlas ? atlas : plate, 1);
    encoder.setFragmentTexture(maskTex ? maskTex : plate, 2);
}

void LofiRenderer::drawPrims(GpuRenderEncoder& encoder, const GpuPipelinePtr& pipeline, const GpuBufferPtr& buffer,
                             std::size_t first, std::size_t count, const LofiU& u, int vertices,
                             PrimitiveType type) const
{
    if (!buffer || count == 0)
        return;
    encoder.setPipelineState(pipeline);
    encoder.setVertexBuffer(buffer, first * primBytes, 0);
    encoder.setVertexBytes(u, 1);
    encoder.setFragmentBytes(u, 1);
    bindTextures(encoder);
    encoder.drawPrimitives(type, 0, vertices, int(count));
}

std::optional<LofiRenderer::Prepared> LofiRenderer::prepare(const GpuCommandBufferPtr& commands, QSize target,
                                                          float pointScale, float time, float dt,
                                                          const LofiArtCover* lastCover)
{
    if (!commands || target.width() <= 0 || target.height() <= 0)
        return std::nullopt;
    finishLoading();
    const GPU& gpu = GPU::shared();
    // At most three frames on the GPU. Finished ones are collected without waiting; a
    // frame that finds three still running is skipped, never waited for on this thread.
    if (*inFlight_ >= maxFramesInFlight)
        gpu.queue->pollCompleted();
    if (*inFlight_ >= maxFramesInFlight)
        return std::nullopt;

    float sway = 0;
    bool zoom = false;
    if (effectsOn) {
        sway = script->sway(time, on) * pointScale;
        zoom = on.has(QStringLiteral("sway"));
    }
    Prepared frame;
    frame.target = target;
    frame.place = fill(QSizeF(target), sway, zoom);
    if (!(frame.place.width > 0) || !(frame.place.height > 0))
        return std::nullopt;

    // Counted until the GPU has finished the frame, or until its command buffer is
    // dropped without being committed.
    ++*inFlight_;
    std::shared_ptr<void> token(nullptr, [count = inFlight_](void*) { --*count; });
    commands->addCompletedHandler([token]() mutable { token.reset(); });

    n.reset();
    a.reset();
    const bool pixel = spec.pixel;
    const float W = pixel ? float(artWidth) : frame.place.width;
    const float H = pixel ? float(artHeight) : frame.place.height;
    if (effectsOn)
        script->frame(n, a, W, H, time, dt, on);
    else
        script->flags->clear();
    if (!pixel)
        cutOpaqueStrips(n.prims, frame);
    if (debugMasks) {
        const int masks = std::min<int>(int(spec.masks.size()), 4);
        for (int k = 1; k <= masks; ++k) {
            n.mask = k;
            n.rect(0, 0, W, H, maskColours[k - 1], 0.4f);
        }
        n.mask = 0;
    }

    all_.clear();
    rowsComposed_ = false;
    opaqueRowsDrawn_ = 0;
    opaqueRowRuns_ = 0;
    glowsComposed_ = 0;
    if (leanPasses && !pixel) {
        // Translucent rows that open the frame, where the rasteriser is software and the
        // painting stays put: composed on the processor when the frame is drawn.
        std::size_t lead = 0;
        if (software_ && sway == 0 && !zoom)
            while (lead < n.prims.size() && LofiBlendedRows::composable(n.prims[lead]))
                ++lead;
        if (lead > 0) {
            all_.assign(n.prims.begin(), n.prims.begin() + std::ptrdiff_t(lead));
            trimMaskedStrips(all_, frame);
            frame.nRows = all_.size();
        }
        // Rows drawn as rectangles are drawn whole: cut short, a row's pieces would read the
        // painting from where each piece starts, a level or two apart from the whole row.
        rest_.clear();
        if (gpu.lofiStripPlain)
            rest_.assign(n.prims.begin() + std::ptrdiff_t(lead), n.prims.end());
        else {
            // The opening rows are not opaque: each is passed on as it is, one for one.
            trimOpaqueStrips(n.prims, rest_);
            rest_.erase(rest_.begin(), rest_.begin() + std::ptrdiff_t(lead));
        }
        trimMaskedStrips(rest_, frame);
        all_.insert(all_.end(), rest_.begin(), rest_.end());
    } else
        all_.insert(all_.end(), n.prims.begin(), n.prims.end());
    frame.nN = all_.size();
    all_.insert(all_.end(), a.prims.begin(), a.prims.end());
    frame.nA = a.prims.size();
    if (glowsOnProcessor && leanPasses && software_ && !pixel)
        while (frame.nGlows < frame.nA && LofiScreenGlows::composable(all_[all_.size() - 1 - frame.nGlows]))
            ++frame.nGlows;
    frame.layered = pixel && offN_ && offA_;
    frame.onePass = frame.layered && leanPasses && gpu.lofiLayers && gpu.lofiLayersKept;
    // Nothing in the layers now or in the frame kept: nothing to compose.
    const bool layersEmpty = n.prims.empty() && a.prims.empty() && !(lastCover && lastCover->any());
    if (frame.onePass && layersEmpty)
        artNow_.clear();
    else if (frame.onePass) {
        artNow_.clear();
        const LofiMaskTexels* masks = artMasks_.rgba.empty() ? nullptr : &artMasks_;
        artNow_.mark(n.prims, masks, layerOver);
        artNow_.mark(a.prims, masks, layerScreen);
        LofiArtCover cover = artNow_;
        if (lastCover)
            cover.unite(*lastCover);
        const Placement& p = frame.place;
        // Where one layer alone may hold something, a pass that reads only that one; not
        // when an art pixel is smaller than a target pixel (a quad's rounding then reaches
        // further than the next art pixel).
        const bool split = p.width >= float(artWidth) && p.height >= float(artHeight);
        // With art pixels on whole target pixels the quads neither overlap nor leave gaps, so
        // the layers can be blended over the painting copied under them, as the plain way does.
        const auto whole = [](float v) { return v == std::floor(v); };
        frame.blended = split && whole(p.x) && whole(p.y) && whole(p.width / float(artWidth))
            && whole(p.height / float(artHeight));
        if (split && !frame.blended)
            cover.joinMixedEdges(layerOver | layerScreen);
        // Composing a layer where it is clear changes nothing: rows paired where that lets
        // the quads meet on the rasteriser's blocks.
        if (frame.blended && std::lround(p.height / float(artHeight)) % 4 == 2 && std::lround(p.y) % 4 == 0)
            cover.pairRows();
        std::size_t* counts[] = { nullptr, &frame.nQOver, &frame.nQScreen };
        const int parts[] = { split ? layerOver | layerScreen : -1, layerOver, layerScreen };
        for (int i = 0; i < (split ? 3 : 1); ++i) {
            const std::vector<LofiPrim> quads = cover.quads({ p.x, p.y, p.width, p.height }, target, parts[i]);
            all_.insert(all_.end(), quads.begin(), quads.end());
            frame.nQ += quads.size();
            if (counts[i])
                *counts[i] = quads.size();
        }
    }
    frame.prims = all_.empty() ? nullptr : buffer(all_);
    return frame;
}

namespace {

bool opaqueStrip(const LofiPrim& p)
{
    return int(p.rot.z) == LofiPrim::strip && int(p.rot.w) == 0 && p.color.w >= 1 && p.rot.x == 1 && p.rot.y == 0;
}

// A strip over the rectangle x0...x1, y0...y1 (the quad the vertex function makes with its
// margin), otherwise as `like`.
LofiPrim stripOver(const LofiPrim& like, float x0, float y0, float x1, float y1, float margin)
{
    LofiPrim p = like;
    p.geo = { (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - margin, (y1 - y0) / 2 - margin };
    return p;
}

} // namespace

void LofiRenderer::cutOpaqueStrips(std::vector<LofiPrim>& prims, const Prepared& frame)
{
    // Rows reaching past the target's edges (a curtain at the painting's side, swaying out)
    // are cut at them: the same pixels drawn from the same place in the painting. A software
    // rasteriser clips a quad reaching out of its viewport into triangles, which it draws by
    // its general path, many times the cost of a rectangle and a level or so apart from it.
    constexpr float m = 1;   // the painted scenes' margin (LofiU::aa)
    const float ox = frame.place.x, oy = frame.place.y;
    const float w = float(frame.target.width()), h = float(frame.target.height());
    for (LofiPrim& p : prims) {
        if (!opaqueStrip(p))
            continue;
        const float x0 = ox + p.geo.x - (p.geo.z + m), x1 = ox + p.geo.x + (p.geo.z + m);
        const float y0 = oy + p.geo.y - (p.geo.w + m), y1 = oy + p.geo.y + (p.geo.w + m);
        if (!(x0 < 0 || x1 > w || y0 < 0 || y1 > h))
            continue;
        // A quarter of a pixel inside, so that no rounding puts a corner out again; no pixel
        // centre lies there.
        const float cx0 = std::max(x0, 0.25f), cx1 = std::min(x1, w - 0.25f);
        const float cy0 = std::max(y0, 0.25f), cy1 = std::min(y1, h - 0.25f);
        // Rows wholly outside are left as they are: they show no pixel. (A cut row narrower
        // than its margins has a half size below zero; its quad is still the cut one.)
        if (!(cx1 > cx0) || !(cy1 > cy0))
            continue;
        p = stripOver(p, cx0 - ox, cy0 - oy, cx1 - ox, cy1 - oy, m);
    }
}

void LofiRenderer::trimOpaqueStrips(const std::vector<LofiPrim>& prims, std::vector<LofiPrim>& out)
{
    // Rows of painting drawn one under the other overlap by their margins, and an opaque row
    // replaces all of what lies under it: of a row, only what the next one leaves is drawn
    // (its part above the next row, and beside it the ends the next row does not reach, one
    // pixel into it). The picture is the same with fewer pixels drawn.
    constexpr float m = 1;   // the painted scenes' margin (LofiU::aa)
    for (std::size_t i = 0; i < prims.size(); ++i) {
        const LofiPrim& p = prims[i];
        if (i + 1 >= prims.size() || !opaqueStrip(p) || !opaqueStrip(prims[i + 1])) {
            out.push_back(p);
            continue;
        }
        const LofiPrim& q = prims[i + 1];
        const float px0 = p.geo.x - (p.geo.z + m), px1 = p.geo.x + (p.geo.z + m);
        const float py0 = p.geo.y - (p.geo.w + m), py1 = p.geo.y + (p.geo.w + m);
        const float qx0 = q.geo.x - (q.geo.z + m), qx1 = q.geo.x + (q.geo.z + m);
        const float qy0 = q.geo.y - (q.geo.w + m), qy1 = q.geo.y + (q.geo.w + m);
        // Only the next row down that overlaps this one's foot and reaches over its middle.
        if (!(qy0 > py0 && qy0 < py1 && qy1 >= py1 && qx0 < px1 - 1 && qx1 > px0 + 1)) {
            out.push_back(p);
            continue;
        }
        out.push_back(stripOver(p, px0, py0, px1, std::min(py1, qy0 + 1), m));
        if (px0 < qx0)
            out.push_back(stripOver(p, px0, qy0, std::min(px1, qx0 + 1), py1, m));
        if (qx1 < px1)
            out.push_back(stripOver(p, std::max(px0, qx1 - 1), qy0, px1, py1, m));
    }
}

void LofiRenderer::trimMaskedStrips(std::vector<LofiPrim>& prims, const Prepared& frame) const
{
    const int mw = maskRows_.width, mh = maskRows_.height;
    if (mw <= 0 || mh <= 0)
        return;
    const LofiU u = primUniforms(frame);
    if (!(u.scene.x > 0) || !(u.scene.y > 0))
        return;
    const double m = u.aa;
    // Mask texels per scene unit; the mask is sampled linearly at the point / scene. A linear
    // sample at texel coordinate v reads texels floor(v - 0.5) and the next; a texel more on
    // each side is allowed for rounding.
    const double kx = double(mw) / u.scene.x, ky = double(mh) / u.scene.y;
    const auto piece = [m](LofiPrim p, double x0, double x1) {
        p.geo.x = float((x0 + x1) / 2);
        p.geo.z = float((x1 - x0) / 2 - m);
        return p;
    };
    // A strip cut to the columns its mask can show, and the mask rows its samples read.
    struct Cut {
        LofiPrim p;
        double x0, x1;
        int r0, r1;
    };
    std::vector<Cut> band;
    std::vector<LofiPrim> out;
    out.reserve(prims.size() + 16);
    // Where the mask is whole under every row of a band, a row needs no mask: the rows of a
    // band are drawn there by the lean pass, after their ends are drawn through the mask. The
    // rows of one band overlap one another, so all of them share the cut between the two
    // (ends and middles never overlap, and each keeps its order).
    const auto flushBand = [&] {
        if (band.empty())
            return;
        const int mask = int(band.front().p.rot.w);
        const auto& full = maskRows_.full[std::size_t(mask - 1)];
        int f0 = 0, f1 = mw - 1;
        for (const Cut& c : band)
            for (int r = c.r0; r <= c.r1; ++r) {
                f0 = std::max(f0, full[std::size_t(r)].first);
                f1 = std::min(f1, full[std::size_t(r)].second);
            }
        double a = -1e30, b = 1e30;   // the shared middle, in scene units on pixel edges
        if (f0 > 0)
            a = std::ceil(u.origin.x + (f0 + 1.5) / kx) - u.origin.x;
        if (f1 < mw - 1)
            b = std::floor(u.origin.x + (f1 - 0.5) / kx) - u.origin.x;
        if (f0 > f1 || !(b - a >= 8)) {
            for (const Cut& c : band)
                out.push_back(piece(c.p, c.x0, c.x1));
            band.clear();
            return;
        }
        for (const Cut& c : band) {
            const double i0 = std::clamp(a, c.x0, c.x1), i1 = std::clamp(b, c.x0, c.x1);
            if (i0 > c.x0)
                out.push_back(piece(c.p, c.x0, i0));
            if (c.x1 > i1)
                out.push_back(piece(c.p, i1, c.x1));
        }
        for (const Cut& c : band) {
            const double i0 = std::clamp(a, c.x0, c.x1), i1 = std::clamp(b, c.x0, c.x1);
            if (i1 > i0) {
                LofiPrim p = piece(c.p, i0, i1);
                p.rot.w = 0;
                out.push_back(p);
            }
        }
        band.clear();
    };
    constexpr std::size_t bandRows = 8;
    for (const LofiPrim& p : prims) {
        const int mask = int(p.rot.w);
        if (int(p.rot.z) != LofiPrim::strip || mask < 1 || mask > 4 || p.rot.x != 1 || p.rot.y != 0) {
            flushBand();
            out.push_back(p);
            continue;
        }
        const auto& spans = maskRows_.spans[std::size_t(mask - 1)];
        const double x0 = double(p.geo.x) - (p.geo.z + m), x1 = double(p.geo.x) + (p.geo.z + m);
        const double y0 = double(p.geo.y) - (p.geo.w + m), y1 = double(p.geo.y) + (p.geo.w + m);
        const int r0 = std::clamp(int(std::floor(y0 * ky - 0.5)) - 1, 0, mh - 1);
        const int r1 = std::clamp(int(std::floor(y1 * ky - 0.5)) + 2, 0, mh - 1);
        int first = mw, last = -1;
        for (int r = r0; r <= r1; ++r) {
            first = std::min(first, spans[std::size_t(r)].first);
            last = std::max(last, spans[std::size_t(r)].second);
        }
        if (first > last)
            continue;   // clear all along
        // Columns whose samples can reach the texels first...last; the edges clamp.
        const double cx0 = first <= 0 ? x0 : std::max(x0, (first - 1.5) / kx);
        const double cx1 = last >= mw - 1 ? x1 : std::min(x1, (last + 2.5) / kx);
        if (!(cx1 > cx0))
            continue;
        if (!band.empty() && (int(band.front().p.rot.w) != mask || band.size() >= bandRows))
            flushBand();
        band.push_back({ p, cx0, cx1, r0, r1 });
    }
    flushBand();
    prims.swap(out);
}

void LofiRenderer::uncoverOpaqueRows(LofiDamage& damage, const Prepared& frame) const
{
    const QSize target = damage.target();
    const int columns = damage.columns(), rows = damage.rows();
    if (columns <= 0 || rows <= 0)
        return;
    // For each tile, the pixel rows of it some opaque strip covers from side to side: a
    // pixel counts when it lies inside the strip's quad entirely.
    std::vector<std::uint32_t> covered(std::size_t(columns) * std::size_t(rows), 0);
    const LofiU u = primUniforms(frame);
    bool any = false;
    for (const LofiPrim& p : n.prims) {
        if (!opaqueStrip(p))
            continue;
        const float hx = p.geo.z + u.aa, hy = p.geo.w + u.aa;
        const int x0 = std::max(0, int(std::ceil(u.origin.x + p.geo.x - hx)));
        const int x1 = std::min(target.width(), int(std::floor(u.origin.x + p.geo.x + hx)));
        const int y0 = std::max(0, int(std::ceil(u.origin.y + p.geo.y - hy)));
        const int y1 = std::min(target.height(), int(std::floor(u.origin.y + p.geo.y + hy)));
        if (x1 <= x0 || y1 <= y0)
            continue;
        const int c0 = (x0 + LofiDamage::tile - 1) / LofiDamage::tile;
        for (int y = y0; y < y1; ++y) {
            const int r = y / LofiDamage::tile;
            for (int c = c0; c < columns; ++c) {
                const int right = std::min(target.width(), (c + 1) * LofiDamage::tile);
                if (right > x1)
                    break;
                covered[std::size_t(r) * columns + c] |= 1u << (y % LofiDamage::tile);
                any = true;
            }
        }
    }
    if (!any)
        return;
    for (int r = 0; r < rows; ++r) {
        const int height = std::min(target.height(), (r + 1) * LofiDamage::tile) - r * LofiDamage::tile;
        const std::uint32_t all = height >= 32 ? 0xffffffffu : ((1u << height) - 1);
        for (int c = 0; c < columns; ++c)
            if ((covered[std::size_t(r) * columns + c] & all) == all)
                damage.unmark(c, r);
    }
}

LofiU LofiRenderer::primUniforms(const Prepared& frame) const
{
    const Placement& place = frame.place;
    LofiU u;
    u.target = { float(frame.target.width()), float(frame.target.height()) };
    u.origin = { place.x, place.y };
    if (spec.pixel) {
        // Art pixels over the painting's rectangle: the layers are stretched so, and without
        // its layers a pixel-art scene draws its art pixels straight there.
        u.scale = { place.width / float(artWidth), place.height / float(artHeight) };
        u.scene = { float(artWidth), float(artHeight) };
        u.aa = 0;
        u.pixel = 1;
    } else {
        u.scale = { 1, 1 };
        u.scene = { place.width, place.height };
        u.aa = 1;
    }
    return u;
}

void LofiRenderer::encodeLayers(const GpuCommandBufferPtr& commands, const Prepared& frame)
{
    if (!frame.layered)
        return;
    LofiU u;
    u.target = { float(artWidth), float(artHeight) };
    u.scale = { 1, 1 };
    u.scene = { float(artWidth), float(artHeight) };
    u.pixel = 1;
    const auto layerPass = [&](const GpuTexturePtr& layer, std::size_t first, std::size_t count) {
        auto encoder = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(layer, { 0, 0, 0, 0 }));
        if (!encoder)
            return;
        const GPU& gpu = GPU::shared();
        if (leanPasses && software_ && gpu.lofiPrimOffList && gpu.lofiRectGlowOffList && frame.prims) {
            // Runs of rectangles and glows by their lean pass, the rest by the general one, in
            // order; each run one draw of six vertices a primitive, not one instance each.
            const auto lean = [&](std::size_t i) { return int(all_[i].rot.z) <= LofiPrim::glow; };
            for (std::size_t start = first; start < first + count;) {
                std::size_t stop = start + 1;
                while (stop < first + count && lean(stop) == lean(start))
                    ++stop;
                encoder->setPipelineState(lean(start) ? gpu.lofiRectGlowOffList : gpu.lofiPrimOffList);
                encoder->setVertexBuffer(frame.prims, start * primBytes, 0);
                encoder->setVertexBytes(u, 1);
                encoder->setFragmentBytes(u, 1);
                bindTextures(*encoder);
                encoder->drawPrimitives(PrimitiveType::triangle, 0, int(6 * (stop - start)));
                start = stop;
            }
        } else
            drawPrims(*encoder, gpu.lofiPrimOff, frame.prims, first, count, u);
        encoder->endEncoding();
    };
    layerPass(offN_, 0, frame.nN);
    layerPass(offA_, frame.nN, frame.nA);
}

void LofiRenderer::encodeFinal(GpuRenderEncoder& encoder, const Prepared& frame, const std::vector<QRect>* only,
                               bool painting, const LayerRects* layerRects) const
{
    const GPU& gpu = GPU::shared();
    const Placement& place = frame.place;
    const Float4 rect { place.x, place.y, place.width, place.height };
    const Float2 size { float(frame.target.width()), float(frame.target.height()) };
    // The painting, or a layer, over the painting's rectangle; in a kept frame only over the
    // rectangles drawn again (the quad is the rectangle, the picture stays placed as a whole).
    const auto cover = [&](const GpuPipelinePtr& pipeline, const GpuTexturePtr& texture,
                           const std::vector<QRect>* only) {
        encoder.setPipelineState(pipeline);
        encoder.setFragmentBytes(rect, 0);
        encoder.setVertexBytes(size, 1);
        encoder.setVertexBytes(rect, 2);
        encoder.setFragmentTexture(texture, 0);
        if (!only) {
            encoder.setVertexBytes(rect, 0);
            encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
            return;
        }
        for (const QRect& r : *only) {
            encoder.setVertexBytes(Float4 { float(r.x()), float(r.y()), float(r.width()), float(r.height()) }, 0);
            encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        }
    };
    if (painting)
        cover(gpu.lofiBase, plate, only);
    if (frame.onePass) {
        // Without the painting, over a kept frame: what lies under the layers is the picture
        // of the painting alone (the kept frame is not read, so it need not be restored first).
        if (frame.nQ > 0 && frame.prims) {
            LofiU u;
            u.target = size;
            u.scale = { 1, 1 };
            u.scene = size;
            u.pixel = 1;
            const auto run = [&](const GpuPipelinePtr& pipeline, std::size_t from, std::size_t count) {
                if (count == 0)
                    return;
                encoder.setPipelineState(pipeline);
                encoder.setVertexBuffer(frame.prims, (frame.nN + frame.nA + from) * primBytes, 0);
                encoder.setVertexBytes(u, 1);
                encoder.setFragmentBytes(u, 1);
                encoder.setFragmentBytes(rect, 0);
                encoder.setFragmentTexture(painting ? plate : clean_, 0);
                encoder.setFragmentTexture(offN_, 1);
                encoder.setFragmentTexture(offA_, 2);
                encoder.setVertexBytes(rect, 2);
                encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, 4, int(count));
            };
            const std::size_t both = frame.nQ - frame.nQOver - frame.nQScreen;
            if (!painting && frame.blended && gpu.lofiLayerOver && gpu.lofiLayerScreen) {
                // Over the painting copied there: the layer composited over where it may hold
                // something, then the screened one, each a plain texture read blended.
                run(gpu.lofiLayerOver, 0, both + frame.nQOver);
                run(gpu.lofiLayerScreen, 0, both);
                run(gpu.lofiLayerScreen, both + frame.nQOver, frame.nQScreen);
            } else if (!painting && gpu.lofiLayersKeptOver && gpu.lofiLayersKeptScreen) {
                run(gpu.lofiLayersKept, 0, both);
                run(gpu.lofiLayersKeptOver, both, frame.nQOver);
                run(gpu.lofiLayersKeptScreen, both + frame.nQOver, frame.nQScreen);
            } else
                run(painting ? gpu.lofiLayers : gpu.lofiLayersKept, 0, frame.nQ);
        }
        return;
    }
    if (frame.layered) {
        // A layer is clear beyond its primitives: composed there, it changes nothing.
        if (frame.nN > 0)
            cover(gpu.lofiComposeOver, offN_, layerRects ? &layerRects->n : only);
        if (frame.nA > 0)
            cover(gpu.lofiComposeScreen, offA_, layerRects ? &layerRects->a : only);
        return;
    }
    const LofiU u = primUniforms(frame);
    // Rows composed into the painting's picture are there already.
    const std::size_t composed = rowsComposed_ ? std::min(frame.nRows, frame.nN) : 0;
    drawRuns(encoder, frame, composed, frame.nN - composed, false, u);
    drawRuns(encoder, frame, frame.nN, frame.nA - frame.nGlows, true, u);
}

void LofiRenderer::drawRuns(GpuRenderEncoder& encoder, const Prepared& frame, std::size_t first, std::size_t count,
                            bool screen, const LofiU& u) const
{
    const GPU& gpu = GPU::shared();
    const GpuPipelinePtr& general = screen ? gpu.lofiPrimScreen : gpu.lofiPrimOver;
    const bool lean = leanPasses && gpu.lofiStripOpaque && gpu.lofiGlowOver && gpu.lofiGlowScreen;
    if (spec.pixel || (!lean && !gpu.lofiStripPlain) || first + count > all_.size()) {
        drawPrims(encoder, general, frame.prims, first, count, u);
        return;
    }
    // Consecutive primitives of one lean kind go through that kind's pass, the rest through
    // the general one, in the order given. Opaque rows go through the rectangle pass in both
    // ways of drawing: a software rasteriser's fast path filters the painting a level or two
    // apart from its general one, and the two ways draw the same picture.
    const auto pipelineOf = [&](const LofiPrim& p) -> const GpuPipelinePtr& {
        const int kind = int(p.rot.z), mask = int(p.rot.w);
        if (mask == 0 && kind == LofiPrim::strip && !screen && p.color.w >= 1 && p.rot.x == 1 && p.rot.y == 0
            && gpu.lofiStripPlain)
            return gpu.lofiStripPlain;
        if (!lean)
            return general;
        if (mask == 0 && kind == LofiPrim::strip && !screen && p.color.w >= 1)
            return gpu.lofiStripOpaque;
        if (mask > 0 && kind == LofiPrim::strip && !screen && gpu.lofiStripMasked)
            return gpu.lofiStripMasked;
        if (mask == 0 && kind == LofiPrim::strip && !screen && gpu.lofiStripOver)
            return gpu.lofiStripOver;
        if (mask == 0 && kind == LofiPrim::glow && p.geo.z == p.geo.w)
            return screen ? gpu.lofiGlowScreen : gpu.lofiGlowOver;
        if (mask == 0 && kind == LofiPrim::sprite && p.par.x < 0 && gpu.lofiBlobOver && gpu.lofiBlobScreen)
            return screen ? gpu.lofiBlobScreen : gpu.lofiBlobOver;
        if (mask > 0 && kind == LofiPrim::rect && gpu.lofiRectMaskedOver && gpu.lofiRectMaskedScreen)
            return screen ? gpu.lofiRectMaskedScreen : gpu.lofiRectMaskedOver;
        if (mask == 0 && kind == LofiPrim::line && !screen && gpu.lofiLineOver)
            return gpu.lofiLineOver;
        if (mask > 0 && kind == LofiPrim::line && !screen && gpu.lofiLineMaskedOver)
            return gpu.lofiLineMaskedOver;
        return general;
    };
    std::size_t start = first;
    const std::size_t end = first + count;
    while (start < end) {
        const GpuPipelinePtr& pipeline = pipelineOf(all_[start]);
        std::size_t stop = start + 1;
        while (stop < end && pipelineOf(all_[stop]) == pipeline)
            ++stop;
        const bool octagon = pipeline == gpu.lofiGlowOver.get() || pipeline == gpu.lofiGlowScreen.get();
        if (pipeline == gpu.lofiStripPlain.get()) {
            // Drawn by themselves: a software rasteriser's tiles holding only rows take its fast
            // path, and tiles shared with other draws its general one, which filters a level or
            // two apart; so the rows come out alike whatever else the frame holds.
            encoder.finishDrawn();
            drawPrims(encoder, pipeline, frame.prims, start, stop - start, u, 6, PrimitiveType::triangle);
            if (stop < frame.nN + frame.nA)
                encoder.finishDrawn();
        } else if (pipeline == gpu.lofiLineMaskedOver.get())
            // One instance of six vertices a line: a software rasteriser pays for every instance.
            drawPrims(encoder, pipeline, frame.prims, start, 1, u, int(6 * (stop - start)), PrimitiveType::triangle);
        else
            drawPrims(encoder, pipeline, frame.prims, start, stop - start, u, octagon ? 8 : 4);
        start = stop;
    }
}

bool LofiRenderer::encode(GpuRenderPassDescriptor pass, const GpuCommandBufferPtr& commands, QSize target,
                          float pointScale, float time, float dt)
{
    const auto frame = prepare(commands, target, pointScale, time, dt);
    if (!frame)
        return false;
    encodeLayers(commands, *frame);
    LayerRects layerRects;
    if (frame->layered && leanPasses && !frame->onePass)
        layerRects = layerRectsOf(*frame);
    encodeWhole(pass, commands, *frame, frame->layered && leanPasses ? &layerRects : nullptr);
    return true;
}

bool LofiRenderer::placedPainting(const GpuCommandBufferPtr& commands, const Prepared& frame)
{
    const QSize target = frame.target;
    const Placement& place = frame.place;
    if (!clean_ || clean_->width() != target.width() || clean_->height() != target.height()) {
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, target.width(), target.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        clean_ = GPU::shared().device->makeTexture(descriptor);
        cleanValid_ = false;
        // The painting drawn once into one small tile first: a software rasteriser sets up
        // its fast path for the pass on its first use, and until it has, tiles drawn at the
        // same time by its other threads take the general path, a level or two apart.
        auto small = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, 16, 16);
        small.usage = textureUsageRenderTarget;
        if (GpuTexturePtr first = GPU::shared().device->makeTexture(small))
            if (auto encoder = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(first, { 0, 0, 0, 1 }))) {
                encodeFinal(*encoder, Prepared { QSize(16, 16), place, 0, 0, nullptr, false }, nullptr, true);
                encoder->endEncoding();
            }
    }
    if (!clean_)
        return false;
    const bool samePlace = cleanPlace_.x == place.x && cleanPlace_.y == place.y && cleanPlace_.width == place.width
        && cleanPlace_.height == place.height;
    if (cleanValid_ && samePlace)
        return true;
    if (swayedPainting(place))
        return true;
    // Cleared only where the painting leaves some of the target uncovered.
    auto pass = GpuRenderPassDescriptor::clearing(clean_, { 0, 0, 0, 1 });
    if (place.x <= 0 && place.y <= 0 && place.x + place.width >= float(target.width())
        && place.y + place.height >= float(target.height()))
        pass.colorAttachments[0].loadAction = LoadAction::dontCare;
    auto encoder = commands->makeRenderEncoder(pass);
    if (!encoder)
        return false;
    encodeFinal(*encoder, Prepared { target, place, 0, 0, nullptr, false }, nullptr, true);
    encoder->endEncoding();
    cleanPlace_ = place;
    cleanValid_ = true;
    return true;
}

bool LofiRenderer::swayedPainting(const Placement& place)
{
    if (!leanPasses || !software_ || !cleanValid_ || !plate || cleanPlace_.x != place.x
        || cleanPlace_.width != place.width || cleanPlace_.height != place.height)
        return false;
    const QSize target(clean_->width(), clean_->height());
    // Its columns are filtered over the whole width: a painting narrower than the target
    // leaves black beside it, drawn the usual way.
    if (place.x > 0 || place.x + place.width < float(target.width()))
        return false;
    if (!swayPainting_.fits(target, place.x, place.width, plate->height())) {
        // The rows' copy where there is one; else one read for this alone and let go.
        const std::shared_ptr<const LofiPlate> texels = paintingTexels_ ? paintingTexels_ : readPainting(*plate);
        if (!texels)
            return false;
        swayPainting_.prepare(reinterpret_cast<const std::uint8_t*>(texels->texels.data()), texels->width,
                              texels->height, std::size_t(texels->width) * 4, target, place.x, place.width);
    }
    ProcessorLayers& cpu = *processor_;
    swayPainting_.draw(place.y, place.height, cpu.painting);
    clean_->replace({ 0, 0, target.width(), target.height() }, 0, cpu.painting.data(),
                    std::size_t(target.width()) * 4);
    cpu.paintingSize = target;
    cpu.paintingPlace = place;
    cpu.paintingKnown = true;
    cleanPlace_ = place;
    return true;
}

bool LofiRenderer::encodeWhole(GpuRenderPassDescriptor pass, const GpuCommandBufferPtr& commands,
                               const Prepared& frame, const LayerRects* layerRects)
{
    pass.colorAttachments[0].storeAction = StoreAction::store;
    const GpuTexturePtr to = pass.colorAttachments[0].texture;
    // The painting copied from its picture alone, what lies over it drawn after. Drawn
    // alone into a texture of its own the painting is the same in every frame and every
    // tier: a software rasteriser draws a tile holding only the painting by a fast path of
    // its own, and a tile shared with other draws by its general one, whose filtering may
    // differ by a level or two.
    if (to && to->pixelFormat() == PixelFormat::bgra8Unorm && composeRows(frame) && placedPainting(commands, frame)
        && commands->copyTexture(clean_, to)) {
        if (frame.nN + frame.nA + frame.nQ == 0)
            return true;
        if (composesOnProcessor(frame))
            return composeOnProcessor(commands, frame, to);
        if (rowsOnProcessor(frame) && to->pixelFormat() == PixelFormat::bgra8Unorm) {
            if (!encodePrimsSplit(commands, frame, to))
                return false;
        } else if (frame.nN + frame.nA + frame.nQ > frame.nGlows) {
            pass.colorAttachments[0].loadAction = LoadAction::load;
            auto encoder = commands->makeRenderEncoder(pass);
            if (!encoder)
                return false;
            encodeFinal(*encoder, frame, nullptr, false, layerRects);
            encoder->endEncoding();
        }
        return frame.nGlows == 0 || screenGlowsOnProcessor(commands, frame, to);
    }
    pass.colorAttachments[0].loadAction = LoadAction::clear;
    pass.colorAttachments[0].clearColor = { 0, 0, 0, 1 };
    auto encoder = commands->makeRenderEncoder(pass);
    if (!encoder)
        return false;
    encodeFinal(*encoder, allOnPasses(frame), nullptr, true, layerRects);
    encoder->endEncoding();
    return true;
}

bool LofiRenderer::composeRows(const Prepared& frame)
{
    rowsComposed_ = false;
    const QSize target = frame.target;
    const LofiBlendedRows::Place place { target, frame.place.x, frame.place.y, frame.place.width, frame.place.height,
                                         primUniforms(frame).aa };
    const QRect band = frame.nRows > 0 && frame.nRows <= all_.size()
        ? LofiBlendedRows::bounds(all_.data(), frame.nRows, place)
        : QRect();
    if (band.isEmpty() && rowsBand_.isEmpty()) {
        rowsComposed_ = frame.nRows > 0;   // rows, if any, cover no pixel
        rowsCount_ = frame.nRows;
        return true;
    }
    const int w = target.width(), h = target.height();
    const auto samePlace = [](const Placement& a, const Placement& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    // The painting alone where it lies, read back once for a place (the rows' pixels are
    // composed over it afresh every frame).
    if (!clean_ || baseTexture_ != clean_.get() || !samePlace(basePlace_, frame.place) || !cleanValid_
        || basePixels_.size() != std::size_t(w) * std::size_t(h)) {
        auto own = GPU::shared().queue->commandBuffer();
        cleanValid_ = false;
        if (!own || !placedPainting(own, frame))
            return false;
        own->commit();
        own->waitUntilCompleted();
        basePixels_.resize(std::size_t(w) * std::size_t(h));
        clean_->getBytes(basePixels_.data(), std::size_t(w) * 4, { 0, 0, w, h });
        baseTexture_ = clean_.get();
        basePlace_ = frame.place;
        rowsBand_ = QRect();
    }
    if (!blendedRows_.hasPainting())
        blendedRows_.setPainting(paintingTexels());
    if (!band.isEmpty() && !blendedRows_.hasPainting())
        return false;
    const QRect upload = band | rowsBand_;
    if (upload.isEmpty())
        return true;
    bandPixels_.resize(std::size_t(upload.width()) * std::size_t(upload.height()));
    for (int y = upload.top(); y <= upload.bottom(); ++y)
        std::memcpy(bandPixels_.data() + std::size_t(y - upload.top()) * std::size_t(upload.width()),
                    basePixels_.data() + std::size_t(y) * std::size_t(w) + std::size_t(upload.left()),
                    std::size_t(upload.width()) * 4);
    if (!band.isEmpty())
        blendedRows_.compose(all_.data(), frame.nRows, place, upload, bandPixels_.data());
    clean_->replace({ upload.x(), upload.y(), upload.width(), upload.height() }, 0, bandPixels_.data(),
                    std::size_t(upload.width()) * 4);
    rowsBand_ = band;
    rowsComposed_ = frame.nRows > 0;
    rowsCount_ = frame.nRows;
    return true;
}

std::shared_ptr<const LofiPlate> LofiRenderer::readPainting(const GpuTexture& painting)
{
    auto texels = std::make_shared<LofiPlate>();
    texels->width = painting.width();
    texels->height = painting.height();
    texels->texels.resize(std::size_t(texels->width) * std::size_t(texels->height));
    painting.getBytes(texels->texels.data(), std::size_t(texels->width) * 4, { 0, 0, texels->width, texels->height });
    ++paintingReads_;
    return texels->whole() ? texels : nullptr;
}

std::shared_ptr<const LofiPlate> LofiRenderer::paintingTexels()
{
    if (!paintingTexels_ && plate)
        paintingTexels_ = readPainting(*plate);
    return paintingTexels_;
}

bool LofiRenderer::composesOnProcessor(const Prepared& frame) const
{
    return layersOnProcessor && software_ && leanPasses && frame.layered && frame.onePass && frame.nQ > 0
        && frame.prims && clean_ && frame.nN + frame.nA + frame.nQ <= all_.size();
}

bool LofiRenderer::composeOnProcessor(const GpuCommandBufferPtr& commands, const Prepared& frame,
                                      const GpuTexturePtr& to)
{
    const QSize target = frame.target;
    if (!to || to->width() != target.width() || to->height() != target.height()
        || clean_->width() != target.width() || clean_->height() != target.height())
        return false;
    std::vector<QRect> quads;
    quads.reserve(frame.nQ);
    const QRect all(QPoint(0, 0), target);
    for (std::size_t i = frame.nN + frame.nA; i < frame.nN + frame.nA + frame.nQ; ++i) {
        const Float4& g = all_[i].geo;
        const QRect q = QRect(int(g.x - g.z), int(g.y - g.w), int(2 * g.z), int(2 * g.w)) & all;
        if (!q.isEmpty())
            quads.push_back(q);
    }
    const Placement& p = frame.place;
    const LofiLayerCompose::Place layers { p.x, p.y, p.width, p.height };
    return commands->process([cpu = processor_, over = offN_, screen = offA_, clean = clean_, to, quads = std::move(quads),
                              place = p, target, layers] {
        const std::size_t layerBytes = std::size_t(artWidth) * artHeight * 4;
        cpu->over.resize(layerBytes);
        cpu->screen.resize(layerBytes);
        over->getBytes(cpu->over.data(), std::size_t(artWidth) * 4, { 0, 0, artWidth, artHeight });
        screen->getBytes(cpu->screen.data(), std::size_t(artWidth) * 4, { 0, 0, artWidth, artHeight });
        const std::size_t w = std::size_t(target.width()), pixels = w * std::size_t(target.height());
        const Placement& known = cpu->paintingPlace;
        if (!cpu->paintingKnown || cpu->paintingSize != target || cpu->painting.size() != pixels || known.x != place.x
            || known.y != place.y || known.width != place.width || known.height != place.height) {
            // Drawn by the rasteriser: read once for each placement.
            cpu->painting.resize(pixels);
            clean->getBytes(cpu->painting.data(), w * 4, { 0, 0, target.width(), target.height() });
            cpu->paintingSize = target;
            cpu->paintingPlace = place;
            cpu->paintingKnown = true;
        }
        for (const QRect& q : quads) {
            const std::size_t qw = std::size_t(q.width());
            cpu->out.resize(std::max(cpu->out.size(), qw * std::size_t(q.height())));
            LofiLayerCompose::compose(cpu->painting.data(), w, cpu->over.data(), cpu->screen.data(), artWidth,
                                      artHeight, layers, q, cpu->out.data(), qw);
            to->replace({ q.x(), q.y(), q.width(), q.height() }, 0, cpu->out.data(), qw * 4);
        }
    });
}

namespace {

// Runs of opaque rows in a frame's primitives worth drawing on the processor: each run costs a
// pass more and a read of the frame's pixels under it.
constexpr int maxRowRuns = 4;

} // namespace

LofiBlendedRows::Place LofiRenderer::rowPlace(const Prepared& frame) const
{
    return { frame.target, frame.place.x, frame.place.y, frame.place.width, frame.place.height, primUniforms(frame).aa };
}

bool LofiRenderer::rowsOnProcessor(const Prepared& frame)
{
    if (!opaqueRowsOnProcessor || !software_ || !leanPasses || spec.pixel || frame.layered || !frame.prims || !plate
        || frame.nN + frame.nA > all_.size())
        return false;
    const auto anyRow = std::any_of(all_.begin(), all_.begin() + std::ptrdiff_t(frame.nN),
                                    [](const LofiPrim& p) { return LofiOpaqueRows::drawable(p); });
    if (!anyRow)
        return false;
    ProcessorRows& cpu = *opaqueRows_;
    if (!cpu.rows.hasPainting())
        cpu.rows.setPainting(paintingTexels());
    const LofiBlendedRows::Place place = rowPlace(frame);
    int runs = 0;
    bool inRun = false;
    for (std::size_t i = 0; i < frame.nN; ++i) {
        const bool row = cpu.rows.drawable(all_[i], place);
        runs += row && !inRun;
        inRun = row;
    }
    return runs > 0 && runs <= maxRowRuns;
}

bool LofiRenderer::encodePrimsSplit(const GpuCommandBufferPtr& commands, const Prepared& frame,
                                    const GpuTexturePtr& to)
{
    const LofiU u = primUniforms(frame);
    const auto pass = [&](std::size_t first, std::size_t count, bool screen) {
        if (count == 0)
            return true;
        GpuRenderPassDescriptor descriptor;
        descriptor.colorAttachments[0] = { to, LoadAction::load, StoreAction::store, {} };
        auto encoder = commands->makeRenderEncoder(descriptor);
        if (!encoder)
            return false;
        drawRuns(*encoder, frame, first, count, screen, u);
        encoder->endEncoding();
        return true;
    };
    const LofiBlendedRows::Place place = rowPlace(frame);
    const LofiOpaqueRows& cpu = opaqueRows_->rows;
    // Rows composed into the painting's picture are there already.
    std::size_t start = rowsComposed_ ? std::min(frame.nRows, frame.nN) : 0;
    while (start < frame.nN) {
        std::size_t rows = start;
        while (rows < frame.nN && !cpu.drawable(all_[rows], place))
            ++rows;
        std::size_t end = rows;
        while (end < frame.nN && cpu.drawable(all_[end], place))
            ++end;
        if (!pass(start, rows - start, false) || (end > rows && !opaqueRowsOnto(commands, frame, to, rows, end - rows)))
            return false;
        start = end;
    }
    // Glows screened on the processor afterwards are left out here.
    return pass(frame.nN, frame.nA - frame.nGlows, true);
}

bool LofiRenderer::opaqueRowsOnto(const GpuCommandBufferPtr& commands, const Prepared& frame, const GpuTexturePtr& to,
                                  std::size_t first, std::size_t count)
{
    const QSize target = frame.target;
    if (!to || to->width() != target.width() || to->height() != target.height()
        || to->pixelFormat() != PixelFormat::bgra8Unorm || !plate)
        return false;
    ProcessorRows& cpu = *opaqueRows_;
    if (!cpu.rows.hasPainting())
        return false;
    const LofiBlendedRows::Place place = rowPlace(frame);
    // The rectangles the rows lie in: a row joins the last rectangle when it meets it (rows of
    // one curtain), else opens one of its own; then rectangles that meet are joined.
    std::vector<QRect> bands;
    for (std::size_t i = first; i < first + count; ++i) {
        const QRect r = LofiBlendedRows::bounds(&all_[i], 1, place);
        if (r.isEmpty())
            continue;
        if (!bands.empty() && bands.back().adjusted(-1, -1, 1, 1).intersects(r))
            bands.back() |= r;
        else
            bands.push_back(r);
    }
    for (bool joined = true; joined;) {
        joined = false;
        for (std::size_t i = 0; i < bands.size() && !joined; ++i)
            for (std::size_t j = i + 1; j < bands.size() && !joined; ++j)
                if (bands[i].intersects(bands[j])) {
                    bands[i] |= bands[j];
                    bands.erase(bands.begin() + std::ptrdiff_t(j));
                    joined = true;
                }
    }
    if (bands.empty())
        return true;
    std::size_t pixels = 0;
    std::vector<GpuRegion> regions;
    for (const QRect& b : bands) {
        pixels += std::size_t(b.width()) * std::size_t(b.height());
        regions.push_back({ b.x(), b.y(), b.width(), b.height() });
    }
    // Each run of the frame its own pixels: all are read when the buffer is committed. (Moving
    // a vector keeps its pixels where they are.)
    const std::size_t run = opaqueRowRuns_++;
    if (cpu.pixels.size() <= run)
        cpu.pixels.resize(run + 1);
    cpu.pixels[run].resize(pixels);
    opaqueRowsDrawn_ += count;
    // What lies under the rows now (the painting and what was drawn before them), read back
    // where the rows leave it; then the rows over it, and back into the frame.
    if (!commands->readTexture(to, std::move(regions), reinterpret_cast<std::uint8_t*>(cpu.pixels[run].data())))
        return false;
    return commands->process([state = opaqueRows_, rows = std::vector<LofiPrim>(all_.begin() + std::ptrdiff_t(first),
                                                                                 all_.begin() + std::ptrdiff_t(first + count)),
                              bands = std::move(bands), place, to, run] {
        std::uint32_t* at = state->pixels[run].data();
        for (const QRect& b : bands) {
            state->rows.draw(rows.data(), rows.size(), place, b, at);
            to->replace({ b.x(), b.y(), b.width(), b.height() }, 0, at, std::size_t(b.width()) * 4);
            at += std::size_t(b.width()) * std::size_t(b.height());
        }
    });
}

LofiRenderer::LayerRects LofiRenderer::layerRectsOf(const Prepared& frame) const
{
    return { primDamage(frame, n.prims).rects(), primDamage(frame, a.prims).rects() };
}

LofiDamage LofiRenderer::primDamage(const Prepared& frame, const std::vector<LofiPrim>& prims) const
{
    LofiDamage damage;
    damage.reset(frame.target);
    const LofiU u = primUniforms(frame);
    for (const LofiPrim& p : prims)
        damage.mark(spec.pixel ? LofiDamage::artBounds(p, u.origin, u.scale, u.aa)
                               : LofiDamage::bounds(p, u.origin, u.scale, u.aa));
    return damage;
}

LofiDamage LofiRenderer::primDamage(const Prepared& frame) const
{
    if (frame.onePass && frame.nN + frame.nA + frame.nQ <= all_.size()) {
        // The layers are composed only over their quads (where they may hold something now or
        // did in the kept frame): nothing changes elsewhere.
        LofiDamage damage;
        damage.reset(frame.target);
        for (std::size_t i = frame.nN + frame.nA; i < frame.nN + frame.nA + frame.nQ; ++i) {
            const Float4& g = all_[i].geo;
            damage.mark(QRectF(g.x - g.z, g.y - g.w, 2 * g.z, 2 * g.w));
        }
        return damage;
    }
    if (!spec.pixel && frame.nN + frame.nA <= all_.size()) {
        // What is drawn: strips cut short mark only what they cover.
        LofiDamage damage;
        damage.reset(frame.target);
        const LofiU u = primUniforms(frame);
        for (std::size_t i = 0; i < frame.nN + frame.nA; ++i)
            damage.mark(LofiDamage::bounds(all_[i], u.origin, u.scale, u.aa));
        return damage;
    }
    LofiDamage damage = primDamage(frame, n.prims);
    damage.unite(primDamage(frame, a.prims));
    return damage;
}

std::optional<std::vector<QRect>> LofiRenderer::encodeKept(const GpuTexturePtr& frameTexture,
                                                           const GpuCommandBufferPtr& commands, float pointScale,
                                                           float time, float dt)
{
    if (!frameTexture)
        return std::nullopt;
    const QSize target(frameTexture->width(), frameTexture->height());
    const bool kept = keptValid_ && keptTexture_ == frameTexture.get();
    const auto frame = prepare(commands, target, pointScale, time, dt, kept ? &artKept_ : nullptr);
    if (!frame)
        return std::nullopt;
    const Placement& place = frame->place;
    const auto samePlace = [&](const Placement& p) {
        return p.x == place.x && p.y == place.y && p.width == place.width && p.height == place.height;
    };

    LofiDamage current = primDamage(*frame);
    // The whole frame when it is new, of another size, or the painting has moved (a sway
    // moves it by fractions of a pixel, every frame): drawn straight into the frame.
    const bool whole = !keptValid_ || keptTexture_ != frameTexture.get() || !samePlace(keptPlace_);
    keptValid_ = false;   // until the frame's work is encoded
    keptTexture_ = frameTexture.get();
    if (whole) {
        const LayerRects layerRects = frame->layered && !frame->onePass ? layerRectsOf(*frame) : LayerRects {};
        keptPrims_ = std::move(current);
        encodeLayers(commands, *frame);
        if (!encodeWhole(GpuRenderPassDescriptor::clearing(frameTexture, { 0, 0, 0, 1 }), commands, *frame,
                         frame->layered ? &layerRects : nullptr))
            return std::nullopt;
        keptPlace_ = place;
        artKept_ = artNow_;
        keptValid_ = true;
        return std::vector<QRect> { QRect(QPoint(0, 0), target) };
    }

    LofiDamage damage = current;
    damage.unite(keptPrims_);
    keptPrims_ = std::move(current);
    std::vector<QRect> rects = damage.rects();
    if (rects.empty()) {
        artKept_ = artNow_;
        keptValid_ = true;
        return rects;
    }

    if (!composeRows(*frame) || !placedPainting(commands, *frame))
        return std::nullopt;

    // The painting is copied in again where it shows, not where opaque rows cover it whole.
    std::vector<QRect> copies = rects;
    if (leanPasses && !spec.pixel) {
        LofiDamage shown = damage;
        uncoverOpaqueRows(shown, *frame);
        copies = shown.rects();
    }
    std::vector<GpuRegion> regions;
    regions.reserve(copies.size());
    for (const QRect& r : copies)
        regions.push_back({ r.x(), r.y(), r.width(), r.height() });
    encodeLayers(commands, *frame);
    if (composesOnProcessor(*frame)) {
        // Every pixel of the quads is written from the painting alone and the layers.
        if (!composeOnProcessor(commands, *frame, frameTexture))
            return std::nullopt;
        artKept_ = artNow_;
        keptValid_ = true;
        return rects;
    }
    if (frame->onePass) {
        // Where the layers are blended over the painting, the painting first.
        regions.clear();
        if (frame->blended)
            for (std::size_t i = frame->nN + frame->nA; i < frame->nN + frame->nA + frame->nQ; ++i) {
                const Float4& g = all_[i].geo;
                regions.push_back({ int(g.x - g.z), int(g.y - g.w), int(2 * g.z), int(2 * g.w) });
            }
    }
    if (!regions.empty() && !commands->copyTexture(clean_, frameTexture, std::move(regions)))
        return std::nullopt;
    const Prepared drawn = frameTexture->pixelFormat() == PixelFormat::bgra8Unorm ? *frame : allOnPasses(*frame);
    if (drawn.nN + drawn.nA + drawn.nQ > 0 && frameTexture->pixelFormat() == PixelFormat::bgra8Unorm
        && rowsOnProcessor(drawn)) {
        if (!encodePrimsSplit(commands, drawn, frameTexture))
            return std::nullopt;
    } else if (drawn.nN + drawn.nA + drawn.nQ > drawn.nGlows) {
        GpuRenderPassDescriptor pass;
        pass.colorAttachments[0] = { frameTexture, LoadAction::load, StoreAction::store, {} };
        auto encoder = commands->makeRenderEncoder(pass);
        if (!encoder)
            return std::nullopt;
        encodeFinal(*encoder, drawn, &rects, false);
        encoder->endEncoding();
    }
    if (drawn.nGlows > 0 && !screenGlowsOnProcessor(commands, drawn, frameTexture))
        return std::nullopt;
    artKept_ = artNow_;
    keptValid_ = true;
    return rects;
}
