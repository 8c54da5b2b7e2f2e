// The frost's crystal lines raise 1 - |gnoise| to a power; gnoise may go past 1 in
// magnitude, and a negative base would give NaN. Probed through the real library.
#include "shaders/GPU.h"
#include "platform/gpu/GpuTestSupport.h"
#include "shaders/ShaderSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace gputest;

namespace {

// The probe carries a float out of the shader bit for bit through an 8-bit colour target: its four
// bytes go into red, green, blue and alpha, lowest first, each divided by 255 so that the unorm
// target stores the same byte again. A NaN or an infinity therefore reaches the test as it is,
// where a plain colour would be clamped.
const std::string probe = R"(
// section: frostprobe.glsl
uniform samplerBuffer frostProbePoints_f1;
#ifdef STAGE_FRAGMENT
vec4 frostProbe()
{
    vec4 pt = texelFetch(frostProbePoints_f1, int(gl_FragCoord.x));
    uint u = floatBitsToUint(roomFrostLines(pt.x, pt.y));
    return vec4(float(u & 255u), float((u >> 8) & 255u), float((u >> 16) & 255u), float(u >> 24)) / 255.0;
}
#endif
)";

} // namespace

TEST(RoomFrost, CrystalLinesStayFiniteForAnyNoise)
{
    // Noise values inside and beyond -1…1.
    std::vector<Float4> points;
    // 12 noise values by 4 give 48 points, and so a target 48 pixels wide and 1 high, in which
    // pixel x reads point x.
    for (float g : { -1.6f, -1.2f, -1.0f, -0.999f, -0.5f, 0.0f, 0.3f, 0.97f, 1.0f, 1.0001f, 1.41f, 2.0f })
        for (float h : { -1.3f, 0.0f, 0.5f, 1.05f })
            points.push_back({ g, h, 0, 0 });

    auto lib = library(std::string(ShaderSource::text()) + probe);
    auto pipe = pipeline(lib, "fullscreenVertex", "frostProbe", { { PixelFormat::rgba8Unorm } });
    ASSERT_TRUE(pipe);
    const int n = int(points.size());
    auto out = target(PixelFormat::rgba8Unorm, n, 1);
    runPass(GPU::shared().queue, GpuRenderPassDescriptor::clearing(out, {}), [&](GpuRenderEncoder& e) {
        e.setPipelineState(pipe);
        e.setFragmentBytes(points.data(), points.size() * sizeof(Float4), 1);
        e.drawPrimitives(PrimitiveType::triangle, 0, 3);
    });
    std::vector<std::uint8_t> bytes(std::size_t(n) * 4);
    out->getBytes(bytes.data(), std::size_t(n) * 4, { 0, 0, n, 1 });
    for (int i = 0; i < n; ++i) {
        float lines;
        std::memcpy(&lines, &bytes[std::size_t(i) * 4], 4);
        ASSERT_TRUE(std::isfinite(lines)) << "noise " << points[std::size_t(i)].x << ", " << points[std::size_t(i)].y;
        // The same sum worked out on the CPU with the base held at 0 or more: a noise of -1.6
        // gives a base of -0.6, which counts as 0, and noise 0 in both gives 1 + 0.6 = 1.6.
        const auto term = [](float g, float power) { return std::pow(std::max(1.0f - std::abs(g), 0.0f), power); };
        EXPECT_NEAR(lines, term(points[std::size_t(i)].x, 9) + 0.6f * term(points[std::size_t(i)].y, 12), 1e-4f);
    }
}
