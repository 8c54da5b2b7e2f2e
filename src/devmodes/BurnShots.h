#pragma once

#include "devmodes/ShotKit.h"

#include <QByteArray>
#include <QDir>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class RoomScene;
class RoomView;
class Thumbnailer;
struct RoomUniforms;

// The burn test and the burn video of the render test: a file's picture thrown into a
// room's fire and drawn frame by frame, cut around the fire.
namespace RenderTest {

// How the file's picture is waited for: on the main thread's own event loop (where the
// picture is uploaded), never longer than the deadline. The program's thumbnailer unless set.
struct PictureWait {
    Thumbnailer* thumbnails = nullptr;
    std::chrono::milliseconds deadline {30000};
};

// TOLVEK_BURN_TEST=scene,time,file[,fps]: the paper's flight and burn-up in a room, written
// as burn_0000.png ... cut around the fire.
void burnTest(const QString& value, const QDir& out, const Printer& print, const PictureWait& wait = {});
// TOLVEK_BURN_VIDEO=scene,time,file,fps,seconds,dropAt: a 16:10 clip of 2304 x 1440 frames
// cut around the fire (v_0000.png ...) and "clip.json" describing it.
void burnVideo(const QString& value, const QDir& out, const Printer& print, const PictureWait& wait = {});

// What the burn modes read from their variable.
struct BurnRequest {
    QString room, time, file;
    double fps = 12;
    double seconds = 0;  // burn video only
    double dropAt = 0;   // burn video only
};
// Nothing when the value does not have the pieces (the caller prints the usage line).
std::optional<BurnRequest> burnTestRequest(const QString& value);
std::optional<BurnRequest> burnVideoRequest(const QString& value);
// Why the numbers cannot make frames (not finite, negative, too many frames); empty when
// they can.
QString burnTestRefusal(const BurnRequest& request);
QString burnVideoRefusal(const BurnRequest& request);
// Why `count` frames of `crop` pixels would not fit into `freeBytes` (counted at their
// uncompressed size); empty when they fit or the free space is unknown (negative).
QString diskRefusal(const char* variable, int count, QSize crop, qint64 freeBytes);

// The most frames one run writes.
constexpr int maxFrames = 20000;

// A piece read whole as a decimal number (a leading "+", exponents, "inf" and "nan" too).
std::optional<double> decimal(const QString& piece);

// The burn test: frames (3.14 s worth) and the 1440 x 900 crop around the firebox.
int burnTestFrames(double fps);
QRect burnTestCrop(QRectF firebox);
// The burn video: the 16:10 crop of the 2304 x 1440 frame, where the paper is thrown (view
// points) and that point in crop pixels.
QRect burnVideoCrop(QRectF firebox);
QPointF burnVideoDrop(QRectF firebox);
QPointF dropInCrop(QPointF drop, QRect crop);
int burnVideoFrames(double fps, double seconds);
// "clip.json", one line without a line break at the end.
QByteArray clipJson(QRect crop, QPointF dropInCrop, double fps, double dropAt);
// "burn video: 100 frames, crop (528.0, 210.0, 1472.0, 920.0)"
QString burnVideoLine(int frames, QRect crop);

// --- The stage both burn modes share ---------------------------------------------------

// Pixels of a frame cut out of `frame`; null when the cut is empty.
QImage cut(const QImage& frame, QRect crop);
// CGRect's integral: the smallest whole-point rectangle holding `r`.
QRect integral(QRectF r);
// "the <what> must be a finite number, 0 or more, not <value>"
QString numberRefusal(const char* what, double value);
// The file's picture as the fire burns it; null when there is none by the deadline.
GpuTexturePtr filePicture(const QString& path, const PictureWait& wait);
// The room both burn modes draw: shown at its time, settled for 30 seconds, three logs.
std::unique_ptr<RoomView> burnRoom(const std::shared_ptr<const RoomScene>& scene, const QString& time);
// The fire values of every burn frame, whatever the fire model holds.
void burnValues(RoomUniforms& u);
// The free space of the output folder's disk; negative when it is not known.
qint64 freeBytes(const QDir& out);

// What both burn modes start from: the room drawn, its firebox in view points, the file's
// picture. Nothing (the reason printed) when the request, its numbers or the picture fail.
struct BurnStage {
    std::shared_ptr<const RoomScene> scene;
    std::unique_ptr<RoomView> view;
    GpuTexturePtr picture;
    QRectF firebox;
};
std::optional<BurnStage> burnStage(const std::optional<BurnRequest>& request, const QString& usage,
                                   QString (*refusal)(const BurnRequest&), const PictureWait& wait,
                                   const Printer& print);
// One frame of the burn at `time`, `size` big, cut to `crop`; null when there is none.
QImage burnFrame(RoomView& view, QSize size, double time, QRect crop);

} // namespace RenderTest
