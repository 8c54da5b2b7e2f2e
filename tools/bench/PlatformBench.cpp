// The platform layer's slow steps: decoding a sound loop, the desktop picture on the X root
// window at full HD, and the window list.
#include "Bench.h"

#include "TestDisplay.h"

#include "platform/audio/AudioFile.h"
#include "platform/audio/LoopStream.h"
#include "platform/desktoppicture/RootPixmapDesktopPicture.h"
#include "platform/x11/WindowList.h"
#include "support/PrivateXServer.h"

#include <QPainter>
#include <QTemporaryDir>

#include <vector>

namespace {

// A picture that shows where it was cropped: coloured bands across, a gradient down.
QImage pattern(int width, int height, QRgb left, QRgb right)
{
    // The size must be positive, since height divides in the band loop. The two halves tell a crop
    // across from a crop down.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(0, 0, width / 2, height, QColor(left));
    // The right half takes what integer division leaves, so an odd width has no unpainted column:
    // 2561 gives 1280 and 1281.
    p.fillRect(width / 2, 0, width - width / 2, height, QColor(right));
    // A band 2 pixels high every 8 rows, its blue rising with y: in a 1440-high picture, row 720
    // gets 255 * 720 / 1440 = 127. As y stays below height, the value never reaches 255.
    for (int y = 0; y < height; y += 8)
        p.fillRect(0, y, width, 2, QColor(0, 0, 255 * y / height));
    return image;
}

} // namespace

BENCH_CASE(loopDecode, "a 30 s ambience loop (48 kHz) decoded and converted to 44.1 kHz")
{
    // Started before the read, so that decoding and conversion both fall within the figures.
    const bench::Meter meter;
    const auto loop = AudioFile::readLoop(QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds/rain.m4a"), AudioFormat { 44100, 2 });
    bench::require(bool(loop), QStringLiteral("rain.m4a does not decode"));
    bench::print("rain.m4a: %.0f ms of CPU, %.0f ms wall", meter.cpuMs(), meter.wallMs());
}

BENCH_CASE(loopStream, "the rain loop streamed: made ready, then 60 s of it decoded into the ring, as the lofi scenes and the rooms read it")
{
    const QString rain = QStringLiteral(VELMORA_SOURCE_DIR "/assets/sounds/rain.m4a");
    struct Case {
        const char* what;
        AudioFormat format;
        AudioPCMBuffer::Storage storage;
    };
    for (const Case& c : {Case{"48 kHz, 16-bit (lofi)", {48000, 2}, AudioPCMBuffer::Storage::int16},
                          Case{"44.1 kHz, float (rooms)", {44100, 2}, AudioPCMBuffer::Storage::float32}}) {
        bench::Meter meter;
        QString error;
        const auto loop = LoopFile::prepare(rain, c.format, c.storage, &error);
        bench::require(bool(loop), error);
        // Taken before the stream is opened, and the meter restarts after the buffers are made, so
        // neither figure includes opening or allocation.
        const double prepareMs = meter.cpuMs();
        auto stream = LoopStream::open(loop, {3.0, false});
        std::vector<float> l(4096), r(4096);
        float* out[2] = {l.data(), r.data()};
        const int64_t seconds = 60;
        // Counted at the output rate: 60 s is 2,880,000 frames at 48 kHz and 2,646,000 at 44.1
        // kHz.
        const int64_t frames = seconds * int64_t(c.format.sampleRate);
        int64_t p = 0;
        meter.restart();
        for (int64_t done = 0; done < frames;) {
            // Filling and reading take turns on this one thread, so the ring has to be topped up
            // before each read.
            stream->fill();
            // The request is cut at the loop's end, so no read spans the seam: 1000 frames before
            // the end it asks for 1000, not 4096. The upper bound is also the size of l and r.
            const int got = stream->read(out, 2, 0, p, int(std::min<int64_t>(4096, loop->frameLength() - p)));
            bench::require(got > 0, QStringLiteral("the ring ran dry"));
            // Wraps to 0 when a read ends exactly on the loop's last frame.
            p = (p + got) % loop->frameLength();
            done += got;
        }
        const double ms = meter.cpuMs();
        // For scale: the file's bare decoding, the same 60 s, nothing kept.
        meter.restart();
        AudioFile::Reader reader;
        std::vector<std::vector<float>> piece;
        int64_t decoded = 0;
        bench::require(reader.open(rain, &error), error);
        // Counted at the file's own rate, since nothing is converted here.
        while (decoded < seconds * reader.rate()) {
            // Clearing empties the channels but keeps their memory, so the pieces don't pile up
            // over the 60 s.
            for (auto& channel : piece)
                channel.clear();
            // A read of 0 frames is taken as the end of the file, which is opened again from the
            // start until 60 s are decoded.
            const int got = reader.read(piece, &error);
            if (got == 0)
                bench::require(reader.open(rain, &error), error);
            decoded += std::max(got, 0);
        }
        const double bare = meter.cpuMs();
        // Milliseconds per second divided by 10 is a percentage of one core: 120 ms over 60 s is 2
        // ms a second, or 0.2 %.
        bench::print("%s: ready in %.0f ms of CPU; streaming %.2f ms of CPU per second of sound (%.3f %% of a core), "
                     "%.2fx the bare decoding's %.2f ms", c.what, prepareMs, ms / double(seconds), ms / double(seconds) / 10,
                     ms / bare, bare / double(seconds));
    }
}

BENCH_CASE(rootPicture, "the desktop picture on the X root window at 1920 x 1080, from a 2560 x 1440 JPEG")
{
    // Declared first, so it is destroyed last, after the connection and the desktop picture that
    // use its display.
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
    // Stands for the user's own picture and has to be on the root window before the first reading
    // below.
    x.setForeignRoot(pattern(1920, 1080, qRgb(10, 120, 200), qRgb(200, 120, 10)));
    RootPixmapDesktopPicture b(tmp.filePath(QStringLiteral("Originals")), server.display());
    const DesktopScreen screen { QStringLiteral("screen"), QRect(0, 0, 1920, 1080) };

    bench::Meter meter;
    // The call being timed is the argument, so it has run before this body starts. The reading
    // therefore covers the time since the last restart, and the restart here begins the next step.
    const auto step = [&](bool done, const char* what) {
        bench::require(done, QString::fromLatin1(what) + QStringLiteral(" failed"));
        const double ms = meter.wallMs();
        meter.restart();
        return ms;
    };
    // The order of these five steps matters: both readings of the user's picture must come before
    // setPictures puts ours in its place.
    const double save = step(bool(b.picture(screen)), "reading the user's picture");
    const double again = step(bool(b.picture(screen)), "reading it again");
    const double set = step(b.setPictures({ { screen, painting } }), "setting ours");
    const double readOurs = step(bool(b.picture(screen)), "reading ours");
    // A different painting from the one already set, so that this is a real change of picture.
    const double replace = step(b.setPictures({ { screen, other } }), "replacing ours");
    bench::print("save the user's %.0f ms, read it again %.0f ms, set ours %.0f ms, read ours %.0f ms, replace ours %.0f ms",
                 save, again, set, readOurs, replace);
}

BENCH_FRESH_CASE(windowList, "the window list with 30 windows, on a private X server with a window manager")
{
    QString why;
    bench::require(TestDisplay::start(1920, 1080, &why), QStringLiteral("no private X server: ") + why);
    ForeignClient& client = ForeignClient::shared();
    // Ten columns 40 pixels apart in three rows 150 apart. The last window starts at 380, 320 and
    // ends at 880, 720, so all lie within the screen, overlapping.
    for (int i = 0; i < 30; ++i)
        client.create({ QRect(20 + 40 * (i % 10), 20 + 150 * (i / 10), 500, 400) });
    // This first fetch is left out of the timings.
    bench::require(X11WindowList::shared().onScreenWindows().size() >= 30, QStringLiteral("the windows do not show"));
    constexpr int runs = 300;
    std::vector<double> costs;
    const bench::Meter all;
    for (int i = 0; i < runs; ++i) {
        const bench::Meter one;
        const auto list = X11WindowList::shared().onScreenWindows();
        costs.push_back(one.wallMs());
        bench::require(list.size() >= 30, QStringLiteral("a fetch lost windows"));
    }
    // Read before the sums and the median, so their cost is not charged to the fetches.
    const double cpu = all.cpuMs() / runs;
    double sum = 0;
    for (double c : costs)
        sum += c;
    // The percentile and the maximum below are picked by position, index 285 of 300 and the last,
    // so they need costs in ascending order. Nothing here sorts it, so they rest on this call
    // doing so in place, and it must come first.
    const double median = bench::median(costs);
    bench::print("%.3f ms of CPU per fetch; wall median %.3f ms, mean %.3f ms, 95th percentile %.3f ms, max %.3f ms "
                 "over %d fetches",
                 cpu, median, sum / runs, costs[runs * 95 / 100], costs.back(), runs);
    // The windows go while their display is still running.
    client.destroyAll();
    TestDisplay::stop();
}
