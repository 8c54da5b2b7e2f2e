/*
 * Turns the tour's list of wanted pictures into decoded images and publishes them as one set. load
 * builds the list from the scene catalogue, decodeAll asks the sources for each file and shrinks
 * it, and publish swaps the finished set in and signals the pages. Without sync the decoding runs
 * on a private thread pool and only the result travels back, through a queued call to the
 * application object's thread.
 */
#include "welcome/WelcomeArt.h"

#include "lofi/Lofi.h"
#include "room/RoomScene.h"
#include "scenes/LofiCatalog.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <atomic>

namespace {

// The pictures' own worker. At exit a decode still running stops after its current
// picture and is waited for, before anything it uses is torn down: what the decode reads
// of the catalogue and the rooms is made before the worker, so it outlives it.
struct Decoders {
    // Atomic because the exiting thread sets it while a worker reads it between pictures.
    std::atomic<bool> stopping{false};
    QThreadPool pool;
    ~Decoders()
    {
        stopping = true;
        pool.waitForDone();
    }
};

// Function-local statics are destroyed in reverse order of construction, so the two warming calls
// must stay ahead of `made`. The outer static is only a reference and has nothing to destroy.
Decoders& decoders()
{
    static Decoders& d = []() -> Decoders& {
        if (const auto study = LofiSpec::named(QStringLiteral("study")))
            (void)study->imageURL();
        (void)RoomScene::load(QStringLiteral("pixelcabin"));
        static Decoders made;
        return made;
    }();
    return d;
}

} // namespace

// A lofi scene "study" at 420 pixels gives "lofi:study/-/0/420".
QString WelcomeArt::Pic::key() const
{
    return room + QLatin1Char('/') + (time.isEmpty() ? QStringLiteral("-") : time) + QLatin1Char('/')
        + (lit ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char('/') + QString::number(size);
}

// The inverse of key(). A room name containing a slash would make more than four parts and be
// refused, as are an empty room, a lit part other than 0 or 1, and a size that is not a positive
// number.
std::optional<WelcomeArt::Pic> WelcomeArt::Pic::fromKey(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('/'));
    if (parts.size() != 4 || parts[0].isEmpty())
        return std::nullopt;
    bool ok = false;
    const int size = parts[3].toInt(&ok);
    if (!ok || size <= 0 || (parts[2] != QLatin1String("0") && parts[2] != QLatin1String("1")))
        return std::nullopt;
    return Pic{parts[0], parts[1] == QLatin1String("-") ? QString() : parts[1], parts[2] == QLatin1String("1"), size};
}

size_t qHash(const WelcomeArt::Pic& pic, size_t seed) noexcept
{
    return qHashMulti(seed, pic.room, pic.time, pic.lit, pic.size);
}

WelcomeArt::Sources WelcomeArt::Sources::standard()
{
    Sources s;
    s.scene = [](const QString& id) -> std::optional<QString> {
        const auto spec = LofiSpec::named(id);
        if (!spec)
            return std::nullopt;
        return spec->imageURL();
    };
    s.room = [](const QString& name, const QString& time, bool lit) -> std::optional<QString> {
        // Loaded afresh each time: the tour keeps no room.
        const auto room = RoomScene::load(name);
        if (!room)
            return std::nullopt;
        // decodeAll files the result under the time that was asked for, even where bestTime
        // settles on another.
        return room->url(room->bestTime(time), lit);
    };
    return s;
}

// Lookups go by the exact key, size included, so a page finds a picture only if it asks for one of
// the sizes listed here. A scene can therefore appear twice, as a 420 thumbnail and as a large
// picture.
std::vector<WelcomeArt::Pic> WelcomeArt::wanted(const std::vector<QString>& sceneIds)
{
    std::vector<Pic> list;
    list.reserve(sceneIds.size() + 4);
    for (const QString& id : sceneIds)
        list.push_back({QStringLiteral("lofi:") + id, {}, false, 420});
    list.push_back({QStringLiteral("lofi:study"), {}, false, 1640});
    list.push_back({QStringLiteral("pixelcabin"), QStringLiteral("night"), false, 1640});
    list.push_back({QStringLiteral("pixelcabin"), QStringLiteral("night"), true, 1640});
    list.push_back({QStringLiteral("lofi:train"), {}, false, 1200});
    return list;
}

QImage WelcomeArt::decode(const QString& file, int maxPixel)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    // Taken without decoding the picture. It is invalid when the format cannot tell, and the
    // reduction then happens after reading.
    QSize size = reader.size();
    // The orientation may swap the sides; the reader scales before it turns.
    if (size.isValid() && maxPixel > 0 && std::max(size.width(), size.height()) > maxPixel) {
        // With a limit of 1640, 4000 x 3000 becomes 1640 x 1230. A 5000 x 1 strip at 420 would
        // round to a height of 0, which the next line raises to 1.
        size.scale(maxPixel, maxPixel, Qt::KeepAspectRatio);
        reader.setScaledSize(size.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (std::max(image.width(), image.height()) > maxPixel && maxPixel > 0)
        image = image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

QHash<QString, QImage> WelcomeArt::decodeAll(const std::vector<Pic>& list, const Sources& sources)
{
    QHash<QString, QImage> images;
    for (const Pic& pic : list) {
        if (decoders().stopping)
            break;
        std::optional<QString> file;
        // mid(5) drops the "lofi:" prefix. An unset source counts as no file, because calling an
        // empty std::function throws.
        if (pic.room.startsWith(QLatin1String("lofi:")))
            file = sources.scene ? sources.scene(pic.room.mid(5)) : std::nullopt;
        else
            file = sources.room ? sources.room(pic.room, pic.time, pic.lit) : std::nullopt;
        if (!file)
            continue;
        const QImage image = decode(*file, pic.size);
        // A null image is never stored, so has() stays false for a picture that failed to decode.
        if (!image.isNull())
            images.insert(pic.key(), image);
    }
    return images;
}

void WelcomeArt::load(bool sync)
{
    std::vector<QString> ids;
    for (const LofiSpec& spec : LofiCatalog::all())
        ids.push_back(spec.id);
    std::vector<Pic> list = wanted(ids);
    if (sync) {
        publish(decodeAll(list, sources_));
        return;
    }
    // The store must already be owned by a shared pointer here, otherwise shared_from_this throws.
    // The worker reads sources_ without a lock, which holds as long as nothing reassigns it after
    // construction.
    std::shared_ptr<WelcomeArt> self = shared_from_this();
    decoders().pool.start([self, list = std::move(list)]() mutable {
        QHash<QString, QImage> images = decodeAll(list, self->sources_);
        // The store moves on with the result, so its last owner lets go on the main thread.
        QMetaObject::invokeMethod(
            qApp, [self = std::move(self), images = std::move(images)]() mutable { self->publish(std::move(images)); },
            Qt::QueuedConnection);
    });
}

// Replaces the whole set instead of merging into it. The revision rises before the signal, so a
// page that reads it in its handler sees the new number.
void WelcomeArt::publish(QHash<QString, QImage> images)
{
    images_ = std::move(images);
    ++revision_;
    emit imagesChanged();
}
