#pragma once

#include "lofi/Lofi.h"
#include "platform/gpu/Gpu.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The lofi scene test renders (--lofi-test): scenes drawn offscreen through the ordinary
// lofi renderer and their scripts, written as PNG files to look at. Needs the GPU context,
// hence a QGuiApplication; runs on the main thread and waits for every frame.
namespace LofiTest {

// What the command line asks for.
struct Options {
    QString folder;
    QString scene = QStringLiteral("all");
    float warmUp = 6;     // seconds drawn before the first written frame
    int width = 1920;
    int frames = 1;       // frames written

    int height() const { return width * 9 / 16; }
};

// The largest picture and the most frames and warm-up one run may ask for: an 8K picture,
// an hour of frames at 24 per second, and the hour after which the live clock starts
// again (the clock steps by 1/24 in single precision, which stops advancing at 2^20 s).
inline constexpr int maxWidth = 8192;
inline constexpr int maxFrames = 24 * 3600;
inline constexpr float maxWarmUp = 3600;

// The options after the first "--lofi-test": folder, scene id or "all", warm-up seconds,
// width, frame count. Nothing when no folder follows. Text that is no number gives the
// default; numbers out of range (sizes below 2 or above maxWidth, negative or too many
// frames, a warm-up that is not finite or above maxWarmUp) give nothing, with the reason
// in *why.
std::optional<Options> options(const QStringList& args, QString* why = nullptr);

// The file of written frame i: "<id>.png" when one frame is written, else "<id>-%03d.png".
QString fileName(const QString& id, int frames, int i);

// Lines printed while rendering ("rendered <id>", "no painting for <id>").
using Printer = std::function<void(const QString& line)>;

// Renders the scenes of the catalogue the options name, in catalogue order, each with a
// renderer and a target of its own. LOFI_MASKS and LOFI_ONLY are read per scene. A frame
// that cannot be written is said on stderr and its scene is not counted as rendered; false
// then.
bool run(const Options& options, const std::vector<LofiSpec>& catalogue, const Printer& print);

// The whole mode on the program's catalogue, printing to standard output. Returns at once
// when no folder is given; refused numbers print why and render nothing. False when a frame
// could not be written.
bool run(const QStringList& args);

// A BGRA target read back as an opaque picture: the fourth byte is ignored.
QImage image(const GpuTexturePtr& texture);

} // namespace LofiTest
