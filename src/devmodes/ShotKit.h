#pragma once

#include "overlay/FrostRenderer.h"
#include "overlay/WindowSurfaces.h"
#include "platform/gpu/Gpu.h"
#include "platform/gpu/GpuTypes.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

// What the picture-making developer modes share: the synthetic desktop they draw on, GPU
// targets read back into pictures, PNG files and the numbers in their printed lines.
//
// Pictures are QImage ARGB32_Premultiplied: in memory the bytes of a bgra8Unorm target
// with premultiplied alpha, so a read-back is a plain copy. Qt writes them as PNG with
// straight alpha.
namespace RenderTest {

// Lines printed to standard output (tests pass their own).
using Printer = std::function<void(const QString& line)>;

// The synthetic desktop in points, and the step the simulations are run at.
inline constexpr int desktopWidth = 1440;
inline constexpr int desktopHeight = 900;
inline constexpr float frameStep = 1.0f / 30;

// --- Pictures ------------------------------------------------------------------------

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

// `picture` stretched smoothly to w x h.
QImage stretched(const QImage& picture, int w, int h);

// The 2x-pixel rectangle of a rain_run frame around a runner at (x, y) points: 320 x 560,
// the runner 80 points from its left and top edges, kept inside a 2880 x 1800 frame.
QRect runCrop(Float2 runner);

// --- Drawing on the GPU ----------------------------------------------------------------

// A failure of the GPU or of memory leaves nothing worth writing: the run stops.
[[noreturn]] void fatal(const char* what);

// A w x h bgra8Unorm render target, and a command buffer on the shared queue.
GpuTexturePtr target(int w, int h);
GpuCommandBufferPtr commands();
// Commits `buffer`, waits for it and reads `texture` back.
QImage finish(const GpuCommandBufferPtr& buffer, const GpuTexturePtr& texture);

// A frost record at scale 1 with a steady flicker.
FrostUniforms frostRecord(Float2 glowPos, float level, float time, float glow, float style);

// A snow surface with one span from lo to hi.
SnowSurface surface(std::int64_t id, QRectF rect, double lo, double hi, float maxHeight, bool isDock, double radius);

// --- Files ---------------------------------------------------------------------------

// Writes the picture as PNG under `name` in `folder`; false when it cannot be written, which
// is said on stderr and counted.
bool write(const QImage& picture, const QDir& folder, const QString& name);
// How many pictures this process could not write.
int failedWrites();

// --- Numbers in printed lines ----------------------------------------------------------

// Shortest form, always with a dot.
QString number(double value);

// Numbers as C's printf writes them in the "C" locale, whatever the process's locale:
// fixed with that many decimals (%.Nf), and the general form with six digits (%g).
QString fixed(double value, int decimals);
QString general(double value);
// The shortest text that reads back as the same float, with ".0" when it is whole.
QString shortest(float value);

} // namespace RenderTest
