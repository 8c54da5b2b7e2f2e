#pragma once

#include "platform/gpu/Gpu.h"
#include "platform/gpu/GpuTypes.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class Thumbnailer;

// The render test (--render-test <outdir> [background]): the overlay effects, the
// fireplace picture and the room paintings drawn offscreen into PNG files to look at.
// An environment variable picks one special test instead of the default suite. Needs the
// GPU context, hence a QGuiApplication; runs on the main thread and waits for every frame.
//
// Pictures are QImage ARGB32_Premultiplied: in memory the bytes of a bgra8Unorm target
// with premultiplied alpha, so a read-back is a plain copy. Qt writes them as PNG with
// straight alpha.
namespace RenderTest {

// The special tests, in the order their variables are looked for.
enum class Special { none, siteFrames, siteFire, burnTest, burnVideo, snowballTest };

struct Choice {
    Special kind = Special::none;
    QString variable;   // the variable that chose it
    QString value;      // its value (may be empty)
};

// The first special variable present in the environment, read afresh; a variable counts
// as present even when empty.
Choice special();

// The rooms of the default suite: TOLVEK_TEST_SCENES split at commas (empty pieces
// dropped) when it is set, else the six shipped rooms in their fixed order.
QStringList rooms();

// Lines printed to standard output (tests pass their own).
using Printer = std::function<void(const QString& line)>;

// Whether the test the environment chooses draws (and so needs the GPU), rather than only
// printing its usage line.
bool draws();

// The whole mode on the process arguments and environment.
void run(const QStringList& args);
void run(const QStringList& args, const Printer& print);

// --- Shared picture routines -------------------------------------------------------

// A bgra8Unorm target read back as a premultiplied picture of its size.
QImage image(const GpuTexturePtr& texture);

// The synthetic desktop of W x H: the picture at `path` filling it with its aspect kept
// (centred, edges cut off), or a dark blue gradient when there is none or it does not
// load; then a light and a dark mock window and the menu-bar band.
QImage background(int width, int height, const QString& path = {});

// `overlay` laid over `bg` (stretched to it when the sizes differ), at bg's size. Colour
// above alpha (added light) adds up and saturates at white.
QImage composite(const QImage& bg, const QImage& overlay);

// `bg` at w x h with a translucent Dock bar of 600 x 68 at the bottom, x 420 to 1020.
QImage dockPicture(const QImage& bg, int width, int height);

// `bg` stretched to 2w x 2h and darkened to a night sky.
QImage darkenedDouble(const QImage& bg, int width, int height);

// A w x h picture of one opaque colour.
QImage filled(int width, int height, const QColor& color);

// The 2x-pixel rectangle of a rain_run frame around a runner at (x, y) points: 320 x 560,
// the runner 80 points from its left and top edges, kept inside a 2880 x 1800 frame.
QRect runCrop(Float2 runner);

// Writes the picture as PNG under `name` in `folder`; false when it cannot be written, which
// is said on stderr and counted.
bool write(const QImage& picture, const QDir& folder, const QString& name);
// How many pictures this process could not write.
int failedWrites();

// Numbers in printed lines: shortest form, always with a dot.
QString number(double value);

// --- Burn test, burn video, snowball test ---------------------------------------------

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
// TOLVEK_SNOWBALL_TEST: the scripted snowball play (ball_001.png ...), or with "blizzard"
// the cost of one step in heavy snow (blizzard.png).
void snowballTest(const QDir& out, const Printer& print);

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

// Numbers as C's printf writes them in the "C" locale, whatever the process's locale:
// fixed with that many decimals (%.Nf), and the general form with six digits (%g).
QString fixed(double value, int decimals);
QString general(double value);
// The shortest text that reads back as the same float, with ".0" when it is whole.
QString shortest(float value);

} // namespace RenderTest
