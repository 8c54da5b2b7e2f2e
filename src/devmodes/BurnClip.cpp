#include "devmodes/BurnShots.h"

#include "devmodes/RoomShots.h"
#include "platform/SafeFile.h"
#include "room/RoomScene.h"
#include "room/RoomView.h"

#include <algorithm>
#include <cmath>

// The burn video: a 16:10 clip of the paper thrown in at a chosen time, and its description.
namespace RenderTest {

namespace {

constexpr int videoW = 2304;
constexpr int videoH = 1440;

const QString burnVideoUsage = QStringLiteral("TOLVEK_BURN_VIDEO=scene,time,file,fps,seconds,dropAt");

} // namespace

std::optional<BurnRequest> burnVideoRequest(const QString& value)
{
    const QStringList pieces = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 6)
        return std::nullopt;
    const auto fps = decimal(pieces[3]), seconds = decimal(pieces[4]), dropAt = decimal(pieces[5]);
    if (!fps || !seconds || !dropAt)
        return std::nullopt;
    return BurnRequest {pieces[0], pieces[1], pieces[2], *fps, *seconds, *dropAt};
}

QString burnVideoRefusal(const BurnRequest& request)
{
    const QString head = QStringLiteral("TOLVEK_BURN_VIDEO: ");
    if (!std::isfinite(request.fps) || request.fps < 0)
        return head + numberRefusal("frame rate", request.fps);
    if (!std::isfinite(request.seconds) || request.seconds < 0)
        return head + numberRefusal("length in seconds", request.seconds);
    // "clip.json" has no way to say an infinite or undefined time.
    if (!std::isfinite(request.dropAt))
        return head + QStringLiteral("the drop time must be a finite number, not ") + general(request.dropAt);
    if (request.seconds * request.fps >= maxFrames + 1.0)
        return head + QStringLiteral("%1 seconds at %2 frames per second would make more than %3 frames")
                          .arg(general(request.seconds), general(request.fps))
                          .arg(maxFrames);
    return {};
}

QRect burnVideoCrop(QRectF f)
{
    const double cw = std::min(1.6 * 2.3 * f.width(), double(videoW));
    const double ch = cw * 10 / 16;
    const double x = std::min(videoW - cw, std::max(0.0, 1.6 * f.center().x() - 0.5 * cw));
    const double y = std::min(videoH - ch, std::max(0.0, 1.6 * f.center().y() - 0.52 * ch));
    // Rounding outward must not reach past the frame.
    return integral(QRectF(x, y, cw, ch)).intersected(QRect(0, 0, videoW, videoH));
}

QPointF burnVideoDrop(QRectF f) { return {f.center().x() + 0.1 * f.width(), f.top() + 0.32 * f.height()}; }

QPointF dropInCrop(QPointF drop, QRect crop) { return {1.6 * drop.x() - crop.x(), 1.6 * drop.y() - crop.y()}; }

int burnVideoFrames(double fps, double seconds)
{
    const double count = seconds * fps;
    return std::isfinite(count) && count > 0 ? int(std::min(count, double(maxFrames))) : 0;
}

QByteArray clipJson(QRect crop, QPointF drop, double fps, double dropAt)
{
    const QString json = QStringLiteral("{\"crop\": [%1, %2, %3, %4], \"drop\": [%5, %6], \"fps\": %7, \"dropAt\": %8}")
                             .arg(crop.x())
                             .arg(crop.y())
                             .arg(crop.width())
                             .arg(crop.height())
                             .arg(fixed(drop.x(), 1), fixed(drop.y(), 1), general(fps), general(dropAt));
    return json.toUtf8();
}

QString burnVideoLine(int frames, QRect crop)
{
    return QStringLiteral("burn video: %1 frames, crop (%2.0, %3.0, %4.0, %5.0)")
        .arg(frames)
        .arg(crop.x())
        .arg(crop.y())
        .arg(crop.width())
        .arg(crop.height());
}

void burnVideo(const QString& value, const QDir& out, const Printer& print, const PictureWait& wait)
{
    const std::optional<BurnRequest> request = burnVideoRequest(value);
    std::optional<BurnStage> stage = burnStage(request, burnVideoUsage, burnVideoRefusal, wait, print);
    if (!stage)
        return;
    const double fps = request->fps;
    RoomView& view = *stage->view;
    const QRectF firebox = stage->firebox;
    const QRect crop = burnVideoCrop(firebox);
    const QPointF drop = burnVideoDrop(firebox);
    const int count = burnVideoFrames(fps, request->seconds);
    if (const QString refusal = diskRefusal("TOLVEK_BURN_VIDEO", count, crop.size(), freeBytes(out)); !refusal.isEmpty()) {
        print(refusal);
        return;
    }
    {
        // A clip description that cannot be written leaves the frames still worth making.
        SafeFile::write(out.filePath(QStringLiteral("clip.json")), clipJson(crop, dropInCrop(drop, crop), fps, request->dropAt));
    }

    bool thrown = false;
    for (int i = 0; i < count; ++i) {
        const double t = i / fps;
        if (!thrown && t >= request->dropAt) {
            view.burns().items.push_back(view.paperItem(stage->picture, drop, 0, {}));
            thrown = true;
        }
        view.advance(float(1 / fps));
        const QImage frame = burnFrame(view, QSize(videoW, videoH), t + 10, crop);
        if (frame.isNull())
            continue;
        write(frame, out, QString::asprintf("v_%04d.png", i));
    }
    print(burnVideoLine(count, crop));
}

} // namespace RenderTest
