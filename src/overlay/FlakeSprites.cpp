#include "overlay/FlakeSprites.h"

#include "shaders/GPU.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// x / 255, rounded, for x up to 255 * 255.
inline std::uint32_t div255(std::uint32_t x)
{
    x += 128;
    return (x + (x >> 8)) >> 8;
}

bool near(float a, float b) { return std::abs(a - b) <= 1e-3f * std::max(1.0f, std::abs(b)); }

bool sameVertex(const SnowVertex& a, const SnowVertex& b)
{
    return a.a.x == b.a.x && a.a.y == b.a.y && a.a.z == b.a.z && a.a.w == b.a.w && a.b.x == b.b.x && a.b.y == b.b.y
        && a.b.z == b.b.z && a.b.w == b.b.w;
}

// The nearest whole number to v >= -0.5, halves up (std::lround for these, without a call
// into the maths library for every flake's four roundings).
inline int nearest(double v)
{
    return int(v + 0.5);
}

} // namespace

bool FlakeSprites::bake(double scale)
{
    if (baked(scale))
        return true;
    cells_.clear();
    texels_.clear();
    placed_.clear();
    if (!gpu_.device || !gpu_.queue || !gpu_.snowFlakes || !(scale > 0))
        return false;
    const int reach = int(std::ceil(quadHalf(maxRadius) * scale)) + 1;
    const int cell = 2 * reach + 2;
    if (cell > 255)
        return false;
    const int columns = phases * phases;
    const int width = columns * cell, height = radii * cell;
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::bgra8Unorm, width, height);
    descriptor.usage = textureUsageRenderTarget | textureUsageShaderRead;
    const GpuTexturePtr atlas = gpu_.device->makeTexture(descriptor);
    if (!atlas)
        return false;

    // Every radius step (rows) at every phase (columns), each quad as falling snow writes it.
    std::vector<SnowVertex> vertices(std::size_t(radii) * std::size_t(columns) * 6);
    SnowVertexWriter out(vertices.data(), vertices.size());
    const auto corner = [](float x, float y, float u, float v, float r) {
        SnowVertex s;
        s.a = { x, y, 0, 0 };
        s.b = { u, v, 1, r };
        return s;
    };
    for (int ri = 0; ri < radii; ++ri) {
        const float r = minRadius + float(ri) * radiusStep;
        const float m = quadHalf(r), q = m / r;
        for (int k = 0; k < columns; ++k) {
            const float x = float((k * cell + reach + 1) + double(k % phases) / phases) / float(scale);
            const float y = float((ri * cell + reach + 1) + double(k / phases) / phases) / float(scale);
            out.quad(corner(x - m, y - m, -q, -q, r), corner(x + m, y - m, q, -q, r), corner(x - m, y + m, -q, q, r),
                     corner(x + m, y + m, q, q, r));
        }
    }
    const GpuBufferPtr buffer = gpu_.device->makeBuffer(vertices.data(), vertices.size() * sizeof(SnowVertex));
    const GpuCommandBufferPtr commands = gpu_.queue->commandBuffer();
    if (!buffer || !commands)
        return false;
    auto enc = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(atlas, { 0, 0, 0, 0 }));
    if (!enc)
        return false;
    const Float4 view { float(width / scale), float(height / scale), 0, 0 };
    enc->setPipelineState(gpu_.snowFlakes);
    enc->setVertexBuffer(buffer, 0, 0);
    enc->setVertexBytes(view, 1);
    enc->setFragmentBytes(view, 0);
    enc->setFragmentTexture(gpu_.noiseTex, 0);
    enc->drawPrimitives(PrimitiveType::triangle, 0, int(vertices.size()));
    enc->endEncoding();
    commands->commit();
    commands->waitUntilCompleted();
    std::vector<std::uint8_t> all(std::size_t(width) * std::size_t(height) * 4);
    atlas->getBytes(all.data(), std::size_t(width) * 4, GpuRegion { 0, 0, width, height });

    // Each cell cut to the pixels it colours.
    cells_.resize(std::size_t(radii) * std::size_t(columns));
    for (int ri = 0; ri < radii; ++ri)
        for (int k = 0; k < columns; ++k) {
            const auto texel = [&](int x, int y) {
                return &all[((std::size_t(ri) * cell + std::size_t(y)) * std::size_t(width) + std::size_t(k) * cell
                             + std::size_t(x))
                            * 4];
            };
            int x0 = cell, y0 = cell, x1 = -1, y1 = -1;
            for (int y = 0; y < cell; ++y)
                for (int x = 0; x < cell; ++x) {
                    const std::uint8_t* t = texel(x, y);
                    if (t[0] | t[1] | t[2] | t[3]) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
                }
            Cell& c = cells_[std::size_t(ri) * std::size_t(columns) + std::size_t(k)];
            c.offset = std::uint32_t(texels_.size());
            if (x1 < 0)
                continue;
            c.x0 = std::uint8_t(x0), c.y0 = std::uint8_t(y0);
            c.w = std::uint8_t(x1 - x0 + 1), c.h = std::uint8_t(y1 - y0 + 1);
            for (int y = y0; y <= y1; ++y)
                texels_.insert(texels_.end(), texel(x0, y), texel(x1 + 1, y));
        }
    scale_ = scale;
    cellSize_ = cell;
    origin_ = reach + 1;
    return true;
}

bool FlakeSprites::place(const SnowVertex* v, std::size_t n)
{
    placed_.clear();
    if (cells_.empty() || n % 6 != 0 || (n > 0 && !v))
        return false;
    for (std::size_t i = 0; i < n; i += 6) {
        const SnowVertex &tl = v[i], &tr = v[i + 1], &bl = v[i + 2], &br = v[i + 4];
        const float r = tl.b.w, opacity = tl.b.z;
        const float m = (tr.a.x - tl.a.x) / 2;
        const float q = m / std::max(r, 1e-6f);
        const bool flake = std::abs(tl.a.z) < 0.5f && sameVertex(v[i + 3], tr) && sameVertex(v[i + 5], bl)
            && tr.a.y == tl.a.y && bl.a.x == tl.a.x && br.a.x == tr.a.x && br.a.y == bl.a.y
            && near(bl.a.y - tl.a.y, 2 * m) && near(m, quadHalf(r)) && r >= minRadius - radiusStep / 2
            && r <= maxRadius + radiusStep / 2 && opacity >= 0 && opacity <= 1;
        const auto same = [&](const SnowVertex& c, float u, float w) {
            return c.a.z == tl.a.z && c.b.z == opacity && c.b.w == r && near(c.b.x, u) && near(c.b.y, w);
        };
        if (!flake || !same(tl, -q, -q) || !same(tr, q, -q) || !same(bl, -q, q) || !same(br, q, q)) {
            placed_.clear();
            return false;
        }
        const double cx = double(tl.a.x + tr.a.x) / 2 * scale_, cy = double(tl.a.y + bl.a.y) / 2 * scale_;
        int ix = int(std::floor(cx)), iy = int(std::floor(cy));
        int px = nearest((cx - ix) * phases), py = nearest((cy - iy) * phases);
        if (px == phases)
            px = 0, ++ix;
        if (py == phases)
            py = 0, ++iy;
        const int ri = std::clamp(nearest((r - minRadius) / radiusStep), 0, radii - 1);
        Placed p;
        p.cell = std::uint32_t(ri * phases * phases + py * phases + px);
        p.x = ix - origin_;
        p.y = iy - origin_;
        p.opacity = std::uint16_t(nearest(opacity * 256));
        if (p.opacity > 0 && cells_[p.cell].w > 0)
            placed_.push_back(p);
    }
    return true;
}

void FlakeSprites::rects(std::vector<QRect>& out) const
{
    out.clear();
    out.reserve(placed_.size());
    for (const Placed& p : placed_) {
        const Cell& c = cells_[p.cell];
        out.emplace_back(p.x + c.x0, p.y + c.y0, c.w, c.h);
    }
}

namespace {

using U8x8 = std::uint8_t __attribute__((vector_size(8)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));

// Two pixels of a sprite (s, 8 bytes) at opacity o over two of the frame's (d): the
// scalar blend below lane by lane (every step stays within 16 bits: 255 * 256 + 128 and
// 255 * 255 + 128 + 254 at most).
inline void blendTwo(const std::uint8_t* s, std::uint8_t* d, std::uint16_t o)
{
    U8x8 s8, d8;
    std::memcpy(&s8, s, 8);
    std::memcpy(&d8, d, 8);
    const U16x8 src = __builtin_convertvector(s8, U16x8);
    const U16x8 dst = __builtin_convertvector(d8, U16x8);
    const U16x8 scaled = (src * o + 128) >> 8;
    const U16x8 alpha = __builtin_shufflevector(scaled, scaled, 3, 3, 3, 3, 7, 7, 7, 7);
    U16x8 kept = dst * (255 - alpha) + 128;
    kept = (kept + (kept >> 8)) >> 8;
    U16x8 sum = scaled + kept;
    sum = sum > 255 ? U16x8 {} + 255 : sum;
    d8 = __builtin_convertvector(sum, U8x8);
    std::memcpy(d, &d8, 8);
}

} // namespace

void FlakeSprites::paint(std::uint8_t* pixels, std::size_t bytesPerRow, QSize size, std::uint8_t* saveUnder) const
{
    // The flakes lie scattered over a frame far larger than the caches: the rows of one a
    // few flakes on are fetched while this one is painted.
    if (size.isEmpty())
        return;
    constexpr std::size_t ahead = 4;
    const auto fetch = [&](const Placed& p) {
        const Cell& c = cells_[p.cell];
        const int x0 = std::clamp(p.x + c.x0, 0, size.width() - 1);
        const int x1 = std::clamp(p.x + c.x0 + c.w - 1, 0, size.width() - 1);
        const int y0 = std::max(0, p.y + c.y0), y1 = std::min(size.height(), p.y + c.y0 + c.h);
        for (int y = y0; y < y1; ++y) {
            const std::uint8_t* row = pixels + std::size_t(y) * bytesPerRow;
            __builtin_prefetch(row + std::size_t(x0) * 4, 1);
            __builtin_prefetch(row + std::size_t(x1) * 4, 1);
        }
    };
    for (std::size_t i = 0; i < placed_.size(); ++i) {
        if (i + ahead < placed_.size())
            fetch(placed_[i + ahead]);
        const Placed& p = placed_[i];
        const Cell& c = cells_[p.cell];
        const int x0 = p.x + c.x0, y0 = p.y + c.y0;
        const int left = std::max(0, -x0), top = std::max(0, -y0);
        const int right = std::min(int(c.w), size.width() - x0), bottom = std::min(int(c.h), size.height() - y0);
        const std::uint32_t o = p.opacity;
        for (int y = top; y < bottom; ++y) {
            const std::uint8_t* s = &texels_[c.offset + (std::size_t(y) * c.w + std::size_t(left)) * 4];
            std::uint8_t* d = pixels + std::size_t(y0 + y) * bytesPerRow + std::size_t(x0 + left) * 4;
            if (saveUnder && right > left) {
                // The row is in the cache for the blend that follows.
                const std::size_t n = std::size_t(right - left) * 4;
                std::memcpy(saveUnder, d, n);
                saveUnder += n;
            }
            int x = left;
            for (; x + 2 <= right; x += 2, s += 8, d += 8)
                blendTwo(s, d, std::uint16_t(o));
            for (; x < right; ++x, s += 4, d += 4) {
                const std::uint32_t a = (s[3] * o + 128) >> 8;
                const std::uint32_t keep = 255 - a;
                d[0] = std::uint8_t(std::min<std::uint32_t>(255, ((s[0] * o + 128) >> 8) + div255(d[0] * keep)));
                d[1] = std::uint8_t(std::min<std::uint32_t>(255, ((s[1] * o + 128) >> 8) + div255(d[1] * keep)));
                d[2] = std::uint8_t(std::min<std::uint32_t>(255, ((s[2] * o + 128) >> 8) + div255(d[2] * keep)));
                d[3] = std::uint8_t(std::min<std::uint32_t>(255, a + div255(d[3] * keep)));
            }
        }
    }
}
