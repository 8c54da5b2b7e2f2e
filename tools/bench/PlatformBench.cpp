// The platform layer's slow steps: decoding a sound loop, and the desktop picture on the
// X root window at full HD.
#include "Bench.h"

#include "platform/audio/AudioFile.h"
#include "platform/desktoppicture/RootPixmapDesktopPicture.h"
#include "support/PrivateXServer.h"

#include <QPainter>
#include <QTemporaryDir>

namespace {

// A picture that shows where it was cropped: coloured bands across, a gradient down.
QImage pattern(int width, int height, QRgb left, QRgb right)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, QColor(left));
    p.fillRect(width / 2, 0, width - width / 2, height, QColor(right));
    for (int y = 0; y < height; y += 8)
        p.fillRect(0, y, width, 2, QColor(0, 0, 255 * y / height));
    return image;
}

} // namespace

BENCH_CASE(loopDecode, "a 30 s ambience loop (48 kHz) decoded and converted to 44.1 kHz")
{
    const bench::Meter meter;
    const auto loop = AudioFile::readLoop(QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds/rain.m4a"), AudioFormat { 44100, 2 });
    bench::require(bool(loop), QStringLiteral("rain.m4a does not decode"));
    bench::print("rain.m4a: %.0f ms of CPU, %.0f ms wall", meter.cpuMs(), meter.wallMs());
}

BENCH_CASE(rootPicture, "the desktop picture on the X root window at 1920 x 1080, from a 2560 x 1440 JPEG")
{
    PrivateXServer server(1920, 1080);
    bench::require(server.running(), QString::fromStdString(server.error));
    QTemporaryDir tmp;
    XConnection x(server.display());
    bench::require(x.ok(), QStringLiteral("no connection to the private X server"));
    const QString painting = tmp.filePath(QStringLiteral("room-day-lit.jpg"));
    const QString other = tmp.filePath(QStringLiteral("room-day-cold.jpg"));
    bench::require(pattern(2560, 1440, qRgb(120, 70, 30), qRgb(240, 150, 40)).save(painting, "JPG", 90)
                       && pattern(2560, 1440, qRgb(60, 70, 90), qRgb(40, 40, 40)).save(other, "JPG", 90),
                   QStringLiteral("the pictures cannot be written"));
    x.setForeignRoot(pattern(1920, 1080, qRgb(10, 120, 200), qRgb(200, 120, 10)));
    RootPixmapDesktopPicture b(tmp.filePath(QStringLiteral("Originals")), server.display());
    const DesktopScreen screen { QStringLiteral("screen"), QRect(0, 0, 1920, 1080) };

    bench::Meter meter;
    const auto step = [&](bool done, const char* what) {
        bench::require(done, QString::fromLatin1(what) + QStringLiteral(" failed"));
        const double ms = meter.wallMs();
        meter.restart();
        return ms;
    };
    const double save = step(bool(b.picture(screen)), "reading the user's picture");
    const double again = step(bool(b.picture(screen)), "reading it again");
    const double set = step(b.setPictures({ { screen, painting } }), "setting ours");
    const double readOurs = step(bool(b.picture(screen)), "reading ours");
    const double replace = step(b.setPictures({ { screen, other } }), "replacing ours");
    bench::print("save the user's %.0f ms, read it again %.0f ms, set ours %.0f ms, read ours %.0f ms, replace ours %.0f ms",
                 save, again, set, readOurs, replace);
}
