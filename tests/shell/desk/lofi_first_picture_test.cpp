// A lofi window on a throw-away desktop shows its painting, drawn by the processor, from its
// first exposure: before the first frame, and without a black or other picture between.
#include "TestDisplay.h"
#include "lofi/LofiRenderer.h"
#include "lofi/LofiStill.h"
#include "lofi/LofiWindow.h"
#include "platform/Screens.h"
#include "shaders/GPU.h"

#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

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

class LofiFirstPictureTest : public X11Test {};

} // namespace

// A window given its painting shows it from its first exposure, before any frame (here held
// back by a pause); the first frame then takes its place without a black or other picture
// between, and looks the same where the scene draws nothing.
TEST_F(LofiFirstPictureTest, TheWindowShowsItsPaintingBeforeTheFirstFrame)
{
    const auto screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    const ScreenInfo screen = screens.front();
    const QSize size = screen.qtFrame.size().toSize();
    const QImage painting = rampPainting(640, 360);
    LofiSpec spec;
    spec.id = QStringLiteral("probe");
    spec.make = [] { return std::make_unique<LofiScript>(); };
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
    const auto grab = [&] { return window->screen()->grabWindow(0).toImage().copy(QRect(QPoint(0, 0), size)); };
    // The still, as it reaches the screen (a moment after the window is exposed).
    QImage before;
    EXPECT_TRUE(TestDisplay::waitFor([&] {
        before = grab();
        return largestDifference(before, expected) >= 0 && largestDifference(before, expected) <= 2;
    }));
    EXPECT_LE(largestDifference(before, expected), 2);

    // Every picture from the unpausing to the first frame is the painting.
    window->setPaused(false);
    int grabs = 0, off = 0;
    TestDisplay::waitFor([&] {
        if (window->framesDrawn() > 0)
            return true;
        ++grabs;
        if (largestDifference(grab(), expected) > 2)
            ++off;
        return false;
    }, 20000);
    ASSERT_GT(window->framesDrawn(), 0);
    EXPECT_EQ(off, 0) << "of " << grabs << " pictures before the first frame";
    GPU::shared().queue->waitUntilInFlightAtMost(0);
    QImage after;
    EXPECT_TRUE(TestDisplay::waitFor([&] {
        after = grab();
        return largestDifference(after, before) >= 0 && largestDifference(after, before) <= 2;
    }));
    EXPECT_LE(largestDifference(after, before), 2);
    window->orderOut();
}
