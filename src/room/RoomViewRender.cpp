// The room view's frame: the uniform record and the passes in order.
#include "room/RoomView.h"

#include "fireplace/FireModel.h"
#include "room/RoomRegions.h"
#include "shaders/GPU.h"
#include "shaders/ShaderNoise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace roomregions;

namespace {

// Snow and rain behind the glass, three layers each: cell, speed, radius, density, seed,
// weight. Small cells fall slowly and faint (far away), large ones fast and strong (near).
using LayerRow = std::array<float, 6>;
// Cells, speeds and radii are in the view's own units, not pixels: encodeWindowSnow divides the
// pixel box by the scale before comparing. The first row falls 13 units a second through cells of
// 7, about 1.9 cells each second, and drifts sideways at 0.16 of that speed.
constexpr std::array<LayerRow, 3> snowLayers { {
    { 7, 13, 0.5f, 0.4f, 1.3f, 0.45f },
    { 15, 27, 0.95f, 0.35f, 2.9f, 0.7f },
    { 31, 52, 1.7f, 0.28f, 5.1f, 0.85f },
} };
constexpr std::array<LayerRow, 3> rainLayers { {
    { 9, 380, 0.25f, 0.45f, 1.7f, 0.3f },
    { 16, 560, 0.4f, 0.4f, 3.3f, 0.42f },
    { 30, 780, 0.6f, 0.35f, 6.1f, 0.55f },
} };

} // namespace

// One set shared by the whole process and handed out by reference, so a caller can change it.
// encode looks in it for "fire", "snow", "window", "base" and "firebox"; the papers and the top
// pass are not asked for here.
QSet<QString>& RoomView::benchSkip()
{
    static QSet<QString> skip;
    return skip;
}

float RoomView::shaderTime() const
{
    // The subtraction and the wrap are done in double and only the remainder is narrowed. Below
    // 3600 a float still has steps finer than a millisecond, which a clock running for days would
    // lose. Once an hour the time falls back to 0.
    return float(std::fmod(clock_.now() - t0_, double(3600)));
}

float RoomView::topBurn() const
{
    if (debugPile)
        return debugPile->second;
    if (!pile_.burnAwayOK || pile_.shown <= 0)
        return 0;
    // The top log starts to burn away with 35 % of its share of fuel left.
    const double x = std::clamp(model_.topLogFraction() / 0.35, 0.0, 1.0);
    // A smoothstep turned upside down: 0 while 35 % or more is left, 1 when nothing is. With a
    // fraction of 0.175, x is 0.5 and the result is 1 - 0.25 * 2 = 0.5.
    return float(1 - x * x * (3 - 2 * x));
}

std::optional<RoomUniforms> RoomView::uniforms(QSize drawableSize, float time) const
{
    // A painting decoded for a still places the record before its texture is made.
    if (!texA_.cold && !coldWaits_)
        return std::nullopt;
    const RoomLayout& layout = scene_->layout();
    const double W = frame_.width(), H = frame_.height();
    const double iw = imageSize_.width(), ih = imageSize_.height();
    // The larger ratio makes the painting cover the frame, with the excess cut equally on both
    // sides. A 1000 x 1000 image in a 1000 x 500 frame gives s = 1, and its origin lies at y =
    // -250.
    const double s = std::max(W / iw, H / ih);
    // Drawable pixels per view unit. The positions and boxes below are multiplied by it, since the
    // record is in pixels; the lower bound of 1 keeps an empty frame from dividing by zero.
    const double scale = drawableSize.width() / std::max(W, 1.0);

    RoomUniforms u;
    u.firebox = f4(rect(layout.firebox), scale);
    u.basket = f4(rect(layout.basket), scale);
    u.sizePx = { float(drawableSize.width()), float(drawableSize.height()) };
    u.imgOrigin = { float((W - iw * s) / 2 * scale), float((H - ih * s) / 2 * scale) };
    u.imgSizePx = { float(iw * s * scale), float(ih * s * scale) };
    u.dragPos = { float(dragPos_.x() * scale), float(dragPos_.y() * scale) };
    const QPointF match = matchboxCenter();
    u.matchPos = { float(match.x() * scale), float(match.y() * scale) };
    u.scale = float(scale);
    u.time = time;
    u.light = light_;
    u.intensity = float(model_.intensity());
    u.lit = model_.lit ? 1.0f : 0.0f;
    u.logs = float(RoomLogPile::countFor(model_.fuel));
    u.charAmt = float(model_.charAmt);
    u.burst = burst_;
    u.smoke = float(model_.smoke);
    u.topLog = float(model_.topLogFraction());
    u.dragKind = drag_ == Drag::log ? 1.0f : drag_ == Drag::match ? 2.0f : 0.0f;
    u.matchLit = matchLit_ ? 1.0f : 0.0f;
    // Hover is held at 0 during a drag, so the record does not carry a hover and a dragged thing
    // at once.
    u.hover = drag_ == Drag::none ? float(int(hover_)) : 0.0f;
    // A second painting is present only while one fades into the other. The tint follows the same
    // blend: 0.2 towards 0.6 at a blend of 0.25 gives 0.3. Without a second painting blend_ is
    // ignored, whatever value it still holds.
    const bool fading = bool(texB_.cold);
    u.timeBlend = fading ? blend_ : 0.0f;
    auto tintAt = [&](std::size_t c) { return fading ? tintA_[c] + (tintB_[c] - tintA_[c]) * blend_ : tintA_[c]; };
    u.tint = { tintAt(0), tintAt(1), tintAt(2), tintAt(3) };
    const auto panes = layout.usedPanes();
    // The window box is the union of the panes, so it can also hold wall between them. Without
    // panes it keeps its default, and encode tests paneCount before it uses the box.
    if (!panes.empty()) {
        QRectF window;
        for (const LayoutRect& pane : panes)
            window = window.united(rect(pane));
        u.winBox = f4(window, scale);
    }
    if (auto sprite = layout.dragSprite(int(logTex_.size()), landingLog())) {
        u.sprite = { 1, 0, float(sprite->width), float(sprite->height) };
        u.dragAngle = float(sprite->angleDegrees * std::numbers::pi / 180);
    }
    u.flameCeil = float(layout.flameCeiling());
    const auto mask = layout.usableGlassMask();
    // The flag needs both the layout's rectangle and the loaded texture; with either absent, the
    // mask slot gets the empty texture or the flag stays 0.
    if (mask && glassTex_) {
        u.hasGlassMask = 1;
        u.glassRect = f4(rect(mask->rect), scale);
    }
    // Frost and mist share one field, so the record holds one or the other according to the cold
    // style.
    if (model_.frostEnabled()) {
        if (model_.cold == ColdStyle::frost)
            u.frost = float(model_.frost);
        else if (model_.cold == ColdStyle::mist)
            u.frost = float(model_.mist);
    }
    u.paneCount = float(panes.size());
    const int g = debugPile ? debugPile->first : std::max(pile_.shown, 0);
    // w belongs to the pile as shown and v to the pile with one log fewer. As the top log burns
    // away the value moves up to 80 % of the way between them: from 0.5 towards 0.3 it ends at
    // 0.34.
    const double w = logTopFraction(g), v = logTopFraction(g - 1);
    u.logTop = float(w + (v - w) * topBurn() * 0.8);
    u.openFire = layout.isOpenFire() ? 1.0f : 0.0f;
    u.fx.x = 0.8f + 0.12f * ShaderNoise::vnoise(5 * time, 0.3f) + 0.08f * ShaderNoise::vnoise(13 * time, 4.1f);
    u.fx.y = 0.85f + 0.3f * ShaderNoise::vnoise(7 * time, 1.7f);
    u.fx.w = float(logNoiseRows_);
    // A unit box for now. encode works on its own copy of the record and puts the real coverage
    // box here before the main pass reads it.
    u.snowBox = { 0, 0, 1, 1 };
    // The size of one art pixel on the drawable: an art pixel of 4 in an image 1000 wide, shown
    // 2000 pixels wide, gives 8. The image origin goes along so that the grid can start at the
    // painting's corner.
    if (const double pixel = layout.artPixel(); pixel > 1)
        u.pix = { float(pixel * u.imgSizePx.x / iw), u.imgOrigin.x, u.imgOrigin.y, 0 };
    if (auto arch = layout.archSpec())
        u.arch = { float((*arch)[0]), float((*arch)[1]), 0, 0 };
    return u;
}

// Gives the visible logs from the lowest depth to the highest. The box fb is already in pixels and
// the specs hold fractions of it, while the pile's drop is in view units and so still needs the
// scale. The list is empty when the layout has no log layers or no log texture is loaded.
std::vector<LogLayerGPU> RoomView::logLayers(Float4 fb, float scale) const
{
    std::vector<LogLayerGPU> out;
    const RoomLayout& layout = scene_->layout();
    if (!layout.logLayers || logTex_.empty())
        return out;
    const int slotCount = pile_.slotCount();
    const int top = (debugPile ? debugPile->first : pile_.shown) - 1;
    const float burn = topBurn();
    std::vector<std::pair<int, LogLayerGPU>> listed;   // depth, record
    for (int i = 0; i < int(layout.logLayers->size()); ++i) {
        float visibility = 1, drop = 0;
        // A debug pile shows its first logs at full visibility with no drop, whatever the real
        // pile is doing. Otherwise the slot's own alpha and drop apply, and the slot bound must be
        // tested before alpha is indexed.
        if (debugPile) {
            if (!(i < debugPile->first && i < slotCount))
                continue;
        } else {
            if (!(i < slotCount && pile_.alpha[std::size_t(i)] > 0.001f))
                continue;
            visibility = pile_.alpha[std::size_t(i)];
            drop = pile_.drop[std::size_t(i)];
        }
        const LogLayerSpec& spec = (*layout.logLayers)[std::size_t(i)];
        const double angle = spec.angle * std::numbers::pi / 180;
        LogLayerGPU log;
        log.rect = { float(fb.x + spec.center[0] * fb.z), float(fb.y + spec.center[1] * fb.w + drop * scale),
                     float(spec.size[0] * fb.z), float(spec.size[1] * fb.w) };
        // The rotation goes over as cosine and sine. A texture number beyond the loaded ones falls
        // back to the last: with two textures loaded, 5 becomes 1.
        log.rot = { float(std::cos(angle)), float(std::sin(angle)), float(spec.shade),
                    float(std::min(spec.tex, int(logTex_.size()) - 1)) };
        // Only the top log gets the burn value; the others get 0. The third value differs from
        // slot to slot, so each log carries its own number.
        log.st = { visibility, i == top ? burn : 0.0f, 3.7f * float(i) + 1.3f, float(i) };
        listed.emplace_back(spec.depth, log);
    }
    // Stable, so logs of equal depth keep their slot order and do not change places from frame to
    // frame.
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : listed)
        out.push_back(entry.second);
    return out;
}

// Snow below the full tier moves in steps: between two steps the time is the same, and so is the
// coverage made from it. At 10 steps a second, for instance, 2.37 would become 2.3. Rain and the
// full tier get the time unchanged.
float RoomView::windowWeatherTime(float time) const
{
    if (scene_->layout().isRainy() || tier_ == DrawTiers::Tier::full)
        return time;
    return float(std::floor(double(time) * snowStepsPerSecond) / snowStepsPerSecond);
}

// A switch for the whole process, on by default and changed through the reference. It only matters
// for snow below the full tier; encodeWindowSnow draws the other cases on the GPU regardless.
bool& RoomView::snowOnProcessor()
{
    static bool onProcessor = true;
    return onProcessor;
}

namespace {

// The flakes of one layer's cells added into an 8-bit coverage of the box (px), as the
// list pipeline draws them: each cell's flake placed by the vertex shader's arithmetic in
// single precision (the drift is large beside a flake: the same roundings put it in the
// same place), each pixel's share rounded to a level and added, saturating at full.
void addSnowLayer(std::uint8_t* coverage, QSize size, const BgSnowU& layer, int nx, int ny)
{
    const float c = layer.layer.x, v = layer.layer.y, r = layer.layer.z, density = layer.layer.w;
    const float seed = layer.layer2.x, weight = layer.layer2.y;
    const float t = layer.time, scale = layer.scale;
    // Moves each layer to another part of the hash, so that cells with the same numbers do not
    // hold the same flakes in all three. A seed of 1.3 shifts by 48 columns and 118 rows.
    const int shiftX = int(std::floor(37.0f * seed)), shiftY = int(std::floor(91.0f * seed));
    const float reach = r + 0.8f, inner = 0.25f * r;
    const float beyond = reach * reach * 1.0001f;
    const float driftX = 0.16f * v * t + 5.0f * std::sin(0.37f * t + seed), driftY = v * t;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const int gx = int(layer.cell0.x) + i, gy = int(layer.cell0.y) + j;
            // Cell numbers can be negative. Converted to unsigned they wrap in a defined way,
            // where the same products in signed integers could overflow.
            const std::uint32_t h = ShaderNoise::hashu(std::uint32_t(gx + shiftX) * 1597334677u
                                                       + std::uint32_t(gy + shiftY) * 3812015801u);
            // The low byte decides whether the cell has a flake. A density of 0.4 gives a limit of
            // 102, so the values 0 to 102 pass: 103 of 256. The three higher bytes supply the
            // place and the phase.
            if (float(h & 255u) > density * 255.0f)
                continue;
            float placeX = float((h >> 8) & 255u) * 0.6f / 255.0f + 0.2f;
            const float placeY = float((h >> 16) & 255u) * 0.6f / 255.0f + 0.2f;
            const float ph = float(h >> 24) / 255.0f;
            // The place starts between 0.2 and 0.8 of the cell and sways by at most 0.12, so the
            // centre stays between 0.08 and 0.92 and does not leave its cell.
            placeX += 0.12f * std::sin(t * (0.8f + ph) + 30.0f * ph);
            // The flake's centre in box pixels.
            const float px = ((float(gx) + placeX) * c + driftX - layer.box.x) * scale;
            const float py = ((float(gy) + placeY) * c + driftY - layer.box.y) * scale;
            const float span = reach * scale;
            // The range is cut to the box, which keeps the writes below inside the coverage. A
            // flake wholly outside gives a first pixel past the last, and the loops do not run.
            const int x0 = std::max(0, int(std::floor(px - span - 0.5f))), x1 = std::min(size.width() - 1, int(std::ceil(px + span)));
            const int y0 = std::max(0, int(std::floor(py - span - 0.5f))), y1 = std::min(size.height() - 1, int(std::ceil(py + span)));
            for (int y = y0; y <= y1; ++y) {
                const float dy = (float(y) + 0.5f - py) / scale;
                // A sum of squares at or past beyond is past the reach whatever the roundings
                // (its margin is far above a float's step): no root taken there.
                if (dy * dy >= beyond)
                    continue;
                std::uint8_t* row = coverage + std::size_t(y) * std::size_t(size.width());
                for (int x = x0; x <= x1; ++x) {
                    const float dx = (float(x) + 0.5f - px) / scale;
                    const float squares = dx * dx + dy * dy;
                    if (squares >= beyond)
                        continue;
                    const float d = std::sqrt(squares);
                    if (d >= reach)
                        continue;
                    // Full weight up to inner, then a smooth fall to nothing at reach. In the
                    // middle of a flake of weight 0.85 the level is int(216.75 + 0.5) = 217; a
                    // second such flake on the same pixel stops at 255.
                    const float k = std::clamp((d - inner) / (reach - inner), 0.0f, 1.0f);
                    const float value = (1.0f - k * k * (3.0f - 2.0f * k)) * weight;
                    const int level = int(value * 255.0f + 0.5f);
                    row[x] = std::uint8_t(std::min(255, int(row[x]) + level));
                }
            }
        }
}

} // namespace

bool RoomView::encodeWindowSnow(const GpuCommandBufferPtr& commands, const QRect& box, float scale, float time)
{
    const GPU& gpu = GPU::shared();
    // The texture is kept between frames and made anew only when the box changes size. Its size
    // must equal the box, because the coverage is addressed in box pixels.
    if (!snowCov_ || snowCov_->width() != box.width() || snowCov_->height() != box.height()) {
        auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::r8Unorm, box.width(), box.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        descriptor.storageMode = StorageMode::privateStorage;
        snowCov_ = gpu.device->makeTexture(descriptor);
        if (!snowCov_)
            return false;
    }
    const bool rain = scene_->layout().isRainy();
    // The economical tier's snow is placed on the processor: a few thousand small dots,
    // which a software rasteriser's pass, its wait and the read-back cost many times over.
    // The coverage goes into the texture as well, for the passes that read it.
    const bool onProcessor = !rain && tier_ != DrawTiers::Tier::full && snowOnProcessor();
    // Set first for coverage drawn on the GPU: nothing on the processor and nothing left to send,
    // so uploadCoverage does nothing. The processor path turns both flags round at the end.
    coverageOnCpu_ = false;
    coverageSent_ = true;
    std::vector<std::uint8_t>& cpu = paneTerms_.coverage;
    // Must start from zero, since the flakes are added to what is there and the vector still holds
    // the previous coverage.
    if (onProcessor)
        cpu.assign(std::size_t(box.width()) * std::size_t(box.height()), 0);
    std::unique_ptr<GpuRenderEncoder> encoder;
    if (!onProcessor) {
        encoder = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(snowCov_, { 0, 0, 0, 0 }));
        if (!encoder)
            return false;
    }
    // The economical tier draws the cells as one list: the same coverage (a flake's triangle
    // holds its quad), a fraction of the rasteriser's set-up.
    const bool list = tier_ != DrawTiers::Tier::full;
    if (encoder)
        encoder->setPipelineState(list ? gpu.bgSnowList : gpu.bgSnow);
    const auto& table = rain ? rainLayers : snowLayers;
    const double bx = box.x() / double(scale), by = box.y() / double(scale);
    const double bw = box.width() / double(scale), bh = box.height() / double(scale);
    const double t = time;
    // Only the panes read the coverage: each group of panes gets the cells whose flakes can
    // reach it, and no cell is drawn twice (the flakes add up).
    std::vector<QRectF> groups;
    for (const LayoutRect& pane : scene_->layout().usedPanes())
        groups.push_back(rect(pane).intersected(QRectF(bx, by, bw, bh)));
    std::erase_if(groups, [](const QRectF& g) { return g.isEmpty(); });
    for (const LayerRow& row : table) {
        const double c = row[0], v = row[1], r = row[2];
        // The same drift as the vertex shader's, so the cells in range are the ones whose
        // flakes can land in the box.
        const double driftX = rain ? 0.1 * v * t : 0.16 * v * t + 5 * std::sin(0.37 * t + row[4]);
        const double driftY = v * t;
        // How far from its cell a flake or drop may still matter. Rain's margin grows with speed:
        // at 380 it is 0.03 * 380 + 2 = 13.4 units. For snow it is the radius plus 2, wider than
        // the reach of radius plus 0.8 in addSnowLayer.
        const double m = rain ? 0.03 * v + 2 : r + 2;
        struct Cells {
            double x0, y0, x1, y1;   // first and one past the last cell
        };
        std::vector<Cells> ranges;
        for (const QRectF& g : groups) {
            // With cells of 31, no drift, a margin of 3.7 and a group from 100 to 200, the first
            // column is floor(96.3 / 31) - 1 = 2 and the end is ceil(203.7 / 31) + 2 = 9, so
            // columns 2 to 8 are drawn.
            Cells cells;
            cells.x0 = std::floor((g.left() - m - driftX) / c) - 1;
            cells.y0 = std::floor((g.top() - m - driftY) / c) - 1;
            cells.x1 = std::ceil((g.right() + m - driftX) / c) + 2;
            cells.y1 = std::ceil((g.bottom() + m - driftY) / c) + 2;
            ranges.push_back(cells);
        }
        // Ranges that touch become one.
        for (bool merged = true; merged;) {
            // Each merge starts the search again, because the grown range may now meet one it
            // missed before. Setting the flag also ends both loops, so a and b are not used after
            // the erase.
            merged = false;
            for (std::size_t i = 0; i < ranges.size() && !merged; ++i)
                for (std::size_t j = i + 1; j < ranges.size() && !merged; ++j) {
                    Cells& a = ranges[i];
                    const Cells& b = ranges[j];
                    // The ends lie one past the last cell, so the strict comparison is true only
                    // when a cell is shared. Columns 2 to 9 and 9 to 12 stay apart, and column 9
                    // is still drawn once.
                    if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) {
                        a = { std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1) };
                        ranges.erase(ranges.begin() + std::ptrdiff_t(j));
                        merged = true;
                    }
                }
        }
        for (const Cells& cells : ranges) {
            const double nx = cells.x1 - cells.x0, ny = cells.y1 - cells.y0;
            if (nx <= 0 || ny <= 0)
                continue;
            BgSnowU layer;
            layer.box = { float(bx), float(by), float(bw), float(bh) };
            layer.layer = { row[0], row[1], row[2], row[3] };
            layer.layer2 = { row[4], row[5], float(nx), rain ? 1.0f : 0.0f };
            layer.cell0 = { float(cells.x0), float(cells.y0) };
            layer.time = time;
            layer.scale = scale;
            if (onProcessor) {
                addSnowLayer(cpu.data(), box.size(), layer, int(nx), int(ny));
                continue;
            }
            encoder->setVertexBytes(layer, 0);
            // The list has three vertices per snow cell and six per rain cell: 7 x 5 cells take
            // 105 or 210. The other pipeline draws one four-vertex strip per cell as an instance.
            if (list)
                encoder->drawPrimitives(PrimitiveType::triangle, 0, (rain ? 6 : 3) * int(nx * ny));
            else
                encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4, int(nx * ny));
        }
    }
    if (onProcessor) {
        // Sent to the texture only for a pass that reads it: panes composed on the CPU read
        // it here.
        coverageOnCpu_ = true;
        coverageSent_ = false;
        return true;
    }
    encoder->endEncoding();
    return true;
}

void RoomView::uploadCoverage()
{
    const std::vector<std::uint8_t>& cpu = paneTerms_.coverage;
    // The size test keeps replace from reading past the vector when texture and coverage do not
    // belong together. Once sent, further calls for the same coverage return here.
    if (coverageSent_ || !coverageOnCpu_ || !snowCov_
        || cpu.size() != std::size_t(snowCov_->width()) * std::size_t(snowCov_->height()))
        return;
    snowCov_->replace({ 0, 0, snowCov_->width(), snowCov_->height() }, 0, cpu.data(), std::size_t(snowCov_->width()));
    coverageSent_ = true;
}


// The fire layer and the window coverage come first because the main pass samples both, and each
// encoder is ended before the next begins. The record is taken by value, as snowBox is filled in
// on the way. Within the main pass the order is the layering: base, window, firebox, papers, top.
void RoomView::encode(const GpuRenderPassDescriptor& pass, const GpuCommandBufferPtr& commands, RoomUniforms u)
{
    if (!texA_.cold || !commands)
        return;
    const GPU& gpu = GPU::shared();
    const QSet<QString>& skip = benchSkip();
    const FrameParts parts = frameParts(u);

    // The soft fire at a lower resolution than the drawable.
    const QSize layerSize = fireLayerSize(u, tier_);
    const int fw = layerSize.width(), fh = layerSize.height();
    makeFireTargets(layerSize);
    // bindRoomTextures reads targets 0 to 2 without a test, so a frame with a target that could
    // not be made ends here.
    if (fireLayer_.targets.size() != 3)
        return;

    if (!skip.contains(QStringLiteral("fire"))) {
        GpuRenderPassDescriptor fire;
        for (std::size_t i = 0; i < 3; ++i)
            fire.colorAttachments[i] = { fireLayer_.targets[i], LoadAction::dontCare, StoreAction::store, {} };
        if (auto encoder = commands->makeRenderEncoder(fire)) {
            encoder->setPipelineState(gpu.fireLayer);
            encoder->setFragmentBytes(u, 0);
            encoder->setFragmentBytes(Float2 { float(fw), float(fh) }, 1);
            encoder->setFragmentTexture(gpu.noiseTex, 0);
            encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
            encoder->endEncoding();
            fireLayer_.clear = false;
        }
    }

    const bool hasPanes = u.paneCount > 0.5f;
    bool coverage = false;
    if (hasPanes) {
        const QRect box = integral(u.winBox).intersected(parts.drawable);
        if (!box.isEmpty() && !skip.contains(QStringLiteral("snow"))) {
            coverage = encodeWindowSnow(commands, box, u.scale, windowWeatherTime(u.time));
            uploadCoverage();
            u.snowBox = f4(box);
        }
    }

    GpuRenderPassDescriptor main = pass;
    // The old contents are not loaded, so the frame relies on the base pass, or on a window that
    // covers the whole drawable, to paint every pixel.
    main.colorAttachments[0].loadAction = LoadAction::dontCare;
    main.colorAttachments[0].storeAction = StoreAction::store;
    auto encoder = commands->makeRenderEncoder(main);
    if (!encoder)
        return;
    bindFrame(*encoder, u, parts, coverage);

    const bool windowPass = hasPanes && !skip.contains(QStringLiteral("window"));
    const QRect& window = parts.window;
    // The window shaders repaint every pixel they cover.
    const bool windowCoversAll = windowPass && window.width() >= parts.drawable.width()
        && window.height() >= parts.drawable.height();
    if (!skip.contains(QStringLiteral("base")) && !windowCoversAll) {
        encoder->setPipelineState(gpu.roomBase);
        encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
    }
    if (windowPass && !window.isEmpty()) {
        if (windowCoversAll) {
            drawRegion(*encoder, windowPipeline(), window, u);
        } else {
            // Pane by pane: outside the panes the window shaders give the painting as the
            // base pass does, so the window box between panes (a chimney, a wall) need
            // not run them. Overlapping panes are drawn twice with the same result.
            for (const QRect& pane : parts.paneRects)
                if (!pane.isEmpty())
                    drawRegion(*encoder, windowPipeline(), pane, u);
        }
    }
    if (!skip.contains(QStringLiteral("firebox")) && !parts.fire.isEmpty())
        drawRegion(*encoder, firePipeline(), parts.fire, u);
    encodePapers(*encoder, u);
    if (!parts.top.isEmpty())
        drawRegion(*encoder, gpu.roomTop, parts.top, u);
    encoder->endEncoding();
}

void RoomView::step()
{
    const double now = clock_.now();
    // After a gap of 3 s the state moves on by 0.25 s only, so a stall does not make things leap.
    // A clock that went backwards counts as 0.
    const double dt = std::min(now - lastFrame_, 0.25);
    lastFrame_ = now;
    advance(float(std::max(dt, 0.0)));
}

bool RoomView::draw(const GpuDrawablePtr& drawable)
{
    if (!drawable || !drawable->texture() || !texA_.cold)
        return false;
    GpuCommandBufferPtr commands = GPU::shared().queue->commandBuffer();
    if (!commands)
        return false;
    const double now = clock_.now();
    // The step comes before the record is made, so the frame shows the state just reached. The
    // shader time uses the reading taken before the step.
    step();
    const float time = float(std::fmod(now - t0_, double(3600)));
    const QSize size(drawable->texture()->width(), drawable->texture()->height());
    auto u = uniforms(size, time);
    if (!u)
        return false;
    encode(drawable->renderPassDescriptor(), commands, *u);
    commands->present(drawable);
    commands->commit();
    return true;
}

// Returns true when the targets were replaced and false when those of the right size were kept. A
// texture that cannot be made is left out, so the list may be shorter than the formats and callers
// have to check its length.
bool RoomView::makeFireTargets(QSize size)
{
    const std::vector<GpuTexturePtr>& targets = fireLayer_.targets;
    if (!targets.empty() && targets[0]->width() == size.width() && targets[0]->height() == size.height())
        return false;
    const GPU& gpu = GPU::shared();
    std::vector<GpuTexturePtr> made;
    for (PixelFormat format : GPU::fireLayerFormats) {
        auto descriptor = GpuTextureDescriptor::texture2D(format, size.width(), size.height());
        descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
        descriptor.storageMode = StorageMode::privateStorage;
        if (GpuTexturePtr texture = gpu.device->makeTexture(descriptor))
            made.push_back(std::move(texture));
    }
    fireLayer_.targets = std::move(made);
    return true;
}

// uniforms and bindRoomTextures both ask dragSprite with this number, so the size and angle in the
// record belong to the picture that is bound.
int RoomView::landingLog() const
{
    return RoomLogPile::countFor(model_.fuel);
}

void RoomView::bindRoomTextures(GpuRenderEncoder& encoder, bool coverage) const
{
    const RoomLayout& layout = scene_->layout();
    const PaintingPair& A = texA_;
    // Without a second painting the first is bound in its place, so slots 2 and 3 match slots 0
    // and 1; timeBlend is 0 then.
    const PaintingPair& B = texB_.cold ? texB_ : texA_;
    auto orEmpty = [&](const GpuTexturePtr& texture) -> const GpuTexturePtr& { return texture ? texture : emptyTex_; };
    const GpuTexturePtr& log0 = logTex_.empty() ? emptyTex_ : logTex_[0];
    GpuTexturePtr dragPicture = log0;
    // The sprite's texture number is used as an index as it stands, so it relies on dragSprite
    // keeping within the texture count passed to it. Without a sprite the first log's picture
    // stays.
    if (auto sprite = layout.dragSprite(int(logTex_.size()), landingLog()))
        dragPicture = logTex_[std::size_t(sprite->tex)];
    encoder.setFragmentTexture(A.cold, 0);
    encoder.setFragmentTexture(A.lit, 1);
    encoder.setFragmentTexture(B.cold, 2);
    encoder.setFragmentTexture(B.lit, 3);
    encoder.setFragmentTexture(log0, 4);
    encoder.setFragmentTexture(logTex_.size() > 1 ? logTex_[1] : log0, 5);
    encoder.setFragmentTexture(dragPicture, 6);
    encoder.setFragmentTexture(orEmpty(grateTex_), 7);
    encoder.setFragmentTexture(orEmpty(glassTex_), 8);
    encoder.setFragmentTexture(fireLayer_.targets[0], 9);
    encoder.setFragmentTexture(fireLayer_.targets[1], 10);
    encoder.setFragmentTexture(fireLayer_.targets[2], 11);
    encoder.setFragmentTexture(orEmpty(logNoiseTex_), 12);
    encoder.setFragmentTexture(GPU::shared().noiseTex, 13);
    // The coverage is bound only when it was made for this frame; otherwise the kept texture could
    // still show an earlier one.
    encoder.setFragmentTexture(coverage ? snowCov_ : emptyTex_, 14);
}
