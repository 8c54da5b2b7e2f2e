/*
 * Checks GLSL helper functions by running them on the GPU and comparing the numbers with CPU
 * references or values worked out by hand. A fixture appends probe functions to the shader source
 * and builds one pipeline that evaluates a chosen helper at a list of points. Each point takes one
 * column of a small target and each result component one row, with the float's four bytes stored
 * as one RGBA pixel. The tests pass points and arguments to run(), which draws, reads back and
 * reassembles the floats. Two tests also draw real shapes and inspect the pixels.
 */
#include "shaders/GPU.h"
#include "shaders/ShaderSource.h"

#include "NoiseReference.h"
#include "platform/gpu/GpuTestSupport.h"

#include <QDir>
#include <QImage>

#include <array>
#include <cmath>
#include <cstring>

using namespace gputest;
namespace ref = noiseref;

namespace {

// Probes appended to the library: each pixel evaluates one helper at one point and writes
// one float of the result as its four bytes, so the value comes back exactly.
const std::string probes = R"(
// section: probes.glsl
layout(std140) uniform ProbeArgs_f0 { int probeWhich; int probeOctaves; float probeA; float probeB; };
uniform samplerBuffer probePoints_f1;
uniform sampler2D probeLattice_f0_linearRepeat;

#ifdef STAGE_FRAGMENT
vec4 probe()
{
    ivec2 px = ivec2(gl_FragCoord.xy);
    vec4 pt = texelFetch(probePoints_f1, px.x);
    vec2 p = pt.xy;
    vec4 r = vec4(0.0);
    ivec2 cell = ivec2(0);
    float h = 0.0;
    if (probeWhich == 0) r.x = hash2i(ivec2(floor(p)));
    else if (probeWhich == 1) r.x = vnoise(p);
    else if (probeWhich == 2) r.x = fbm(p, probeOctaves);
    else if (probeWhich == 3) r.x = gnoise(p);
    else if (probeWhich == 4) r.x = ridged(p, probeOctaves);
    else if (probeWhich == 5) { r.xy = voronoi(p, cell); r.zw = vec2(cell); }
    else if (probeWhich == 6) r.xy = grad2(ivec2(floor(p)));
    else if (probeWhich == 7) r.x = vnoiseT(probeLattice_f0_linearRepeat, p);
    else if (probeWhich == 8) r.x = fbmT(probeLattice_f0_linearRepeat, p, probeOctaves);
    else if (probeWhich == 9) r.x = hashT(probeLattice_f0_linearRepeat, ivec2(floor(p)));
    else if (probeWhich == 10) { r.xy = voronoiT(probeLattice_f0_linearRepeat, p, cell); r.zw = vec2(cell); }
    else if (probeWhich == 11) r = fullscreenVertex(int(p.x), 0).position;
    else if (probeWhich == 12) r = rectVertexAt(int(p.x), vec4(0.0, 0.0, probeA, probeB), vec2(probeA, probeB)).position;
    else if (probeWhich == 13) r.xyz = flameRamp(p.x);
    else if (probeWhich == 14) r.xyz = fireRamp(p.x);
    else if (probeWhich == 15) r = flameField(p, vec2(0.0), 10.0, 20.0, pt.z, pt.w);
    else if (probeWhich == 16) r = fireBody(probeLattice_f0_linearRepeat, p, vec2(0.0), 30.0, 60.0, pt.z, pt.w, 1.0);
    else if (probeWhich == 17) r = coalBed(p, 100.0, 60.0, probeA, pt.z, vec3(1.0), false, probeLattice_f0_linearRepeat);
    else if (probeWhich == 18) { r.x = sdSeg(p, vec2(0.0), vec2(4.0, 0.0), h); r.y = h; r.z = cov(pt.z, pt.w); }
    else if (probeWhich == 19) { r = vec4(0.2, 0.1, 0.0, 0.5); over(r, vec3(1.0, 0.5, 0.25), 0.5); }
    else if (probeWhich == 20) {
        r = vec4(0.1, 0.2, 0.3, 0.4);
        drawLog(r, p, vec2(0.0), vec2(40.0, 0.0), 8.0, 0.5, 0.5, 0.5, pt.z, 1.0, 1.0);
        drawStone(r, p, vec2(80.0, 0.0), vec2(10.0, 7.0), 1.0, 0.5, 0.5, 1.0);
    }
    uint u = floatBitsToUint(r[px.y]);
    return vec4(float(u & 255u), float((u >> 8) & 255u), float((u >> 16) & 255u), float(u >> 24)) / 255.0;
}

vec4 white() { return vec4(1.0); }

// A small fireplace made of the helpers, in points with y up, to look at.
vec4 picture()
{
    vec2 p = vec2(gl_FragCoord.x, 200.0 - gl_FragCoord.y);
    float t = 1.7;
    vec4 acc = vec4(0.0);
    for (int i = 0; i < 6; ++i) {
        float a = 0.35 + float(i) * 2.44 / 5.0;
        drawStone(acc, p, vec2(92.0, 26.0) + vec2(50.0 * cos(a), 9.0 * sin(a) - 6.0), vec2(9.5, 6.5), float(i + 1), 0.6, 0.4, 1.0);
    }
    vec4 bed = coalBed(p - vec2(92.0, 14.0), 160.0, 60.0, 0.9, t, vec3(1.0), false, probeLattice_f0_linearRepeat);
    acc = bed + acc * (1.0 - bed.a);
    drawLog(acc, p, vec2(128.0, 21.0), vec2(60.0, 33.0), 8.5, 0.4, 0.8, 0.6, t, 1.0, 1.0);
    vec4 body = fireBody(probeLattice_f0_linearRepeat, p, vec2(92.0, 24.0), 40.0, 110.0, t, 0.0, 1.0);
    acc = body + acc * (1.0 - body.a);
    drawLog(acc, p, vec2(58.0, 20.0), vec2(124.0, 30.0), 8.5, 0.2, 0.8, 0.8, t, 1.0, 1.0);
    vec4 flame = flameField(p, vec2(210.0, 20.0), 16.0, 90.0, t, 0.0);
    over(acc, flame.rgb, flame.a);
    for (int i = 0; i < 5; ++i) {
        float a = 3.6 + float(i) * 2.2 / 4.0;
        drawStone(acc, p, vec2(92.0, 26.0) + vec2(52.0 * cos(a), 10.0 * sin(a) - 5.0), vec2(10.5, 7.0), float(i + 11), 0.5, 0.4, 1.0);
    }
    return acc;
}
#endif
)";

// CPU side of the std140 block ProbeArgs_f0. Its bytes are uploaded as they lie, so the order int,
// int, float, float must stay the same in both places: the members sit at offsets 0, 4, 8 and 12.
// What a and b mean depends on the probe: a viewport and rectangle size for probe 12, the heat of
// the bed for probe 17.
struct ProbeArgs {
    std::int32_t which;
    std::int32_t octaves;
    float a;
    float b;
};
// Guards only the size; swapping two members of equal width would still pass here and feed the
// probes wrong arguments.
static_assert(sizeof(ProbeArgs) == 16);

// Googletest makes a new fixture object for each test, so the GPU, library and pipeline are
// rebuilt each time and no state carries over between tests.
class ShaderHelpers : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can use the device and
    // pipeline without checking them again.
    void SetUp() override
    {
        // The device and the library are given the same concatenated text. The probes come last
        // because they call helpers that must be declared before them, and their raw string opens
        // with a line break, so its section marker starts on a line of its own.
        made_ = GPU::make(std::string(ShaderSource::text()) + probes);
        ASSERT_TRUE(made_.gpu) << made_.error.toStdString();
        library_ = library(std::string(ShaderSource::text()) + probes);
        // The format must be 8-bit unorm: the probe writes byte / 255, and the conversion back to
        // a byte restores the same number, so float bits survive the trip. An sRGB format or
        // blending would corrupt them.
        probe_ = pipeline(library_, "fullscreenVertex", "probe", { { PixelFormat::rgba8Unorm } });
        ASSERT_TRUE(probe_);
    }

    // One four-float result per point.
    std::vector<std::array<float, 4>> run(int which, const std::vector<Float4>& points, ProbeArgs args = {})
    {
        // Overwrites whatever the caller put in the first member, which is why callers that need
        // other arguments write { 0, 4, 0, 0 } with a placeholder 0 in front.
        args.which = which;
        const int n = int(points.size());
        // One column per point and four rows, for x, y, z and w of the result; the shader uses its
        // pixel's x as the point index and its y as the component index.
        auto t = target(PixelFormat::rgba8Unorm, n, 4);
        runPass(made_.gpu->queue, GpuRenderPassDescriptor::clearing(t, {}), [&](GpuRenderEncoder& e) {
            // Slot numbers match the suffixes in the probe source: bytes at 0 feed ProbeArgs_f0,
            // bytes at 1 feed probePoints_f1, and texture 0 feeds the lattice sampler. The texture
            // is bound for all probes, though only some of them sample it.
            e.setPipelineState(probe_);
            e.setFragmentBytes(args, 0);
            e.setFragmentBytes(points.data(), points.size() * sizeof(Float4), 1);
            e.setFragmentTexture(made_.gpu->noiseTex, 0);
            // No vertex data is bound: fullscreenVertex derives its positions from the vertex
            // index.
            e.drawPrimitives(PrimitiveType::triangle, 0, 3);
        });
        // Four rows of n pixels at four bytes each, so 16 bytes per point.
        std::vector<std::uint8_t> bytes(std::size_t(n) * 16);
        t->getBytes(bytes.data(), std::size_t(n) * 4, { 0, 0, n, 4 });
        std::vector<std::array<float, 4>> out(static_cast<std::size_t>(n));
        // Turns rows of components back into one array per point. With 14 points, component 2 of
        // point 3 starts at byte (2 * 14 + 3) * 4 = 124. The shader puts the lowest byte in red,
        // so the plain copy rebuilds the float on a little-endian host.
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < n; ++x)
                std::memcpy(&out[std::size_t(x)][std::size_t(row)], &bytes[(std::size_t(row) * std::size_t(n) + std::size_t(x)) * 4], 4);
        return out;
    }

    // Declared first, hence destroyed last: the pipeline and library are released before the
    // device they came from.
    GPU::Made made_;
    GpuLibraryPtr library_;
    GpuPipelinePtr probe_;
};

// Sample points on both sides of zero, on lattice lines, and far out.
const std::vector<Float4> points {
    { -3.7f, 2.2f, 0, 0 },      { 0.5f, 0.5f, 0, 0 },     { -0.25f, -100.6f, 0, 0 }, { 123.4f, -56.7f, 0, 0 },
    { 255.9f, 0.1f, 0, 0 },     { -256.3f, 300.2f, 0, 0 }, { 17.01f, -0.99f, 0, 0 }, { 1000.5f, 2000.25f, 0, 0 },
    { 0.0f, 0.0f, 0, 0 },       { -0.001f, 5.5f, 0, 0 },  { 7.3f, 7.3f, 0, 0 },      { -12.5f, -12.5f, 0, 0 },
    { 3.0f, -4.0f, 0, 0 },      { 200.75f, 13.125f, 0, 0 },
};

// Drops z and w, which are not part of the position; some probes read them as time and seed.
ref::V2 at(const Float4& p) { return { p.x, p.y }; }

} // namespace

// The integer hash must match bit for bit, while the noises built on it get small tolerances
// because GPU and CPU may round the interpolation differently.
TEST_F(ShaderHelpers, IntegerHashNoiseMatchesTheCpu)
{
    const auto hash = run(0, points);
    const auto value = run(1, points);
    // Four octaves here and three for the ridged noise below; the reference calls must be given
    // the same counts.
    const auto fractal = run(2, points, { 0, 4, 0, 0 });
    const auto gradient = run(3, points);
    const auto ridge = run(4, points, { 0, 3, 0, 0 });
    const auto grads = run(6, points);
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << points[i].x << ", " << points[i].y);
        const ref::V2 p = at(points[i]);
        // floor, not a bare cast: -3.7 belongs to cell -4, while int(-3.7) gives -3. The probe
        // floors in the same way before it calls the hash.
        const int cx = int(std::floor(p.x)), cy = int(std::floor(p.y));
        EXPECT_EQ(hash[i][0], ref::hash2i(cx, cy));
        EXPECT_GE(hash[i][0], 0.0f);
        EXPECT_LE(hash[i][0], 1.0f);
        EXPECT_NEAR(value[i][0], ref::vnoise(p), 2e-6);
        EXPECT_NEAR(fractal[i][0], ref::fbm(p, 4), 1e-5);
        EXPECT_NEAR(gradient[i][0], ref::gnoise(p), 1e-4);
        EXPECT_NEAR(ridge[i][0], ref::ridged(p, 3), 1e-4);
        const ref::V2 g = ref::grad2(cx, cy);
        EXPECT_NEAR(grads[i][0], g.x, 1e-4);
        EXPECT_NEAR(grads[i][1], g.y, 1e-4);
        // Gradients must have unit length; this holds the shader to that without relying on the
        // reference.
        EXPECT_NEAR(std::hypot(grads[i][0], grads[i][1]), 1.0, 1e-4);
    }
}

// Runs the cell search twice, once on the integer hash and once on the noise texture, each against
// its own reference. Results come back as nearest distance, border distance and the two cell
// coordinates.
TEST_F(ShaderHelpers, CellNoiseMatchesTheCpu)
{
    // Copied so that the extra points stay out of the other tests' shared list.
    std::vector<Float4> corners = points;
    corners.push_back({ 4.0f, -2.0f, 0, 0 });   // on lattice corners
    corners.push_back({ -1.0f, -1.0f, 0, 0 });
    const auto cells = run(5, corners);
    const auto cellsT = run(10, corners);
    const auto lattice = ref::lattice();
    for (std::size_t i = 0; i < corners.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << corners[i].x << ", " << corners[i].y);
        const ref::Cell c = ref::voronoi(at(corners[i]));
        EXPECT_NEAR(cells[i][0], c.nearest, 1e-5);
        EXPECT_NEAR(cells[i][1], c.border, 1e-5);
        // Cell coordinates are small whole numbers, which floats hold exactly, so no tolerance is
        // needed; picking a neighbouring cell fails outright.
        EXPECT_EQ(cells[i][2], float(c.cx));
        EXPECT_EQ(cells[i][3], float(c.cy));
        // These two checks hold whatever the reference says, so an error shared by both sides
        // would still be caught.
        EXPECT_TRUE(std::isfinite(cells[i][0]));
        EXPECT_GE(cells[i][1], 0.0f);
        const ref::Cell t = ref::voronoiT(lattice, at(corners[i]));
        EXPECT_NEAR(cellsT[i][0], t.nearest, 1e-5);
        EXPECT_NEAR(cellsT[i][1], t.border, 1e-5);
        EXPECT_EQ(cellsT[i][2], float(t.cx));
        EXPECT_EQ(cellsT[i][3], float(t.cy));
    }
}

// The lattice versions agree with the lattice's bytes, and with the integer hash itself
// where the lattice holds it (0 to 255), within the 8-bit steps of the texture.
TEST_F(ShaderHelpers, LatticeNoiseMatchesTheCpuWithinEightBits)
{
    const auto value = run(7, points);
    const auto fractal = run(8, points, { 0, 4, 0, 0 });
    const auto texel = run(9, points);
    const auto lattice = ref::lattice();
    // One level of an 8-bit channel, about 0.0039.
    const double step = 1.0 / 255;
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "point " << points[i].x << ", " << points[i].y);
        const ref::V2 p = at(points[i]);
        const int cx = int(std::floor(p.x)), cy = int(std::floor(p.y));
        // The tolerance is far below one level, so a single texel off by one step fails. The
        // filtered values below get a full step, since texture filtering has limited precision of
        // its own.
        EXPECT_NEAR(texel[i][0], ref::hashT(lattice, cx, cy), 1e-6);
        EXPECT_NEAR(value[i][0], ref::vnoiseT(lattice, p), step);
        EXPECT_NEAR(fractal[i][0], ref::fbmT(lattice, p, 4), step);
        // The bound is 255, not 256, so that the next cell over also lies within 0 to 255: x =
        // 255.9 would need column 256. Four of the shared points qualify, among them (200.75,
        // 13.125).
        if (p.x >= 0 && p.y >= 0 && p.x < 255 && p.y < 255) {
            EXPECT_NEAR(value[i][0], ref::vnoise(p), 2 * step);
            EXPECT_NEAR(texel[i][0], ref::hash2i(cx, cy), step);
        }
    }
}

// fullscreenVertex and rectVertex in GL's clip space, where y = -1 is row 0, the top:
// the original's (-1, 1) top-left corner is (-1, -1) here.
TEST_F(ShaderHelpers, VertexFunctionsPlaceRowZeroAtTheTop)
{
    // Only x matters here: it carries the vertex index to the probe.
    const std::vector<Float4> ids { { 0, 0, 0, 0 }, { 1, 0, 0, 0 }, { 2, 0, 0, 0 }, { 3, 0, 0, 0 } };
    const auto full = run(11, ids);
    // One oversized triangle: its long edge runs from (3, -1) to (-1, 3) and passes through (1,
    // 1), so the whole clip square lies inside.
    EXPECT_EQ(full[0], (std::array<float, 4> { -1, -1, 0, 1 }));
    EXPECT_EQ(full[1], (std::array<float, 4> { 3, -1, 0, 1 }));
    EXPECT_EQ(full[2], (std::array<float, 4> { -1, 3, 0, 1 }));
    // The 64 x 32 size serves as both rectangle and viewport, so the rectangle's corners must land
    // exactly on -1 and 1.
    const auto rect = run(12, ids, { 0, 0, 64, 32 });
    EXPECT_EQ(rect[0], (std::array<float, 4> { -1, -1, 0, 1 }));   // top left
    EXPECT_EQ(rect[1], (std::array<float, 4> { 1, -1, 0, 1 }));    // top right
    EXPECT_EQ(rect[3], (std::array<float, 4> { 1, 1, 0, 1 }));     // bottom right

    // Drawn: rect (0, 0, 10, 5) fills exactly the top-left 10 x 5 pixels.
    auto whiteRect = pipeline(library_, "rectVertex", "white", { { PixelFormat::rgba8Unorm } });
    auto t = target(PixelFormat::rgba8Unorm, 32, 16);
    runPass(made_.gpu->queue, GpuRenderPassDescriptor::clearing(t, { 0, 0, 0, 0 }), [&](GpuRenderEncoder& e) {
        e.setPipelineState(whiteRect);
        // Slot 0 takes the rectangle in pixels and slot 1 the viewport size that scales it to clip
        // space. The four strip vertices make two triangles.
        e.setVertexBytes(Float4 { 0, 0, 10, 5 }, 0);
        e.setVertexBytes(Float2 { 32, 16 }, 1);
        e.drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
    });
    const QImage image = t->toImage();
    int wrong = 0;
    // Counts pixels that are white outside the rectangle or not white inside it, so both spill and
    // gaps show up; 50 of the 512 should be white.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            wrong += (image.pixel(x, y) == qRgba(255, 255, 255, 255)) != (x < 10 && y < 5);
    EXPECT_EQ(wrong, 0);

    // The full-screen triangle covers every pixel.
    auto whiteFull = pipeline(library_, "fullscreenVertex", "white", { { PixelFormat::rgba8Unorm } });
    // Clearing again matters: the rectangle left white pixels that would hide gaps in the
    // triangle.
    runPass(made_.gpu->queue, GpuRenderPassDescriptor::clearing(t, { 0, 0, 0, 0 }), [&](GpuRenderEncoder& e) {
        e.setPipelineState(whiteFull);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    });
    const QImage all = t->toImage();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            wrong += all.pixel(x, y) != qRgba(255, 255, 255, 255);
    EXPECT_EQ(wrong, 0);
}

TEST_F(ShaderHelpers, RampsCoverageAndCompositing)
{
    // Linear mix without clamping, like GLSL's mix; the ramps clamp with sat where they need it.
    auto mix3 = [](std::array<float, 3> a, std::array<float, 3> b, float t) {
        return std::array<float, 3> { a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t };
    };
    auto sat = [](float x) { return std::clamp(x, 0.0f, 1.0f); };
    // Three linear pieces with joints at 0.33 and 0.66. For t = 0.4 the fraction is 0.07 / 0.33 =
    // 0.212, so green is 0.36 + 0.34 * 0.212 = 0.432. Past 1 the last piece clamps: t = 1.3 gives
    // c4.
    auto flameRamp = [&](float t) {
        const std::array<float, 3> c1 { 0.50f, 0.05f, 0.02f }, c2 { 1.0f, 0.36f, 0.04f }, c3 { 1.0f, 0.70f, 0.20f }, c4 { 1.0f, 0.96f, 0.80f };
        if (t < 0.33f) return mix3(c1, c2, t / 0.33f);
        if (t < 0.66f) return mix3(c2, c3, (t - 0.33f) / 0.33f);
        return mix3(c3, c4, sat((t - 0.66f) / 0.34f));
    };
    // Four equal pieces, so 4 * (h - start) runs from 0 to 1 in each. For h = 0.4 the fraction is
    // 0.6 and green is 0.20 + 0.27 * 0.6 = 0.362.
    auto fireRamp = [&](float h) {
        const std::array<float, 3> c0 { 0.42f, 0.04f, 0.01f }, c1 { 0.92f, 0.20f, 0.03f }, c2 { 1.0f, 0.47f, 0.07f },
            c3 { 1.0f, 0.74f, 0.26f }, c4 { 1.0f, 0.94f, 0.76f };
        if (h < 0.25f) return mix3(c0, c1, 4 * h);
        if (h < 0.5f) return mix3(c1, c2, 4 * (h - 0.25f));
        if (h < 0.75f) return mix3(c2, c3, 4 * (h - 0.5f));
        return mix3(c3, c4, sat(4 * (h - 0.75f)));
    };
    std::vector<Float4> ts;
    // One list for both ramps: it hits joints of each, where a wrong comparison or offset would
    // show as a jump, and 1.3 tests the clamp.
    for (float t : { 0.0f, 0.1f, 0.25f, 0.33f, 0.4f, 0.5f, 0.66f, 0.7f, 0.8f, 0.9f, 1.0f, 1.3f })
        ts.push_back({ t, 0, 0, 0 });
    const auto flame = run(13, ts);
    const auto fire = run(14, ts);
    for (std::size_t i = 0; i < ts.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(flame[i][k], flameRamp(ts[i].x)[k], 1e-5) << "flameRamp(" << ts[i].x << ")";
            EXPECT_NEAR(fire[i][k], fireRamp(ts[i].x)[k], 1e-5) << "fireRamp(" << ts[i].x << ")";
        }

    // sdSeg from (0, 0) to (4, 0): distance and where; cov(d, px).
    const auto seg = run(18, { { 2, 3, 0, 1 }, { -3, 4, -2, 1 }, { 7, 0, 2, 1 }, { 4, 0, 0.25f, 0.5f } });
    // (2, 3) projects onto the middle of the segment, so the distance is 3 and the position 0.5.
    // The third value is separate: coverage computed from z and w, here 0.5 for a distance of 0,
    // right on the edge.
    EXPECT_NEAR(seg[0][0], 3, 1e-6);
    EXPECT_NEAR(seg[0][1], 0.5, 1e-6);
    EXPECT_NEAR(seg[0][2], 0.5, 1e-6);
    // (-3, 4) lies before the start, so the position clamps to 0 and the distance is measured to
    // the end point: sqrt(9 + 16) = 5.
    EXPECT_NEAR(seg[1][0], 5, 1e-6);
    EXPECT_EQ(seg[1][1], 0.0f);
    EXPECT_EQ(seg[1][2], 1.0f);
    // Past the far end: 7 - 4 = 3, with the position clamped to 1.
    EXPECT_NEAR(seg[2][0], 3, 1e-6);
    EXPECT_EQ(seg[2][1], 1.0f);
    EXPECT_EQ(seg[2][2], 0.0f);
    // The expected coverages fit 0.5 - d / px clamped to 0..1; here 0.5 - 0.25 / 0.5 = 0, the
    // point where the soft edge just runs out.
    EXPECT_NEAR(seg[3][2], 0.0, 1e-6);

    const auto over = run(19, { { 0, 0, 0, 0 } });
    // The result is premultiplied: red is 1.0 * 0.5 + 0.2 * (1 - 0.5) = 0.6, and alpha is 0.5 +
    // 0.5 * 0.5 = 0.75.
    EXPECT_NEAR(over[0][0], 0.6, 1e-6);
    EXPECT_NEAR(over[0][1], 0.3, 1e-6);
    EXPECT_NEAR(over[0][2], 0.125, 1e-6);
    EXPECT_NEAR(over[0][3], 0.75, 1e-6);
}

// Flames and fire bodies are fully transparent outside their bounds, whatever the noise.
TEST_F(ShaderHelpers, FireShapesStayInsideTheirBounds)
{
    // Each point carries time in z and seed in w. Three times and two seeds give six combinations,
    // so 24 points per shape.
    std::vector<Float4> outsideFlame, outsideBody;
    for (float t : { 0.0f, 1.3f, 57.0f })
        for (float seed : { 0.0f, 4.1f }) {
            // flameField: base (0, 0), 10 wide, 20 high.
            outsideFlame.push_back({ 0, -6.5f, t, seed });     // q.y below -0.3
            // 25.5 / 20 = 1.275, just past the limit; the points sit close to the bounds so that a
            // slightly wider shape fails.
            outsideFlame.push_back({ 3, 25.5f, t, seed });     // q.y above 1.25
            outsideFlame.push_back({ 16.5f, 5, t, seed });     // |q.x| beyond 1.6
            outsideFlame.push_back({ -16.5f, 10, t, seed });
            // fireBody: base (0, 0), half width 30, 60 high.
            outsideBody.push_back({ 0, -18.5f, t, seed });
            // 84.5 / 60 = 1.408 of the height; the side points below lie at 44 / 30 = 1.467 half
            // widths.
            outsideBody.push_back({ 0, 84.5f, t, seed });
            outsideBody.push_back({ 44, 10, t, seed });
            outsideBody.push_back({ -44, 10, t, seed });
        }
    // Colour must be zero too, not just alpha: the result is composited as premultiplied, so
    // leftover colour would add light even at alpha 0.
    for (const auto& r : run(15, outsideFlame))
        EXPECT_EQ(r, (std::array<float, 4> { 0, 0, 0, 0 }));
    for (const auto& r : run(16, outsideBody))
        EXPECT_EQ(r, (std::array<float, 4> { 0, 0, 0, 0 }));

    // At the root of the flame it burns.
    const auto root = run(15, { { 0, 2, 0, 0 }, { 0.5f, 3, 1, 4.1f } });
    // Without this, a shader that draws nothing would pass the bounds checks above.
    EXPECT_GT(root[0][3], 0.5f);
    EXPECT_GT(root[1][3], 0.5f);
    EXPECT_LE(root[0][3], 1.0f);
}

// A coal bed that has not burned gives only its floor light, with no alpha.
TEST_F(ShaderHelpers, ColdCoalBedGivesOnlyTheFloorLight)
{
    const auto lattice = ref::lattice();
    const std::vector<Float4> where { { 0, 3, 0, 0 }, { 10, 2, 5, 0 }, { -20, 0, 1, 0 } };
    // Barely above zero, so the light is tiny but still measurable: at most about 0.00016 near the
    // centre, against a tolerance of 0.000001.
    const float hot = 0.001f;
    const auto cold = run(17, where, { 0, 0, hot, 0 });
    for (std::size_t i = 0; i < where.size(); ++i) {
        // Position in an ellipse centred at (0, 3) with half axes 27 and 3.3, from a bed 100 wide
        // and 60 high. The first sample is its centre, where both are 0.
        const float qx = where[i].x / (0.27f * 100), qy = (where[i].y - 0.05f * 60) / (0.055f * 60);
        // Noise between 0 and 1 shifts the distance by at most 0.15 either way, which makes the
        // edge uneven.
        const float e = std::hypot(qx, qy) + (ref::vnoiseT(lattice, { 0.12f * where[i].x, 0.12f * where[i].y }) - 0.5f) * 0.3f;
        const float under = hot * 0.16f * std::exp(-1.2f * e * e);
        EXPECT_EQ(cold[i][3], 0.0f);
        EXPECT_NEAR(cold[i][0], 1.0f * under, 1e-6);
        EXPECT_NEAR(cold[i][1], 0.36f * under, 1e-6);
        EXPECT_NEAR(cold[i][2], 0.08f * under, 1e-6);
    }
    // Burning, its middle is opaque coal; far off only the light remains.
    const auto lit = run(17, { { 0, 3, 0, 0 }, { 60, 3, 0, 0 } }, { 0, 0, 0.8f, 0 });
    EXPECT_EQ(lit[0][3], 1.0f);
    EXPECT_EQ(lit[1][3], 0.0f);
    EXPECT_GT(lit[1][0], 0.0f);
}

// The probe starts from the colour (0.1, 0.2, 0.3, 0.4), then draws a log from (0, 0) to (40, 0)
// and a stone at (80, 0) over it. Where neither reaches, that colour must come back bit for bit.
TEST_F(ShaderHelpers, LogsAndStonesDrawOnlyOverThemselves)
{
    const auto r = run(20, { { 200, 200, 0, 0 }, { 20, 0, 0, 0 }, { 80, 0, 0, 0 }, { 20, 30, 0, 0 } });
    EXPECT_EQ(r[0], (std::array<float, 4> { 0.1f, 0.2f, 0.3f, 0.4f }));   // far from both
    EXPECT_EQ(r[3], (std::array<float, 4> { 0.1f, 0.2f, 0.3f, 0.4f }));   // above the log
    EXPECT_EQ(r[1][3], 1.0f);   // on the log
    EXPECT_EQ(r[2][3], 1.0f);   // on the stone
    // Differing reds show that the two points were shaded by different shapes.
    EXPECT_NE(r[1][0], r[2][0]);
}

// Draws a little fireplace with the helpers; with VELMORA_TEST_PNG set, saves it there.
TEST_F(ShaderHelpers, FireplaceOfHelpersLooksLikeFire)
{
    auto draw = pipeline(library_, "fullscreenVertex", "picture", { { PixelFormat::rgba8Unorm } });
    // The height must stay 200, since the picture shader flips y with 200 - gl_FragCoord.y.
    auto t = target(PixelFormat::rgba8Unorm, 260, 200);
    runPass(made_.gpu->queue, GpuRenderPassDescriptor::clearing(t, { 0, 0, 0, 0 }), [&](GpuRenderEncoder& e) {
        e.setPipelineState(draw);
        // The picture reads only the noise texture, so no arguments or points are bound.
        e.setFragmentTexture(made_.gpu->noiseTex, 0);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    });
    const QImage image = t->toImage();
    // Saved before the checks, so the image is there to look at when one of them fails.
    if (const QString path = qEnvironmentVariable("VELMORA_TEST_PNG"); !path.isEmpty())
        image.save(path);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);   // the corners stay clear
    EXPECT_EQ(qAlpha(image.pixel(257, 197)), 0);
    // Row 180 is y = 19.5 after the flip. The pixel lies a few points from the centres of the
    // first back stone, near (139, 23), and the last front stone, near (138, 16).
    const QRgb stone = image.pixel(92 + 50, 200 - 26 + 6);   // a back stone
    EXPECT_EQ(qAlpha(stone), 255);
    int warm = 0;   // flames and glowing coals: red well above blue
    // The window takes in the log fire around x = 92 and leaves out the separate flame at x = 210.
    // The threshold of 300 is about 2% of its 15400 pixels, loose enough to survive small changes
    // in shading.
    for (int y = 60; y < 200; ++y)
        for (int x = 40; x < 150; ++x)
            warm += qRed(image.pixel(x, y)) > 150 && qRed(image.pixel(x, y)) > qBlue(image.pixel(x, y)) + 60;
    EXPECT_GT(warm, 300);
}
