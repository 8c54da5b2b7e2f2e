#include "room/WallpaperManager.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMimeDatabase>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

const QString originalsKey = QStringLiteral("originalWallpapers");
const QString latitudeKey = QStringLiteral("latitude");
const QString wallpaperOnKey = QStringLiteral("wallpaperOn");

QString clean(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

QString urlString(const QString& path) { return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded); }

// A copy appears under its final name only once complete, so a failed or interrupted
// copy never passes for a good one.
bool copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const auto why = SafeFile::write(to, [&source](QIODevice& target) {
        QByteArray block;
        while (!(block = source.read(1 << 20)).isEmpty())
            if (target.write(block) != block.size())
                return false;
        return source.error() == QFileDevice::NoError;
    });
    return !why;
}

} // namespace

WallpaperManager::WallpaperManager(Defaults& defaults, std::shared_ptr<DesktopPicture> desktop,
                                   std::shared_ptr<const DesktopScreens> screens, std::optional<QString> dataFolder)
    : WallpaperManager(defaults, std::move(desktop), std::move(screens), std::move(dataFolder), Clock::wall(),
                       QTimeZone::systemTimeZone())
{
}

WallpaperManager::WallpaperManager(Defaults& defaults, std::shared_ptr<DesktopPicture> desktop,
                                   std::shared_ptr<const DesktopScreens> screens, std::optional<QString> dataFolder,
                                   const Clock& clock, QTimeZone zone)
    : defaults_(defaults), desktop_(std::move(desktop)), screens_(std::move(screens)),
      dataFolder_(std::move(dataFolder)), clock_(clock), zone_(std::move(zone))
{
    // A run that was killed before it could put the desktop back left its record.
    loadKeptDesktop();
}

std::optional<QString> WallpaperManager::keptDesktopFile() const
{
    if (!dataFolder_)
        return std::nullopt;
    return QDir::cleanPath(*dataFolder_ + QStringLiteral("/Velmora/Desktop Before.json"));
}

void WallpaperManager::loadKeptDesktop()
{
    const auto path = keptDesktopFile();
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(4 << 20), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        Log::error(QStringLiteral("Velmora: %1 cannot be read; the desktop's earlier settings are lost").arg(*path));
        QFile::remove(*path);
        return;
    }
    keptDesktop_ = doc.object();
}

bool WallpaperManager::keepDesktop(const std::vector<Reading>& readings)
{
    // Taken once, before our first picture: later ones would record our own settings.
    if (keptDesktop_ || !desktop_)
        return true;
    std::vector<DesktopScreen> screens;
    for (const Reading& r : readings)
        screens.push_back(r.screen);
    const QJsonObject kept = desktop_->settings(screens);
    const auto path = keptDesktopFile();
    if (path) {
        // On disk before anything changes, atomically: a crash right after must not lose the way back.
        QDir().mkpath(QFileInfo(*path).absolutePath());
        if (const auto why = SafeFile::write(*path, QJsonDocument(kept).toJson())) {
            if (!recordFailing_)
                Log::error(QStringLiteral("Velmora: cannot write %1: %2; the desktop is left as it is").arg(*path, *why));
            recordFailing_ = true;
            return false;
        }
        recordFailing_ = false;
    }
    keptDesktop_ = kept;
    return true;
}

std::optional<QString> WallpaperManager::wallpapersFolder() const
{
    if (!dataFolder_)
        return std::nullopt;
    return QDir::cleanPath(*dataFolder_ + QStringLiteral("/Velmora/Wallpapers"));
}

bool WallpaperManager::isOurs(const QString& file) const
{
    // Known by the folder it lies in, so a user's own folder that happens to be called
    // "Velmora" somewhere is never taken for ours.
    if (!dataFolder_ || file.isEmpty())
        return false;
    const QFileInfo info(clean(file));
    const QString parent = info.absolutePath();
    for (const QString& folder : {*wallpapersFolder(), QDir::cleanPath(*dataFolder_ + QStringLiteral("/Tolvek/Wallpapers"))}) {
        if (parent == folder)
            return true;
        // The same folder reached through a symbolic link.
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (!real.isEmpty() && QFileInfo(parent).canonicalFilePath() == real)
            return true;
    }
    return false;
}

std::vector<WallpaperManager::Reading> WallpaperManager::readScreens()
{
    std::vector<Reading> readings;
    if (!screens_ || !desktop_)
        return readings;
    for (const DesktopScreen& screen : screens_->screens()) {
        std::optional<QString> picture = desktop_->picture(screen);
        if (picture && !picture->isEmpty())
            picture = clean(*picture);
        else
            picture.reset();
        readings.push_back({screen, picture});
    }
    return readings;
}

void WallpaperManager::showRoom(const QString& picture)
{
    const std::optional<QString> copy = installedCopy(picture);
    if (!copy)
        return;
    const std::vector<Reading> current = readScreens();
    if (current.empty())
        return; // no screen to show it on
    const bool shownEverywhere = std::all_of(current.begin(), current.end(), [&](const Reading& r) {
        return !r.picture || *r.picture == *copy;
    });
    if (roomPicture_ == copy && shownEverywhere)
        return;

    if (!rememberOriginals(current) || !keepDesktop(current))
        return;

    std::vector<PictureAssignment> assignments;
    for (const Reading& r : current)
        assignments.push_back({r.screen, *copy, PictureScaling::fill});
    if (!desktop_->setPictures(assignments)) {
        // The screens still show what they showed, which may be an older copy: keep it.
        Log::debug(QStringLiteral("Velmora: the desktop picture could not be set to %1").arg(*copy));
        return;
    }
    removeOldCopies(*copy);
    roomPicture_ = copy;
}

std::optional<QString> WallpaperManager::installedCopy(const QString& picture)
{
    const std::optional<QString> folder = wallpapersFolder();
    if (!folder || picture.isEmpty())
        return std::nullopt;
    const QFileInfo source(clean(picture));
    if (!isPictureFile(source.absoluteFilePath()))
        return std::nullopt;
    QDir().mkpath(*folder);
    const QString target = *folder + QLatin1Char('/') + source.fileName();
    const QFileInfo existing(target);
    // An existing copy is reused, never refreshed; an empty one is a leftover of a copy
    // that went wrong and is made again.
    if (existing.isFile() && existing.size() > 0)
        return target;
    if (existing.exists() && !existing.isFile())
        return std::nullopt;
    if (!copyFile(source.absoluteFilePath(), target)) {
        Log::error(QStringLiteral("Velmora: cannot copy %1 to %2").arg(source.absoluteFilePath(), target));
        return std::nullopt;
    }
    return target;
}

bool WallpaperManager::rememberOriginals(const std::vector<Reading>& readings)
{
    Defaults::StringMap saved = defaults_.stringMap(originalsKey).value_or(Defaults::StringMap{});
    for (const Reading& r : readings) {
        if (!r.picture || isOurs(*r.picture))
            continue;
        saved[r.screen.id] = urlString(*r.picture);
    }
    defaults_.setStringMap(originalsKey, saved);
    // The only way back to the user's own pictures: written at once, not with the next batch.
    return defaults_.sync();
}

void WallpaperManager::removeOldCopies(const QString& copy)
{
    const QFileInfo info(copy);
    const QDir folder(info.absolutePath());
    if (!folder.exists())
        return;
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QString jpg = QStringLiteral(".jpg");
    for (const QString& name : names) {
        if (name == info.fileName())
            continue;
        const bool room = name.endsWith(QStringLiteral("-cold.jpg")) || name.endsWith(QStringLiteral("-lit.jpg"));
        const bool still = name.endsWith(jpg) && sceneIds_.contains(name.chopped(jpg.size()));
        if (room || still)
            QFile::remove(folder.filePath(name)); // a failure leaves the file, which does no harm
    }
}

void WallpaperManager::putBackTheirs()
{
    if (!roomPicture_ && !keptDesktop_)
        return;
    roomPicture_.reset();
    if (keptDesktop_ && desktop_) {
        desktop_->putBack(*keptDesktop_, [this](const QString& file) { return isOurs(file); });
        keptDesktop_.reset();
        if (const auto path = keptDesktopFile())
            QFile::remove(*path);
    }
    const Defaults::StringMap saved = defaults_.stringMap(originalsKey).value_or(Defaults::StringMap{});
    std::vector<PictureAssignment> assignments;
    for (const Reading& r : readScreens()) {
        if (!r.picture || !isOurs(*r.picture))
            continue;
        const auto it = saved.find(r.screen.id);
        if (it == saved.end())
            continue;
        if (const auto file = rememberedFile(it->second))
            assignments.push_back({r.screen, *file, PictureScaling::standard});
    }
    if (!assignments.empty())
        desktop_->setPictures(assignments);
}

void WallpaperManager::restoreOriginals()
{
    defaults_.setBool(wallpaperOnKey, false);
    const Defaults::StringMap saved = defaults_.stringMap(originalsKey).value_or(Defaults::StringMap{});
    std::vector<PictureAssignment> assignments;
    if (screens_) {
        for (const DesktopScreen& screen : screens_->screens()) {
            const auto it = saved.find(screen.id);
            if (it == saved.end())
                continue;
            if (const auto file = rememberedFile(it->second))
                assignments.push_back({screen, *file, PictureScaling::standard});
        }
    }
    if (!assignments.empty() && desktop_)
        desktop_->setPictures(assignments);
}

bool WallpaperManager::isPictureFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile() || !info.isReadable())
        return false;
    // By content first, so a file that only carries a picture's name is refused.
    static const QMimeDatabase mimes;
    const auto usable = [](const QMimeType& type) {
        return type.name().startsWith(QStringLiteral("image/")) || type.inherits(QStringLiteral("application/xml"));
    };
    const QMimeType content = mimes.mimeTypeForFile(info, QMimeDatabase::MatchContent);
    if (usable(content))
        return true;
    // No known signature (newer formats), or XML without a declaration: the name decides.
    const QMimeType name = mimes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (content.isDefault())
        return name.name().startsWith(QStringLiteral("image/"));
    return content.name() == QStringLiteral("text/plain") && name.inherits(QStringLiteral("application/xml"));
}

std::optional<QString> WallpaperManager::rememberedFile(const QString& urlString)
{
    const QUrl url(urlString, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
        return std::nullopt;
    const QString path = clean(url.toLocalFile());
    if (!isPictureFile(path))
        return std::nullopt;
    return path;
}

double WallpaperManager::latitude(const Defaults& defaults)
{
    const std::optional<double> value = defaults.doubleValue(latitudeKey);
    return value && std::isfinite(*value) ? *value : 50.0;
}

WallpaperManager::SunPosition WallpaperManager::sun(const QDateTime& date, double lat, double lon)
{
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const int n = day.isValid() ? day.dayOfYear() : 1;
    const QTime time = utc.time();
    const double h = time.isValid() ? time.hour() + time.minute() / 60.0 + time.second() / 3600.0 : 0.0;

    const double g = 0.01721420632103996 * (n - 1 + (h - 12) / 24); // 2 pi / 365 per day
    const double eqtime = 229.18 * (0.000075 + 0.001868 * std::cos(g) - 0.032077 * std::sin(g)
                                    - 0.014615 * std::cos(2 * g) - 0.040849 * std::sin(2 * g));
    const double decl = 0.006918 - 0.399912 * std::cos(g) + 0.070257 * std::sin(g) - 0.006758 * std::cos(2 * g)
                        + 0.000907 * std::sin(2 * g) - 0.002697 * std::cos(3 * g) + 0.00148 * std::sin(3 * g);
    const double haDegrees = (4 * lon + 60 * h + eqtime) / 4 - 180;
    constexpr double radians = std::numbers::pi / 180;
    const double ha = haDegrees * radians;
    const double phi = lat * radians;
    const double cosZenith =
        std::clamp(std::sin(phi) * std::sin(decl) + std::cos(phi) * std::cos(decl) * std::cos(ha), -1.0, 1.0);
    const double zenith = std::acos(cosZenith);
    return {90 - zenith / radians, haDegrees < 0};
}

QString WallpaperManager::variant(SunPosition s)
{
    if (s.elevation <= -7)
        return QStringLiteral("night");
    if (s.morning)
        return s.elevation < 3 ? QStringLiteral("dawn") : QStringLiteral("day");
    if (s.elevation > 6)
        return QStringLiteral("day");
    if (s.elevation > 0)
        return QStringLiteral("sunset");
    return QStringLiteral("dusk");
}

QString WallpaperManager::variant(const QDateTime& date, const QTimeZone& zone, double latitude)
{
    // The zone's standard meridian: summer time is left out, so the sun does not jump
    // an hour with the clocks.
    const double offsetHours = zone.isValid() ? zone.standardTimeOffset(date) / 3600.0 : 0.0;
    return variant(sun(date, latitude, offsetHours * 15));
}

QString WallpaperManager::variant(const QDateTime& date)
{
    return variant(date, QTimeZone::systemTimeZone(), latitude(Defaults::standard()));
}

QString WallpaperManager::currentVariant() const
{
    const auto ms = qint64(std::floor(clock_.now() * 1000));
    return variant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), zone_, latitude(defaults_));
}
