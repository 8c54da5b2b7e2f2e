// A lofi window on a throw-away desktop shows its painting, drawn by the processor, from its
// first exposure: before the first frame, and without a black or other picture between.
#include "TestDisplay.h"
#include "lofi/LofiRenderer.h"
#include "lofi/LofiStill.h"
#include "lofi/LofiView.h"
#include "lofi/LofiWindow.h"
#include "platform/Screens.h"
#include "platform/gpu/GpuDevice.h"
#include "platform/gpu/GpuSurface.h"
#include "shaders/GPU.h"

#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Ramps of red and blue over green, with a dark block in the top left corner.
QImage rampPainting(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / (w - 1), x < w / 4 && y < h / 4 ? 0 : 128, y * 255 / (h - 1)));
    return image;
}

// The largest difference of one channel between two pictures of the same size (-1 when the
// sizes differ), and where.
int largestDifference(const QImage& a, const QImage& b, QPoint* at = nullptr)
{
    if (a.size() != b.size())
        return -1;
    const QImage p = a.convertToFormat(QImage::Format_RGB32), q = b.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < p.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(p.constScanLine(y));
        const auto* m = reinterpret_cast<const QRgb*>(q.constScanLine(y));
        for (int x = 0; x < p.width(); ++x) {
            const int d = std::max({ std::abs(qRed(l[x]) - qRed(m[x])), std::abs(qGreen(l[x]) - qGreen(m[x])),
                                     std::abs(qBlue(l[x]) - qBlue(m[x])) });
            if (d > worst) {
                worst = d;
                if (at)
                    *at = QPoint(x, y);
            }
        }
    }
    return worst;
}

class LofiFirstPictureTest : public X11Test {
protected:
    // The first screen, and a scene that draws nothing over a painting of ramps.
    void SetUp() override
    {
        X11Test::SetUp();
        if (IsSkipped())
            return;
        const auto screens = Screens::all();
        ASSERT_FALSE(screens.empty());
        screen = screens.front();
        size = screen.qtFrame.size().toSize();
        spec.id = QStringLiteral("probe");
        spec.make = [] { return std::make_unique<LofiScript>(); };
    }

    // What the screen shows where the window lies.
    QImage grab(const LofiWindow& window) const
    {
        return window.screen()->grabWindow(0).toImage().copy(QRect(QPoint(0, 0), size));
    }
    static bool near(int difference) { return difference >= 0 && difference <= 2; }
    // Waits until the screen shows `picture` (within two levels), which the server does a
    // moment after it was put; `shown` is what it showed last.
    bool waitToShow(const LofiWindow& window, const QImage& picture, QImage& shown) const
    {
        return TestDisplay::waitFor([&] {
            shown = grab(window);
            return near(largestDifference(shown, picture));
        });
    }

    ScreenInfo screen;
    QSize size;
    const QImage painting = rampPainting(640, 360);
    LofiSpec spec;
};

} // namespace

// A window given its painting shows it from its first exposure, before any frame (here held
// back by a pause); the first frame then takes its place without a black or other picture
// between, and looks the same where the scene draws nothing.
TEST_F(LofiFirstPictureTest, TheWindowShowsItsPaintingBeforeTheFirstFrame)
{
    auto window = LofiWindow::make(screen, LofiRenderer::make(spec, painting), Clock::media(), painting);
    ASSERT_TRUE(window);
    window->setPaused(true);
    // What waits for the first picture runs once the still went out, not with the first frame.
    int pictured = 0;
    window->afterFirstPicture([&] { ++pictured; });
    EXPECT_EQ(pictured, 0);
    window->orderFront();
    ASSERT_TRUE(TestDisplay::waitFor([&] { return window->isExposed(); }));
    EXPECT_TRUE(window->showedStill());
    EXPECT_EQ(window->framesDrawn(), 0);
    EXPECT_TRUE(TestDisplay::waitFor([&] { return pictured > 0; }));
    EXPECT_EQ(pictured, 1);
    EXPECT_EQ(window->framesDrawn(), 0);
    window->afterFirstPicture([&] { ++pictured; });
    EXPECT_EQ(pictured, 2);

    const QImage expected = LofiStill::picture(painting, window->view().drawableSize(), false)
                                .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The still, as it reaches the screen (a moment after the window is exposed).
    QImage before;
    EXPECT_TRUE(waitToShow(*window, expected, before));
    EXPECT_LE(largestDifference(before, expected), 2);

    // Every picture from the unpausing to the first frame is the painting.
    window->setPaused(false);
    int grabs = 0, off = 0;
    TestDisplay::waitFor([&] {
        if (window->framesDrawn() > 0)
            return true;
        ++grabs;
        if (largestDifference(grab(*window), expected) > 2)
            ++off;
        return false;
    }, 20000);
    ASSERT_GT(window->framesDrawn(), 0);
    EXPECT_EQ(off, 0) << "of " << grabs << " pictures before the first frame";
    GPU::shared().queue->waitUntilInFlightAtMost(0);
    QImage after;
    EXPECT_TRUE(waitToShow(*window, before, after));
    EXPECT_LE(largestDifference(after, before), 2);
    window->orderOut();
}

// A new user's first picture: where the display alone tells that a software renderer will
// draw (the test display, Xvfb, offers no GPU), the scene's window puts its painting on the
// screen before the GPU context exists (loading the driver takes a good part of a second)
// and makes its renderer only then, once; its first frame then takes the painting's place
// as in a window made with its renderer.
TEST_F(LofiFirstPictureTest, AWindowMadePaintingFirstShowsItBeforeTheGpuContextIsMade)
{
    if (GpuDevice::systemDefaultAsked())
        GTEST_SKIP() << "an earlier test of this process made the GPU context";
    ASSERT_TRUE(GpuSurface::plainBeforeDevice()) << "Xvfb offers no GPU's direct rendering";
    const QSize drawable = LofiView::drawableSizeFor(screen.qtFrame.size(), QSizeF(painting.size()), screen.scale);
    const QImage expected =
        LofiStill::picture(painting, drawable, false).scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::unique_ptr<LofiWindow> window;

    // What the screen and the program held when the renderer was asked for.
    int renderersMade = 0;
    bool gpuBefore = true, stillBefore = false;
    int stillDifference = -1;
    window = LofiWindow::makePaintingFirst(screen, spec, painting, [&] {
        ++renderersMade;
        gpuBefore = GpuDevice::systemDefaultAsked();
        stillBefore = window->showedStill();
        // The server shows what was put a moment later.
        for (int i = 0; i < 400 && !near(stillDifference); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            stillDifference = largestDifference(grab(*window), expected);
        }
        return LofiRenderer::make(spec, painting);
    });
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->hasView());
    EXPECT_FALSE(GpuDevice::systemDefaultAsked());
    int scripted = 0, pictured = 0;
    window->afterRendererMade([&] { ++scripted; });
    window->afterFirstPicture([&] { ++pictured; });
    window->setPaused(true);
    window->orderFront();
    // The renderer's making and the first link come before it: a generous wait.
    ASSERT_TRUE(TestDisplay::waitFor([&] { return pictured > 0; }, 20000));
    EXPECT_EQ(renderersMade, 1);
    EXPECT_FALSE(gpuBefore) << "the GPU context was made before the painting showed";
    EXPECT_TRUE(stillBefore);
    EXPECT_GE(stillDifference, 0);
    EXPECT_LE(stillDifference, 2);
    ASSERT_TRUE(window->hasView());
    EXPECT_EQ(scripted, 1);
    EXPECT_EQ(window->view().drawableSize(), drawable);
    EXPECT_EQ(window->framesDrawn(), 0);

    window->setPaused(false);
    ASSERT_TRUE(TestDisplay::waitFor([&] { return window->framesDrawn() > 0; }, 20000));
    GPU::shared().queue->waitUntilInFlightAtMost(0);
    QImage after;
    EXPECT_TRUE(waitToShow(*window, expected, after));
    EXPECT_LE(largestDifference(after, expected), 2);
    EXPECT_EQ(renderersMade, 1);
    window->orderOut();
}
