#include "room/Burning.h"

#include "platform/Alerts.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/DevAssets.h"
#include "platform/Thumbnails.h"
#include "platform/Trash.h"
#include "platform/XdgFolders.h"
#include "platform/desktoppicture/DesktopPicture.h"
#include "shaders/GPU.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QString burnToTrashKey = QStringLiteral("burnToTrash");

// Runs on the main queue later, never inside the caller.
void later(std::function<void()> work)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(work));
}

// A path with links resolved, or cleaned and absolute when it does not exist.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Whether `outer` is `inner` or holds it.
bool isOrContains(const QString& outer, const QString& inner)
{
    if (outer == inner || outer == QLatin1String("/"))
        return true;
    return inner.startsWith(outer + QLatin1Char('/'));
}

} // namespace

// --- Services ---------------------------------------------------------------------------

BurnServices::BurnServices(Defaults& defaults, Alerts& alerts, Trash& trashBin, Thumbnailer& thumbnails,
                           std::function<QStringList()> protectedPaths)
    : defaults(defaults), alerts(alerts), trashBin(trashBin), thumbnails(thumbnails), protectedPaths(std::move(protectedPaths))
{
}

BurnServices::~BurnServices() = default;

BurnServices& BurnServices::standard()
{
    static XdgTrash trash;
    static FileThumbnailer thumbnails;
    static BurnServices services(Defaults::standard(), MessageBoxAlerts::shared(), trash, thumbnails,
                                 [] { return Burning::protectedPaths(); });
    return services;
}

std::optional<bool> BurnServices::toTrash() const
{
    return defaults.boolValue(burnToTrashKey);
}

void BurnServices::consent(std::function<void(bool)> then)
{
    later([this, then = std::move(then)]() mutable {
        if (const auto answer = toTrash()) {
            then(*answer);
            return;
        }
        // A question is open already (this drop came in while it was being asked): this
        // drop takes its answer.
        waiting_.push_back(std::move(then));
        if (asking_)
            return;
        asking_ = true;
        const bool answer = alerts.ask(Burning::consentMessage, Burning::consentInformative, Burning::consentTrash,
                                       Burning::consentShow);
        defaults.setBool(burnToTrashKey, answer);
        defaults.sync();  // an answer is kept even if the program is killed right after
        asking_ = false;
        const auto waiting = std::move(waiting_);
        waiting_.clear();
        for (const auto& step : waiting)
            step(answer);
    });
}

void BurnServices::tell(const QString& message, const QString& informative)
{
    later([this, message, informative] { alerts.tell(message, informative); });
}

void BurnServices::trash(const QStringList& paths, std::function<void()> done)
{
    if (paths.isEmpty()) {
        if (done)
            later(std::move(done));
        return;
    }
    Trash* bin = &trashBin;
    QThreadPool::globalInstance()->start([this, bin, paths, done = std::move(done)]() mutable {
        std::optional<QString> failure;
        for (const QString& path : paths) {
            std::optional<QString> error = bin->moveToTrash(path);
            if (error && !failure)
                failure = std::move(error);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, failure, done = std::move(done)] {
                if (failure)
                    tell(Burning::trashFailedMessage, *failure);
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

void BurnServices::picture(const QString& path, QObject* context, std::function<void(GpuTexturePtr)> done)
{
    thumbnails.picture(path, Burning::pictureSide, context, [done = std::move(done)](const QImage& image) {
        done(Burning::texture(image, Burning::pictureSide));
    });
}

// --- Texts, paths, pictures -------------------------------------------------------------

namespace Burning {

QString noTrashMessage(const QStringList& paths)
{
    if (paths.size() == 1)
        return QStringLiteral("“") + QFileInfo(paths.front()).fileName() + QStringLiteral("” stays where it is");
    return QString::number(paths.size()) + QStringLiteral(" items stay where they are");
}

QString inTrashMessage(const QStringList& paths)
{
    if (paths.size() == 1)
        return QStringLiteral("“") + QFileInfo(paths.front()).fileName() + QStringLiteral("” is in the Trash already");
    return QString::number(paths.size()) + QStringLiteral(" items are in the Trash already");
}

bool inTrash(const QString& path)
{
    const auto lexicallyInTrash = [](const QString& p) {
        const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString& part = parts[i];
            if (part.startsWith(QLatin1String(".Trash-"))) {
                bool number = false;
                part.mid(7).toUInt(&number);
                if (number)
                    return true;
            }
            if (part == QLatin1String(".Trash") && i + 1 < parts.size()) {
                bool number = false;
                parts[i + 1].toUInt(&number);
                if (number)
                    return true;
            }
        }
        return false;
    };
    const QString lexical = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonical = resolved(path);
    if (lexicallyInTrash(lexical) || lexicallyInTrash(canonical))
        return true;
    const QString home = XdgTrash::userDataHome();
    if (home.isEmpty())
        return false;
    const QString trash = QDir::cleanPath(home + QStringLiteral("/Trash"));
    const QString realTrash = resolved(trash);
    const auto within = [](const QString& folder, const QString& p) {
        return p == folder || p.startsWith(folder + QLatin1Char('/'));
    };
    return within(trash, lexical) || within(realTrash, canonical) || within(realTrash, lexical);
}

std::pair<QString, QString> refusalAlert(const Filtered& filtered)
{
    switch (filtered.refusal) {
    case Refusal::none:
        return {};
    case Refusal::trash:
        return {inTrashMessage(filtered.inTrash), inTrashInformative};
    case Refusal::own:
        return {ownMessage, ownInformative};
    case Refusal::root:
        return {rootMessage, rootInformative};
    case Refusal::home:
        return {homeMessage, homeInformative};
    }
    return {};
}

QStringList protectedPaths()
{
    QStringList paths;
    const QString executable = Bundle::executablePath();
    if (!executable.isEmpty()) {
        paths << executable << QFileInfo(executable).absolutePath();
    }
    if (const auto resources = Bundle::resourcesDir())
        paths << *resources;
    if (!DevAssets::dir().isEmpty())
        paths << DevAssets::dir();
    // The desktop pictures shown, and the user's own ones kept to be put back.
    if (const auto data = XdgFolders::dataHome())
        paths << *data + QStringLiteral("/Velmora/Wallpapers") << *data + QStringLiteral("/Velmora/Originals");
    paths << QDir::homePath() << QStringLiteral("/");
    return paths;
}

Filtered filter(const QStringList& dropped, const QStringList& protectedList)
{
    QStringList guarded;
    for (const QString& path : protectedList)
        if (!path.isEmpty())
            guarded << resolved(path);
    const QString home = resolved(QDir::homePath());
    Filtered out;
    QStringList seen;
    const auto refuse = [&out](Refusal why) {
        out.refused = true;
        out.refusal = std::max(out.refusal, why);
    };
    for (const QString& path : dropped) {
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (!info.exists())
            continue;   // gone meanwhile, or a link to nothing: nothing to burn
        const QString canonical = resolved(path);
        const QString lexical = QDir::cleanPath(info.absoluteFilePath());
        const bool refused = std::any_of(guarded.begin(), guarded.end(), [&](const QString& g) {
            return isOrContains(canonical, g) || isOrContains(lexical, g);
        });
        if (refused) {
            // Named for what it is: the whole disk, the home folder, else the program's own.
            if (canonical == QLatin1String("/"))
                refuse(Refusal::root);
            else if (!home.isEmpty() && home != QLatin1String("/") && isOrContains(canonical, home))
                refuse(Refusal::home);
            else
                refuse(Refusal::own);
            continue;
        }
        if (inTrash(path)) {
            out.inTrash << lexical;
            refuse(Refusal::trash);
            continue;
        }
        if (seen.contains(canonical))
            continue;
        seen << canonical;
        out.files << lexical;
    }
    return out;
}

QSize textureSize(QSize image, int maxSide)
{
    const double w = image.width(), h = image.height();
    const double s = std::min(double(maxSide) / std::max(std::max(w, h), 1.0), 1.0);
    return { std::max(int(w * s), 1), std::max(int(h * s), 1) };
}

GpuTexturePtr texture(const QImage& image, int maxSide)
{
    if (image.isNull() || maxSide < 1)
        return nullptr;
    const QSize size = textureSize(image.size(), maxSide);
    QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (pixels.colorSpace().isValid() && pixels.colorSpace() != QColorSpace(QColorSpace::SRgb))
        pixels.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    if (pixels.size() != size)
        pixels = pixels.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (pixels.isNull())
        return nullptr;
    auto descriptor = GpuTextureDescriptor::texture2D(PixelFormat::rgba8Unorm, size.width(), size.height());
    descriptor.usage = textureUsageShaderRead;
    descriptor.storageMode = StorageMode::managedStorage;
    GpuTexturePtr made = GPU::shared().device->makeTexture(descriptor);
    if (!made)
        return nullptr;
    made->replace({ 0, 0, size.width(), size.height() }, 0, pixels.constBits(), std::size_t(pixels.bytesPerLine()));
    return made;
}

} // namespace Burning
