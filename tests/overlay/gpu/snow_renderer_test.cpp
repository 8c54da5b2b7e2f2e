// The overlay particle renderer: its ring of buffers, and what snowDraw makes of each kind.
#include "overlay/SnowRenderer.h"

#include "shaders/GPU.h"
#include "GpuTestSupport.h"
#include "OverlayGpuTestSupport.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace gputest;
using overlaygputest::TriangleParticles;

namespace {

// A simulation that writes the triangles it is given, with a bound and an atlas of its own.
class Particles final : public TriangleParticles {
public:
    int vertexBound() const override { return bound >= 0 ? bound : TriangleParticles::vertexBound(); }
    void writeVertices(SnowVertexWriter& out) override
    {
        ++writes;
        TriangleParticles::writeVertices(out);
    }
    GpuTexturePtr atlas() const override { return texture; }

    // A quad over [x0, x1] x [y0, y1] with quad-local coordinates -1 ... 1 across it.
    void quad(float x0, float y0, float x1, float y1, float kind, float aw, Float4 b)
    {
        const auto corner = [&](float x, float y, float u, float v) {
            SnowVertex s;
            s.a = {x, y, kind, aw};
            s.b = {u, v, b.z, b.w};
            return s;
        };
        const SnowVertex tl = corner(x0, y0, -1, -1), tr = corner(x1, y0, 1, -1), bl = corner(x0, y1, -1, 1),
                         br = corner(x1, y1, 1, 1);
        addQuad(tl, tr, bl, br);
    }
    // One pixel's quad with the same record at all four corners: the pixel's fragment reads
    // exactly (kind, aw, b).
    void probe(int px, int py, float kind, float aw, Float4 b)
    {
        const auto corner = [&](float x, float y) {
            SnowVertex s;
            s.a = {x, y, kind, aw};
            s.b = b;
            return s;
        };
        const float x = float(px), y = float(py);
        addQuad(corner(x, y), corner(x + 1, y), corner(x, y + 1), corner(x + 1, y + 1));
    }

    int bound = -1;   // -1: as many as there are vertices
    GpuTexturePtr texture;
    int writes = 0;
};

struct Pixel {
    float r, g, b, a;
};

class SnowRendererTest : public testing::Test {
protected:
    const GPU& gpu = GPU::shared();

    // Draws into a transparent bgra8Unorm target of w x h pixels (= points) and reads it back.
    std::vector<Pixel> draw(SnowRenderer& renderer, Particles& particles, int w, int h, float time = 0)
    {
        target = gputest::target(PixelFormat::bgra8Unorm, w, h);
        runPass(gpu.queue, GpuRenderPassDescriptor::clearing(target, {0, 0, 0, 0}),
                [&](GpuRenderEncoder& e) { renderer.encode(particles, e, QSizeF(w, h), time); });
        std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h) * 4);
        target->getBytes(bytes.data(), std::size_t(w) * 4, {0, 0, w, h});
        std::vector<Pixel> pixels;
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            pixels.push_back({bytes[i + 2] / 255.0f, bytes[i + 1] / 255.0f, bytes[i] / 255.0f, bytes[i + 3] / 255.0f});
        return pixels;
    }
    std::vector<Pixel> draw(Particles& particles, int w, int h, float time = 0)
    {
        SnowRenderer renderer(gpu);
        return draw(renderer, particles, w, h, time);
    }

    GpuTexturePtr target;
};

float smoothstep(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The alpha each kind should give, worked out by hand from its recipe (kinds 5 and 8 read a
// texture and are checked apart).
float expectedAlpha(int kind, float aw, Float4 b)
{
    const float qx = b.x, qy = b.y;
    switch (kind) {
    case 0: {
        const float r = std::max(b.w, 0.6f);
        const float d = std::hypot(qx, qy);
        const float core = (1 - smoothstep(1 - 1 / r, 1, d)) * 0.92f;
        const float halo = (1 - smoothstep(0.5f, 1.5f, std::hypot(qx, qy - 0.5f))) * (1 - core) * 0.2f;
        return (core + halo) * b.z;
    }
    case 1:
        return smoothstep(0, 1.1f, aw) * 0.97f;
    case 2:
        return (1 - qy) * (1 - qy) * 0.22f * b.z;
    case 3: {
        const float r = std::max(b.w, 0.5f);
        const float d = std::hypot(qx, qy);
        const float aa = 0.9f / r;
        const float body = 1 - smoothstep(1 - aa, 1 + 0.4f * aa, d);
        if (body <= 0)
            return 0;
        const float rim = smoothstep(0.6f, 1, d);
        const float upper = 1 - smoothstep(-0.7f, 0.35f, qy);
        const float crescent = smoothstep(0.15f, 0.75f, qy) * smoothstep(0.3f, 0.65f, d) * (1 - smoothstep(0.8f, 1, d));
        const float spec = 1 - smoothstep(0, 0.36f, std::hypot(qx + 0.3f, qy + 0.4f));
        const float edgeLight = smoothstep(0.65f, 0.95f, d) * smoothstep(-0.1f, 0.8f, qy) * 0.5f;
        const float aD = 0.06f + 0.28f * rim + 0.12f * upper;
        const float aB = std::clamp(0.6f * crescent + spec + edgeLight, 0.0f, 1.0f);
        return (aD + aB - aD * aB) * body * b.z;
    }
    case 4: {
        const float hw = std::max(b.w, 0.3f), fresh = b.z;
        const float along = qx / 6, c0 = std::floor(along);
        const auto hash = [](float c) {
            const float v = std::sin(c * 12.9898f + 4.1f) * 43758.5453f;
            return v - std::floor(v);
        };
        const float h0 = hash(c0), h1 = hash(c0 + 1);
        const float n = h0 + (h1 - h0) * smoothstep(0, 1, along - c0);
        const float wet = smoothstep(n - 0.25f, n + 0.25f, fresh * 1.3f);
        if (wet <= 0.01f)
            return 0;
        const float k = 0.45f + 0.55f * wet, s = aw / k, as = std::fabs(s), aa = 0.9f / (hw * k);
        const float body = 1 - smoothstep(1 - aa, 1 + 0.4f * aa, as);
        if (body <= 0)
            return 0;
        const float rim = smoothstep(0.35f, 1, as) * (s > 0 ? 1 : 0.7f);
        const float glint = 1 - smoothstep(0, std::max(0.35f, aa), std::fabs(s + 0.5f));
        const float aD = 0.025f + 0.12f * rim, aB = 0.13f * glint;
        return (aD + aB - aD * aB) * body * std::min(1.0f, fresh * 2.5f) * wet;
    }
    case 6: {
        const float d2 = qx * qx + qy * qy;
        if (d2 > 1)
            return 0;
        return (0.85f * std::exp(-90 * d2) + 0.12f * std::exp(-7 * d2) * (1 - d2)) * b.z;
    }
    case 7: {
        const float r = std::max(b.w, 1.0f), d = std::hypot(qx, qy), aa = 1.3f / r;
        const float body = 1 - smoothstep(1 - aa, 1 + 0.3f * aa, d);
        const float shadow =
            (1 - smoothstep(0.55f, 1.25f, std::hypot((qx - 0.06f) * 0.95f, (qy - 0.3f) * 1.25f))) * 0.26f;
        return body * b.z + shadow * (1 - body) * b.z;
    }
    }
    return -1;
}

constexpr float tolerance = 1.5f / 255;

} // namespace

TEST_F(SnowRendererTest, NothingToDrawCostsNothingAndKeepsTheRing)
{
    SnowRenderer renderer(gpu);
    Particles particles;
    particles.bound = 0;
    particles.quad(0, 0, 8, 8, 0, 0, {0, 0, 1, 4});
    const auto pixels = draw(renderer, particles, 8, 8);
    EXPECT_EQ(renderer.next(), 0);
    EXPECT_EQ(particles.writes, 0);
    for (const GpuBufferPtr& buffer : renderer.buffers())
        EXPECT_FALSE(buffer);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](const Pixel& p) { return p.a == 0; }));
}

TEST_F(SnowRendererTest, ABoundWithNothingWrittenTakesASlotAndDrawsNothing)
{
    SnowRenderer renderer(gpu);
    Particles particles;
    particles.bound = 30;
    draw(renderer, particles, 8, 8);
    EXPECT_EQ(renderer.next(), 1);
    EXPECT_EQ(particles.writes, 1);
    EXPECT_EQ(renderer.lastVertexCount(), 0u);
}

TEST_F(SnowRendererTest, BuffersGrowPerSlotAndNeverShrink)
{
    SnowRenderer renderer(gpu);
    Particles particles;
    particles.quad(0, 0, 4, 4, 0, 0, {0, 0, 1, 4});
    const auto lengths = [&] {
        std::array<std::size_t, 3> out {};
        for (std::size_t i = 0; i < 3; ++i)
            out[i] = renderer.buffers()[i] ? renderer.buffers()[i]->length() : 0;
        return out;
    };
    particles.bound = 100;   // 3,200 bytes: at least 64 KiB
    draw(renderer, particles, 8, 8);
    EXPECT_EQ(lengths(), (std::array<std::size_t, 3> {65536, 0, 0}));
    EXPECT_EQ(renderer.lastVertexCount(), 6u);
    particles.bound = 2500;   // 80,000 bytes: one and a half times that, in the next slot only
    draw(renderer, particles, 8, 8);
    EXPECT_EQ(lengths(), (std::array<std::size_t, 3> {65536, 120000, 0}));
    particles.bound = 10;
    draw(renderer, particles, 8, 8);
    EXPECT_EQ(lengths(), (std::array<std::size_t, 3> {65536, 120000, 65536}));
    const GpuBuffer* kept = renderer.buffers()[1].get();
    particles.bound = 2048;   // fits in 65,536 bytes: slot 0 is kept
    draw(renderer, particles, 8, 8);
    particles.bound = 5;      // slot 1 is never shrunk
    draw(renderer, particles, 8, 8);
    EXPECT_EQ(lengths(), (std::array<std::size_t, 3> {65536, 120000, 65536}));
    EXPECT_EQ(renderer.buffers()[1].get(), kept);
    EXPECT_EQ(renderer.next(), 2);
}

TEST_F(SnowRendererTest, AParticleAtTheOriginLandsOnTheTopLeftPixel)
{
    for (const auto& [cx, cy, px, py] : {std::array<int, 4> {0, 0, 0, 0}, std::array<int, 4> {8, 6, 7, 5}}) {
        Particles particles;
        particles.quad(float(cx) - 1, float(cy) - 1, float(cx) + 1, float(cy) + 1, 0, 0, {0, 0, 1, 1});
        const auto pixels = draw(particles, 8, 6);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const float a = pixels[std::size_t(y * 8 + x)].a;
                if (x == px && y == py)
                    EXPECT_GT(a, 0.1f) << "flake at (" << cx << ", " << cy << ")";
                else
                    EXPECT_EQ(a, 0.0f) << x << ", " << y << " for the flake at (" << cx << ", " << cy << ")";
            }
    }
}

// Alpha at the centre and at the edge of one particle of each kind, against the recipe.
TEST_F(SnowRendererTest, AlphaOfEachKindAtCentreAndEdge)
{
    struct Probe {
        int kind;
        const char* what;
        float aw;
        Float4 centre;
        Float4 edge;
        float awEdge;
    };
    const std::vector<Probe> probes = {
        {0, "flake, radius 3", 0, {0, 0, 1, 3}, {1, 0, 1, 3}, 0},
        {1, "cap 8 high: 4 pt deep / at its surface", 4, {0, 0, 0, 8}, {0, 0, 0, 8}, 0},
        {2, "cap shadow: at the base / lower edge", 0, {0, 0, 1, 0}, {0, 1, 1, 0}, 0},
        {3, "raindrop, radius 4", 1, {0, 0, 1, 4}, {1, 0, 1, 4}, 1},
        {4, "trail, half-width 3, fresh: middle / edge", 0, {0, 0, 1, 3}, {0, 0, 1, 3}, 1},
        {6, "firefly", 0, {0, 0, 1, 0}, {1, 0, 1, 0}, 0},
        {7, "snowball, radius 10", 0, {0, 0, 1, 10}, {1, 0, 1, 10}, 0},
        {8, "steam puff", 0.37f, {0, 0, 1, 0}, {1, 0, 1, 0}, 0.37f},
    };
    Particles particles;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        particles.probe(int(i), 0, float(probes[i].kind), probes[i].aw, probes[i].centre);
        particles.probe(int(i), 1, float(probes[i].kind), probes[i].awEdge, probes[i].edge);
    }
    const int w = int(probes.size());
    const auto pixels = draw(particles, w, 2);
    std::printf("kind  particle                                     centre alpha   edge alpha\n");
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        const float centre = pixels[i].a, edge = pixels[std::size_t(w) + i].a;
        std::printf("%4d  %-44s %12.3f %12.3f\n", p.kind, p.what, centre, edge);
        if (p.kind == 8) {
            // (1 - d^2)^2 times 0.5 ... 1 from the noise lattice.
            EXPECT_GE(centre, 0.5f - tolerance);
            EXPECT_LE(centre, 1.0f);
            EXPECT_EQ(edge, 0.0f);
            continue;
        }
        EXPECT_NEAR(centre, expectedAlpha(p.kind, p.aw, p.centre), tolerance) << p.what;
        EXPECT_NEAR(edge, expectedAlpha(p.kind, p.awEdge, p.edge), tolerance) << p.what;
    }

    // Kind 5 reads its atlas: a round sprite, opaque in the middle, clear at its border.
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 8, 8);
    descriptor.usage = textureUsageShaderRead;
    Particles leaves;
    leaves.texture = device().makeTexture(descriptor);
    ASSERT_TRUE(leaves.texture);
    std::vector<std::uint8_t> texels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = std::hypot(x - 3.5, y - 3.5) < 3;
            texels.insert(texels.end(), {std::uint8_t(inside ? 120 : 0), std::uint8_t(inside ? 160 : 0), 0,
                                         std::uint8_t(inside ? 255 : 0)});
        }
    leaves.texture->replace({0, 0, 8, 8}, 0, texels.data(), 32);
    leaves.probe(0, 0, 5, 1, {0.5f, 0.5f, 1, 0});
    leaves.probe(0, 1, 5, 1, {0.5f / 8, 0.5f, 1, 0});
    const auto leaf = draw(leaves, 1, 2);
    std::printf("%4d  %-44s %12.3f %12.3f\n", 5, "leaf sprite (atlas middle / border texel)", leaf[0].a, leaf[1].a);
    EXPECT_NEAR(leaf[0].a, 1.0f, tolerance);
    EXPECT_EQ(leaf[1].a, 0.0f);
    // What the recipes promise, in plain numbers.
    EXPECT_NEAR(pixels[std::size_t(w)].a, 0.065f, tolerance);    // a flake's edge: its faint halo only
    EXPECT_NEAR(pixels[0].a, 0.936f, tolerance);                 // core 0.92 and the halo
    EXPECT_EQ(pixels[std::size_t(w) + 1].a, 0.0f);               // the very top of a cap
    EXPECT_NEAR(pixels[2].a, 0.22f, tolerance);
    EXPECT_EQ(pixels[std::size_t(w) + 5].a, 0.0f);               // a firefly's edge is dropped
    EXPECT_NEAR(pixels[6].a, 1.0f, tolerance);                   // a snowball's middle is opaque
}

TEST_F(SnowRendererTest, CapsAreOpaqueFromOnePointOneBelowTheirSurface)
{
    Particles particles;
    const float depths[] = {0, 0.3f, 0.55f, 1.1f, 2, 9};
    for (int i = 0; i < 6; ++i)
        particles.probe(i, 0, 1, depths[i], {0, 0, 0, 6});
    const auto pixels = draw(particles, 6, 1);
    EXPECT_EQ(pixels[0].a, 0.0f);
    EXPECT_NEAR(pixels[2].a, 0.97f * 0.5f, tolerance);
    for (int i = 3; i < 6; ++i)
        EXPECT_NEAR(pixels[std::size_t(i)].a, 0.97f, tolerance) << depths[i];
}

TEST_F(SnowRendererTest, LeavesComeFromTheAtlasAndCastShadows)
{
    // A 4 x 4 atlas of one premultiplied colour.
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, 4, 4);
    descriptor.usage = textureUsageShaderRead;
    GpuTexturePtr atlas = device().makeTexture(descriptor);
    ASSERT_TRUE(atlas);
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 16; ++i)
        texels.insert(texels.end(), {150, 100, 50, 200});
    atlas->replace({0, 0, 4, 4}, 0, texels.data(), 16);

    Particles particles;
    particles.texture = atlas;
    particles.probe(0, 0, 5, 1.0f, {0.5f, 0.5f, 1, 0});
    particles.probe(1, 0, 5, 0.8f, {0.5f, 0.5f, 1, 0});     // darkened to 80 %
    particles.probe(2, 0, 5, -0.5f, {0.5f, 0.5f, 1, 0});    // a shadow of half the sprite's alpha
    particles.probe(3, 0, 5, 1.0f, {0.5f, 0.5f, 0.5f, 0});  // half opacity
    const auto p = draw(particles, 4, 1);
    EXPECT_NEAR(p[0].r, 150 / 255.0f, tolerance);
    EXPECT_NEAR(p[0].a, 200 / 255.0f, tolerance);
    EXPECT_NEAR(p[1].r, 0.8f * 150 / 255.0f, tolerance);
    EXPECT_NEAR(p[1].g, 0.8f * 100 / 255.0f, tolerance);
    EXPECT_NEAR(p[1].a, 200 / 255.0f, tolerance);
    EXPECT_NEAR(p[2].a, 0.5f * 200 / 255.0f, tolerance);
    EXPECT_NEAR(p[2].r, 0.03f * 0.5f * 200 / 255.0f, tolerance);
    EXPECT_NEAR(p[3].a, 0.5f * 200 / 255.0f, tolerance);
    EXPECT_NEAR(p[3].r, 0.5f * 150 / 255.0f, tolerance);
}

TEST_F(SnowRendererTest, SteamIsLumpyFromTheNoiseLattice)
{
    // Without an atlas the noise lattice is bound: the puff's middle varies between half and
    // full opacity from point to point. An empty texture would give exactly half everywhere.
    Particles particles;
    for (int i = 0; i < 64; ++i)
        particles.probe(i % 16, i / 16, 8, 0.37f, {0, 0, 1, 0});
    particles.probe(0, 4, 8, 0, {0.6f, 0.8f, 1, 0});   // at the edge: nothing
    const auto pixels = draw(particles, 16, 5, 2.0f);
    float lowest = 1, highest = 0;
    for (int i = 0; i < 64; ++i) {
        lowest = std::min(lowest, pixels[std::size_t(i)].a);
        highest = std::max(highest, pixels[std::size_t(i)].a);
    }
    EXPECT_GE(lowest, 0.5f - tolerance);
    EXPECT_LE(highest, 1.0f);
    EXPECT_GT(highest - lowest, 0.1f);
    EXPECT_EQ(pixels[std::size_t(4 * 16)].a, 0.0f);
}

TEST_F(SnowRendererTest, OutputIsPremultiplied)
{
    Particles particles;
    const std::vector<std::pair<int, Float4>> kinds = {{0, {0.2f, 0.1f, 1, 3}}, {3, {0.1f, 0.5f, 1, 4}},
                                                       {6, {0.1f, 0.1f, 1, 0}}, {7, {0.3f, -0.2f, 1, 10}},
                                                       {8, {0.2f, 0.2f, 1, 0}}, {2, {0, 0.3f, 1, 0}}};
    for (std::size_t i = 0; i < kinds.size(); ++i)
        particles.probe(int(i), 0, float(kinds[i].first), 2, kinds[i].second);
    const auto pixels = draw(particles, int(kinds.size()), 1);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const Pixel& p = pixels[i];
        EXPECT_GT(p.a, 0.0f) << kinds[i].first;
        // Firefly light is mostly added: its colour may exceed its alpha.
        if (kinds[i].first != 6) {
            EXPECT_LE(std::max({p.r, p.g, p.b}), p.a + tolerance) << kinds[i].first;
        }
    }
}

// A picture of every kind, to look at: VELMORA_SNOW_PNG=<file>.
TEST_F(SnowRendererTest, PictureOfEveryKind)
{
    const QByteArray file = qgetenv("VELMORA_SNOW_PNG");
    if (file.isEmpty())
        GTEST_SKIP() << "set VELMORA_SNOW_PNG to a file name to get the picture";
    Particles particles;
    // Caps on a ledge: a 120-point column 8 high, drawn as depth-graded quads, and its shadow.
    for (int i = 0; i < 120; ++i) {
        const float x = 20 + float(i), h = 6 + 2 * std::sin(float(i) * 0.08f);
        SnowVertex tl, tr, bl, br;
        tl.a = {x, 60 - h, 1, 0};
        tr.a = {x + 1, 60 - h, 1, 0};
        bl.a = {x, 60, 1, h};
        br.a = {x + 1, 60, 1, h};
        for (SnowVertex* v : {&tl, &tr, &bl, &br})
            v->b = {0, 0, 0, h};
        particles.vertices.insert(particles.vertices.end(), {tl, tr, bl, tr, br, bl});
        SnowVertex stl, str, sbl, sbr;
        stl.a = {x, 60, 2, 0};
        str.a = {x + 1, 60, 2, 0};
        sbl.a = {x, 66, 2, 0};
        sbr.a = {x + 1, 66, 2, 0};
        stl.b = str.b = {0, 0, 1, 0};
        sbl.b = sbr.b = {0, 1, 1, 0};
        particles.vertices.insert(particles.vertices.end(), {stl, str, sbl, str, sbr, sbl});
    }
    for (int i = 0; i < 12; ++i) {
        const float x = 20 + float(i) * 22, y = 100 + 10 * std::sin(float(i));
        const float r = 2 + float(i % 4);
        particles.quad(x - r, y - r, x + r, y + r, 0, 0, {0, 0, 1, r});
    }
    particles.quad(180, 20, 196, 44, 3, 1.6f, {0, 0, 1, 8});
    particles.quad(210, 24, 226, 40, 3, 1, {0, 0, 1, 8});
    particles.quad(244, 10, 252, 60, 4, 0, {0, 0, 0.8f, 4});
    particles.quad(30, 130, 60, 160, 6, 0, {0, 0, 1, 0});
    particles.quad(90, 125, 130, 165, 7, 0.7f, {0, 0, 1, 20});
    particles.quad(150, 120, 190, 160, 8, 0.3f, {0, 0, 0.8f, 0});
    const int w = 280, h = 180;
    SnowRenderer renderer(gpu);
    // Over a dark blue and a white half, as on a desktop.
    target = gputest::target(PixelFormat::bgra8Unorm, w, h);
    runPass(gpu.queue, GpuRenderPassDescriptor::clearing(target, {0.08, 0.1, 0.2, 1}),
            [&](GpuRenderEncoder& e) { renderer.encode(particles, e, QSizeF(w, h), 1.0f); });
    QImage picture = target->toImage().scaled(w * 3, h * 3);
    ASSERT_TRUE(picture.save(QString::fromLocal8Bit(file)));
}
