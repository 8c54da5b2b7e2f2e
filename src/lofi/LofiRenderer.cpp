#include "lofi/LofiRenderer.h"

#include "fireplace/Declarations.h"
#include "shaders/GPU.h"
#include "lofi/LofiPrefs.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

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

GpuTexturePtr bakeMasks(GpuDevice& device, const std::vector<LofiMask>& masks, bool pixel)
{
    const LofiMaskTexels texels = bakeMaskTexels(masks, pixel);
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
    const GPU& gpu = GPU::shared();
    GpuTextureLoader loader(*gpu.device);
    QString error;
    GpuTexturePtr painting = loader.newTexture(*url, GpuTextureLoaderOptions {}, &error);
    if (!painting) {
        Log::error(QStringLiteral("Lofi scene %1: the painting does not load: %2").arg(spec.id, error));
        return nullptr;
    }
    return std::unique_ptr<LofiRenderer>(new LofiRenderer(spec, std::move(painting)));
}

std::unique_ptr<LofiRenderer> LofiRenderer::make(const LofiSpec& spec, const QImage& image)
{
    if (image.isNull())
        return nullptr;
    GpuTextureLoader loader(*GPU::shared().device);
    GpuTexturePtr painting = loader.newTexture(image, GpuTextureLoaderOptions {});
    if (!painting)
        return nullptr;
    return std::unique_ptr<LofiRenderer>(new LofiRenderer(spec, std::move(painting)));
}

LofiRenderer::LofiRenderer(const LofiSpec& s, GpuTexturePtr painting)
    : spec(s), script(s.make ? s.make() : std::make_unique<LofiScript>()), plate(std::move(painting))
{
    on = LofiPrefs::on(spec);
    GpuDevice& device = *GPU::shared().device;
    if (const auto file = atlasFile(spec.atlas)) {
        GpuTextureLoader loader(device);
        GpuTextureLoaderOptions options;
        options.generateMipmaps = true;
        atlas = loader.newTexture(*file, options);
    }
    maskTex = bakeMasks(device, spec.masks, spec.pixel);
    if (spec.pixel) {
        offN_ = makeLayer(device);
        offA_ = makeLayer(device);
    }
}

LofiRenderer::~LofiRenderer() = default;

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
                             std::size_t first, std::size_t count, const LofiU& u) const
{
    if (!buffer || count == 0)
        return;
    encoder.setPipelineState(pipeline);
    encoder.setVertexBuffer(buffer, first * primBytes, 0);
    encoder.setVertexBytes(u, 1);
    encoder.setFragmentBytes(u, 1);
    bindTextures(encoder);
    encoder.drawPrimitives(PrimitiveType::triangleStrip, 0, 4, int(count));
}

bool LofiRenderer::encode(GpuRenderPassDescriptor pass, const GpuCommandBufferPtr& commands, QSize target,
                          float pointScale, float time, float dt)
{
    if (!commands || target.width() <= 0 || target.height() <= 0)
        return false;
    const GPU& gpu = GPU::shared();
    // At most three frames on the GPU. Finished ones are collected without waiting; a
    // frame that finds three still running is skipped, never waited for on this thread.
    if (*inFlight_ >= maxFramesInFlight)
        gpu.queue->pollCompleted();
    if (*inFlight_ >= maxFramesInFlight)
        return false;

    float sway = 0;
    bool zoom = false;
    if (effectsOn) {
        sway = script->sway(time, on) * pointScale;
        zoom = on.has(QStringLiteral("sway"));
    }
    const Placement place = fill(QSizeF(target), sway, zoom);
    if (!(place.width > 0) || !(place.height > 0))
        return false;

    // Counted until the GPU has finished the frame, or until its command buffer is
    // dropped without being committed.
    ++*inFlight_;
    std::shared_ptr<void> token(nullptr, [count = inFlight_](void*) { --*count; });
    commands->addCompletedHandler([token]() mutable { token.reset(); });

    n.reset();
    a.reset();
    const bool pixel = spec.pixel;
    const float W = pixel ? float(artWidth) : place.width;
    const float H = pixel ? float(artHeight) : place.height;
    if (effectsOn)
        script->frame(n, a, W, H, time, dt, on);
    else
        script->flags->clear();
    if (debugMasks) {
        const int masks = std::min<int>(int(spec.masks.size()), 4);
        for (int k = 1; k <= masks; ++k) {
            n.mask = k;
            n.rect(0, 0, W, H, maskColours[k - 1], 0.4f);
        }
        n.mask = 0;
    }

    all_.clear();
    all_.insert(all_.end(), n.prims.begin(), n.prims.end());
    all_.insert(all_.end(), a.prims.begin(), a.prims.end());
    const std::size_t nN = n.prims.size(), nA = a.prims.size();
    GpuBufferPtr prims = all_.empty() ? nullptr : buffer(all_);

    const bool layered = pixel && offN_ && offA_;
    if (layered) {
        LofiU u;
        u.target = { float(artWidth), float(artHeight) };
        u.scale = { 1, 1 };
        u.scene = { float(artWidth), float(artHeight) };
        u.pixel = 1;
        const auto layerPass = [&](const GpuTexturePtr& layer, std::size_t first, std::size_t count) {
            auto encoder = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(layer, { 0, 0, 0, 0 }));
            if (!encoder)
                return;
            drawPrims(*encoder, gpu.lofiPrimOff, prims, first, count, u);
            encoder->endEncoding();
        };
        layerPass(offN_, 0, nN);
        layerPass(offA_, nN, nA);
    }

    pass.colorAttachments[0].loadAction = LoadAction::clear;
    pass.colorAttachments[0].clearColor = { 0, 0, 0, 1 };
    pass.colorAttachments[0].storeAction = StoreAction::store;
    auto encoder = commands->makeRenderEncoder(pass);
    if (!encoder)
        return true;
    const Float4 rect { place.x, place.y, place.width, place.height };
    const Float2 size { float(target.width()), float(target.height()) };
    encoder->setPipelineState(gpu.lofiBase);
    encoder->setVertexBytes(rect, 0);
    encoder->setFragmentBytes(rect, 0);
    encoder->setVertexBytes(size, 1);
    encoder->setFragmentTexture(plate, 0);
    encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    if (layered) {
        const auto compose = [&](const GpuPipelinePtr& pipeline, const GpuTexturePtr& layer) {
            encoder->setPipelineState(pipeline);
            encoder->setVertexBytes(rect, 0);
            encoder->setFragmentBytes(rect, 0);
            encoder->setVertexBytes(size, 1);
            encoder->setFragmentTexture(layer, 0);
            encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        };
        if (nN > 0)
            compose(gpu.lofiComposeOver, offN_);
        if (nA > 0)
            compose(gpu.lofiComposeScreen, offA_);
    } else {
        LofiU u;
        u.target = size;
        u.scale = { 1, 1 };
        u.aa = 1;
        if (pixel) {
            // Without its layers a pixel-art scene draws its art pixels straight onto the
            // painting's rectangle.
            u.origin = { place.x, place.y };
            u.scale = { place.width / float(artWidth), place.height / float(artHeight) };
            u.scene = { float(artWidth), float(artHeight) };
            u.aa = 0;
            u.pixel = 1;
        } else {
            u.origin = { place.x, place.y };
            u.scene = { place.width, place.height };
        }
        drawPrims(*encoder, gpu.lofiPrimOver, prims, 0, nN, u);
        drawPrims(*encoder, gpu.lofiPrimScreen, prims, nN, nA, u);
    }
    encoder->endEncoding();
    return true;
}
