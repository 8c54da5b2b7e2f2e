#include "room/RoomScene.h"

#include "platform/Bundle.h"
#include "platform/DevAssets.h"
#include "platform/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

const QStringList& RoomScene::timesOfDay()
{
    static const QStringList times = {QStringLiteral("dawn"), QStringLiteral("day"), QStringLiteral("sunset"),
                                      QStringLiteral("dusk"), QStringLiteral("night")};
    return times;
}

const QStringList& RoomScene::roomIds()
{
    static const QStringList ids = {
        QStringLiteral("lodge"),        QStringLiteral("pixelcabin"), QStringLiteral("pixelvillage"),
        QStringLiteral("pixelblossom"), QStringLiteral("pixelcamp"),  QStringLiteral("maple"),
        QStringLiteral("pixelstudy"),   QStringLiteral("pixellake"),
    };
    return ids;
}

bool RoomScene::isKnownRoom(const QString& id)
{
    return roomIds().contains(id);
}

QString RoomScene::nameFromSetting(const std::optional<QString>& stored)
{
    if (stored && isKnownRoom(*stored))
        return *stored;
    return QStringLiteral("lodge");
}

bool RoomScene::isSafeName(const QString& name)
{
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            return false;
    }
    return true;
}

QStringList RoomScene::defaultRoots()
{
    QStringList roots;
    if (const auto resources = Bundle::resourcesDir())
        roots.append(*resources + QStringLiteral("/Rooms"));
    roots.append(DevAssets::dir() + QStringLiteral("/rooms"));
    return roots;
}

std::shared_ptr<const RoomScene> RoomScene::load(const QString& name)
{
    return load(name, defaultRoots());
}

std::shared_ptr<const RoomScene> RoomScene::load(const QString& name, const QStringList& roots, QString* error)
{
    auto why = [error](const QString& message) {
        if (error)
            *error = message;
        return nullptr;
    };
    // A room name is joined onto folders: it must not lead out of them.
    if (!isSafeName(name))
        return why(QStringLiteral("\"%1\" is not a room name").arg(name));

    QString folder;
    for (const QString& root : roots) {
        const QString candidate = QDir(root).filePath(name);
        if (QFileInfo(QDir(candidate).filePath(QStringLiteral("layout.json"))).isFile()) {
            folder = QFileInfo(candidate).absoluteFilePath();
            break;
        }
    }
    if (folder.isEmpty())
        return why(QStringLiteral("no folder holds a layout.json for \"%1\"").arg(name));

    // The first folder with a layout decides, even when it turns out broken.
    QFile file(QDir(folder).filePath(QStringLiteral("layout.json")));
    if (!file.open(QIODevice::ReadOnly))
        return why(file.fileName() + QStringLiteral(": ") + file.errorString());
    // A layout is a few kilobytes; a file far past that is not one, and is not read whole.
    const QByteArray bytes = file.read(maxLayoutBytes + 1);
    if (bytes.size() > maxLayoutBytes)
        return why(file.fileName() + QStringLiteral(": larger than %1 bytes").arg(maxLayoutBytes));
    QString decodeError;
    auto layout = RoomLayout::decode(bytes, &decodeError);
    if (!layout)
        return why(file.fileName() + QStringLiteral(": ") + decodeError);

    std::shared_ptr<RoomScene> scene(new RoomScene);
    scene->name_ = name;
    scene->folder_ = folder;
    scene->layout_ = std::move(*layout);
    // A painting that is there but cannot be read counts as missing; the scene keeps which
    // and why, for its owner to say. Only the header is read.
    const QDir dir(folder);
    for (const QString& time : timesOfDay()) {
        const QString cold = dir.filePath(name + QLatin1Char('-') + time + QStringLiteral("-cold.jpg"));
        if (!QFileInfo(cold).isFile())
            continue;
        if (const auto problem = PictureFile::problem(cold)) {
            scene->damaged_.append(cold + QStringLiteral(": ") + *problem);
            continue;
        }
        scene->times_.append(time);
        const QString lit = dir.filePath(name + QLatin1Char('-') + time + QStringLiteral("-lit.jpg"));
        if (!QFileInfo(lit).isFile())
            continue;
        if (const auto problem = PictureFile::problem(lit))
            scene->damaged_.append(lit + QStringLiteral(": ") + *problem);
        else
            scene->litTimes_.append(time);
    }
    if (scene->times_.isEmpty()) {
        if (!scene->damaged_.isEmpty())
            return why(QStringLiteral("the cold paintings cannot be read: ") + scene->damaged_.join(QStringLiteral("; ")));
        return why(folder + QStringLiteral(": no cold painting for any time of day"));
    }
    return scene;
}

QString RoomScene::bestTime(const QString& time) const
{
    if (times_.contains(time))
        return time;
    static const std::map<QString, QStringList> fallbacks = {
        {QStringLiteral("dawn"), {QStringLiteral("day"), QStringLiteral("dusk"), QStringLiteral("night")}},
        {QStringLiteral("day"), {QStringLiteral("dawn"), QStringLiteral("sunset"), QStringLiteral("night")}},
        {QStringLiteral("sunset"), {QStringLiteral("dusk"), QStringLiteral("day"), QStringLiteral("night")}},
        {QStringLiteral("dusk"), {QStringLiteral("night"), QStringLiteral("sunset"), QStringLiteral("day")}},
        {QStringLiteral("night"), {QStringLiteral("dusk"), QStringLiteral("day")}},
    };
    if (auto it = fallbacks.find(time); it != fallbacks.end()) {
        for (const QString& fallback : it->second) {
            if (times_.contains(fallback))
                return fallback;
        }
    }
    return times_.first();
}

QString RoomScene::url(const QString& time, bool lit) const
{
    // The time becomes part of a file name; one that could lead elsewhere is not a time
    // of day, and gets the painting such a time is shown with.
    if (!isSafeName(time))
        return url(bestTime(time), lit);
    const QDir dir(folder_);
    if (lit && litTimes_.contains(time))
        return dir.filePath(name_ + QLatin1Char('-') + time + QStringLiteral("-lit.jpg"));
    return dir.filePath(name_ + QLatin1Char('-') + time + QStringLiteral("-cold.jpg"));
}

std::optional<QString> RoomScene::ambience(const QString& time) const
{
    std::optional<QString> loop;
    if (layout_.ambience) {
        const auto& table = *layout_.ambience;
        if (auto it = table.find(time); it != table.end())
            loop = it->second;
        else if (auto any = table.find(QStringLiteral("*")); any != table.end())
            loop = any->second;
    } else if (layout_.isRainy()) {
        loop = QStringLiteral("rain");
    }
    // The loop name becomes a file name in the sounds folder.
    if (loop && !isSafeName(*loop))
        return std::nullopt;
    return loop;
}

QStringList RoomScene::logSpriteURLs() const
{
    QStringList urls;
    if (!layout_.logSprites)
        return urls;
    for (const QString& file : *layout_.logSprites) {
        if (auto path = existing(file))
            urls.append(*path);
    }
    return urls;
}

std::optional<QString> RoomScene::existing(const QString& fileName) const
{
    if (!isSafeName(fileName))
        return std::nullopt;
    const QString path = QDir(folder_).filePath(fileName);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

std::optional<QString> RoomScene::grateURL() const
{
    return existing(name_ + QStringLiteral("-grate.png"));
}

std::optional<QString> RoomScene::glassMaskURL() const
{
    const auto mask = layout_.usableGlassMask();
    if (!mask)
        return std::nullopt;
    return existing(mask->file);
}
