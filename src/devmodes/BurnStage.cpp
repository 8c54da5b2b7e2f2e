#include "devmodes/BurnShots.h"

#include "devmodes/RoomShots.h"

#include "fireplace/FireModel.h"
#include "platform/Thumbnails.h"
#include "room/Burning.h"
#include "room/RoomScene.h"
#include "room/RoomView.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

// The pieces the burn test and the burn video share: their numbers, the disk check, the
// room they draw and the file's picture.
namespace RenderTest {

namespace {

constexpr int W = desktopWidth;
constexpr int H = desktopHeight;

} // namespace

// Pixels of a frame cut out of `frame`; null when the cut is empty.
QImage cut(const QImage& frame, QRect crop)
{
    crop = crop.intersected(frame.rect());
    if (crop.isEmpty())
        return {};
    return frame.copy(crop);
}

// CGRect's integral: the smallest whole-point rectangle holding `r`.
QRect integral(QRectF r)
{
    const int x0 = int(std::floor(r.left())), y0 = int(std::floor(r.top()));
    const int x1 = int(std::ceil(r.right())), y1 = int(std::ceil(r.bottom()));
    return {x0, y0, x1 - x0, y1 - y0};
}

QString numberRefusal(const char* what, double value)
{
    return QStringLiteral("the %1 must be a finite number, 0 or more, not %2").arg(QLatin1String(what), general(value));
}

// The file's picture as the fire burns it. The thumbnail is made on a worker and uploaded on
// this (the main) thread, so the wait runs this thread's events instead of blocking it; a
// picture that is not there by the deadline counts as none, and a late one is dropped with
// `context`.
GpuTexturePtr filePicture(const QString& path, const PictureWait& wait)
{
    FileThumbnailer own;
    Thumbnailer& thumbnails = wait.thumbnails ? *wait.thumbnails : own;
    std::optional<QImage> answer;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject context;
    thumbnails.picture(QFileInfo(path).absoluteFilePath(), Burning::pictureSide, &context, [&](QImage image) {
        answer = std::move(image);
        loop.quit();
    });
    if (!answer) {
        deadline.start(wait.deadline);
        loop.exec();
    }
    if (!answer || answer->isNull())
        return nullptr;
    return Burning::texture(*answer, Burning::pictureSide);
}

// The room both burn modes draw: shown at its time, settled for 30 seconds, three logs.
std::unique_ptr<RoomView> burnRoom(const std::shared_ptr<const RoomScene>& scene, const QString& time)
{
    auto view = std::make_unique<RoomView>(QSizeF(W, H), scene, FireModel::shared(), nullptr);
    view->setBackingScale(1);
    view->show(time);
    view->advance(30);
    view->debugPile = std::pair {3, 0.0f};
    return view;
}

// The fire values of every burn frame, whatever the fire model holds.
void burnValues(RoomUniforms& u)
{
    u.light = 1;
    u.intensity = 0.85f;
    u.lit = 1;
    u.logs = 3;
    u.charAmt = 0.35f;
    u.topLog = 0.8f;
    u.dragKind = 0;
    u.frost = 0;
}

std::optional<BurnStage> burnStage(const std::optional<BurnRequest>& request, const QString& usage,
                                   QString (*refusal)(const BurnRequest&), const PictureWait& wait,
                                   const Printer& print)
{
    BurnStage stage;
    stage.scene = request ? RoomScene::load(request->room) : nullptr;
    if (!stage.scene) {
        print(usage);
        return std::nullopt;
    }
    if (const QString why = refusal(*request); !why.isEmpty()) {
        print(why);
        return std::nullopt;
    }
    stage.view = burnRoom(stage.scene, request->time);
    stage.picture = filePicture(request->file, wait);
    if (!stage.picture) {
        print(QStringLiteral("no picture of ") + request->file);
        return std::nullopt;
    }
    stage.firebox = stage.view->rect(stage.scene->layout().firebox);
    return stage;
}

QImage burnFrame(RoomView& view, QSize size, double time, QRect crop)
{
    std::optional<RoomUniforms> u = view.uniforms(size, float(time));
    if (!u)
        return {};
    burnValues(*u);
    return cut(RoomShots::frame(view, *u), crop);
}

qint64 freeBytes(const QDir& out)
{
    const QStorageInfo storage(out.absolutePath());
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

std::optional<double> decimal(const QString& piece)
{
    QByteArray text = piece.toLatin1();
    if (piece.isEmpty() || QString::fromLatin1(text) != piece)
        return std::nullopt;
    const char* first = text.constData();
    const char* last = first + text.size();
    if (*first == '+') {
        ++first;
        if (first != last && *first == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (end != last || first == last)
        return std::nullopt;
    // Out of range reads as the infinity (or zero) it rounds to, and is refused later.
    if (error == std::errc::result_out_of_range) {
        const bool negative = *first == '-';
        std::string digits(first, last);
        const double rounded = std::strtod(digits.c_str(), nullptr);
        return std::isinf(rounded) ? (negative ? -HUGE_VAL : HUGE_VAL) : rounded;
    }
    if (error != std::errc())
        return std::nullopt;
    return value;
}

QString diskRefusal(const char* variable, int count, QSize crop, qint64 freeBytes)
{
    if (freeBytes < 0 || count <= 0 || crop.isEmpty())
        return {};
    const double need = double(count) * crop.width() * crop.height() * 4;
    if (need <= double(freeBytes))
        return {};
    return QStringLiteral("%1: %2 frames of %3 x %4 may take up to %5 MB, and the output folder has %6 MB free")
        .arg(QLatin1String(variable))
        .arg(count)
        .arg(crop.width())
        .arg(crop.height())
        .arg(fixed(std::ceil(need / 1e6), 0), fixed(std::floor(double(freeBytes) / 1e6), 0));
}

} // namespace RenderTest
