#pragma once

#include "platform/gpu/Gpu.h"
#include "platform/gpu/GpuTypes.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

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
// printing its usage line or that it is not built.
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

// Writes the picture as PNG under `name` in `folder`; false when it cannot be written.
bool write(const QImage& picture, const QDir& folder, const QString& name);

// Numbers in printed lines: shortest form, always with a dot.
QString number(double value);

} // namespace RenderTest
