#include "devmodes/BurnShots.h"

#include "devmodes/RoomShots.h"
#include "room/RoomScene.h"
#include "room/RoomView.h"

#include <algorithm>
#include <cmath>

// The burn test: the paper's flight and burn-up, frame by frame around the fire.
namespace RenderTest {

namespace {

constexpr int W = desktopWidth;
constexpr int H = desktopHeight;

const QString burnTestUsage = QStringLiteral("TOLVEK_BURN_TEST=scene,time,file[,fps]");

} // namespace

std::optional<BurnRequest> burnTestRequest(const QString& value)
{
    const QStringList pieces = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() < 3)
        return std::nullopt;
    BurnRequest request;
    request.room = pieces[0];
    request.time = pieces[1];
    request.file = pieces[2];
    if (pieces.size() > 3)
        request.fps = decimal(pieces[3]).value_or(12);
    return request;
}

QString burnTestRefusal(const BurnRequest& request)
{
    const QString head = QStringLiteral("TOLVEK_BURN_TEST: ");
    if (!std::isfinite(request.fps) || request.fps < 0)
        return head + numberRefusal("frame rate", request.fps);
    if (double(3.14f) * request.fps >= maxFrames + 1.0)
        return head + QStringLiteral("%1 frames per second would make more than %2 frames").arg(general(request.fps)).arg(maxFrames);
    return {};
}

int burnTestFrames(double fps)
{
    // 3.14 seconds, the float constant as the frame count has always been worked out.
    const double count = double(3.14f) * fps;
    return std::isfinite(count) && count > 0 ? int(std::min(count, double(maxFrames))) : 0;
}

QRect burnTestCrop(QRectF f)
{
    const QRectF grown(f.left() - 0.35 * f.width(), f.top() - 0.3 * f.height(), f.width() * 1.7, f.height() * 1.6);
    return integral(grown).intersected(QRect(0, 0, W, H));
}

void burnTest(const QString& value, const QDir& out, const Printer& print, const PictureWait& wait)
{
    const std::optional<BurnRequest> request = burnTestRequest(value);
    std::optional<BurnStage> stage = burnStage(request, burnTestUsage, burnTestRefusal, wait, print);
    if (!stage)
        return;
    const double fps = request->fps;
    RoomView& view = *stage->view;
    const QRectF firebox = stage->firebox;
    const QRect crop = burnTestCrop(firebox);
    const int count = burnTestFrames(fps);
    if (const QString refusal = diskRefusal("TOLVEK_BURN_TEST", count, crop.size(), freeBytes(out)); !refusal.isEmpty()) {
        print(refusal);
        return;
    }
    view.burns().items.push_back(view.paperItem(
        stage->picture, QPointF(firebox.center().x() + 20, firebox.top() + 0.3 * firebox.height()), 0, {}));

    for (int i = 0; i < count; ++i) {
        view.advance(float(1 / fps));
        const QImage frame = burnFrame(view, QSize(W, H), i / fps + 10, crop);
        if (frame.isNull())
            continue;
        write(frame, out, QString::asprintf("burn_%04d.png", i));
    }
    print(QStringLiteral("burn test: %1 frames").arg(count));
}

} // namespace RenderTest
