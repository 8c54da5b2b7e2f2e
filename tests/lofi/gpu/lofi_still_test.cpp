// The painting a lofi window shows before its first frame, drawn by the processor, against
// the renderer's own painting pass.
#include "LofiRig.h"
#include "lofi/LofiStill.h"

#include <algorithm>
#include <cstdlib>

using namespace lofitest;

namespace {

// A painting with detail at every scale: smooth ramps, a one-texel checker in a band and
// hashed texels, so that a misplaced or wrongly filtered read shows.
QImage detailedPainting(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const unsigned hash = (unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u);
            const int checker = (y * 3 / h == 1) ? ((x + y) % 2) * 200 : 0;
            const int green = std::min(255, int(hash % 56) + checker);
            line[x] = qRgb(x * 255 / std::max(w - 1, 1), green, y * 255 / std::max(h - 1, 1));
        }
    }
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

} // namespace

// Scaled down (a 2560 x 1440 painting on a 1920 x 1080 screen), up, cropped to another
// aspect, and enlarged for a swaying scene: the same pixels as the painting pass, within two
// levels where neighbouring texels differ most (the rasteriser's filter weights round otherwise).
TEST(LofiStill, IsThePaintingPassDrawnByTheProcessor)
{
    const struct {
        QSize painting, target;
        bool zoom;
    } rows[] = {
        { { 2560, 1440 }, { 1920, 1080 }, false },
        { { 320, 180 }, { 960, 540 }, false },
        { { 900, 1000 }, { 640, 360 }, false },
        { { 1280, 720 }, { 800, 450 }, true },
    };
    for (const auto& row : rows) {
        const QImage painting = detailedPainting(row.painting.width(), row.painting.height());
        Rig rig(painting, nullptr);
        ASSERT_TRUE(rig.renderer);
        // Effects off draws the painting alone; on, with only the sway, the enlarged painting.
        rig.renderer->effectsOn = row.zoom;
        rig.renderer->on.ids = row.zoom ? QSet<QString> { QStringLiteral("sway") } : QSet<QString> {};
        const QImage gpu = rig.render(row.target.width(), row.target.height());
        const QImage still = LofiStill::picture(painting, row.target, row.zoom);
        ASSERT_EQ(still.size(), row.target);
        QPoint at;
        EXPECT_LE(largestDifference(still, gpu, &at), 2)
            << row.painting.width() << "x" << row.painting.height() << " on " << row.target.width() << "x"
            << row.target.height() << " zoom " << row.zoom << ", worst at " << at.x() << "," << at.y();
    }
    EXPECT_TRUE(LofiStill::picture(QImage(), { 100, 100 }, false).isNull());
    EXPECT_TRUE(LofiStill::picture(plainPainting(10, 10), {}, false).isNull());
}
