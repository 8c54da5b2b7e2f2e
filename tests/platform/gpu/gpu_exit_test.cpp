// A process that ends with drawing still queued: the device finishes it before the display
// connection closes, since closing it under queued work can leave Mesa's software rasteriser
// threads waiting for one another and the process hanging at exit.
#include "GpuTestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

using namespace gputest;

namespace {

constexpr const char* childVariable = "VELMORA_GPU_EXIT_CHILD";

// Slow on purpose: a few hundred milliseconds on a software rasteriser, so that it is still
// queued when the test returns unless something waits for it.
const std::string slowSource = prelude + R"(
#if defined(ENTRY_slow) && defined(STAGE_FRAGMENT)
vec4 slow()
{
    vec2 p = gl_FragCoord.xy;
    float v = 0.0;
    for (int i = 0; i < 400; ++i)
        v = fract(sin(v * 12.9898 + p.x * 78.233 + p.y) * 43758.5453);
    return vec4(v, v, v, 1.0);
}
#endif
)";

GpuCommandQueuePtr leftQueue;

// A post routine added before the device's own runs after it, with the display still open.
void reportWhatIsLeft()
{
    leftQueue->pollCompleted();
    std::printf("in flight as the display closes: %d\n", leftQueue->inFlightCount());
    std::fflush(stdout);
    leftQueue.reset();
}

} // namespace

TEST(GpuDeviceExit, DrawingLeftQueuedIsFinishedBeforeTheDisplayCloses)
{
    if (qEnvironmentVariableIsSet(childVariable)) {
        qAddPostRoutine(reportWhatIsLeft);
        leftQueue = device().makeCommandQueue();
        auto lib = library(slowSource);
        auto slow = pipeline(lib, "cover", "slow", { { PixelFormat::rgba8Unorm } });
        auto texture = target(PixelFormat::rgba8Unorm, 2048, 2048);
        ASSERT_TRUE(slow && texture);
        auto commands = leftQueue->commandBuffer();
        auto encoder = commands->makeRenderEncoder(GpuRenderPassDescriptor::clearing(texture, {}));
        ASSERT_TRUE(encoder);
        encoder->setPipelineState(slow);
        encoder->drawPrimitives(PrimitiveType::triangle, 0, 3);
        encoder->endEncoding();
        commands->commit();
        return;  // not waited for
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                { QStringLiteral("--gtest_filter=GpuDeviceExit.DrawingLeftQueuedIsFinishedBeforeTheDisplayCloses") });
    ASSERT_TRUE(child.waitForFinished(240000));
    const QByteArray out = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("in flight as the display closes: 0")) << out.toStdString();
}
