#include "fireplace/Declarations.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>

QString rawValue(Season season)
{
    switch (season) {
    case Season::winter: return QStringLiteral("winter");
    case Season::spring: return QStringLiteral("spring");
    case Season::summer: return QStringLiteral("summer");
    case Season::autumn: return QStringLiteral("autumn");
    }
    return {};
}

std::optional<Season> seasonFromRaw(const QString& text)
{
    for (Season season : {Season::winter, Season::spring, Season::summer, Season::autumn}) {
        if (text == rawValue(season))
            return season;
    }
    return std::nullopt;
}

namespace DevAssets {

QString compute(const QString& executablePath, const std::optional<QString>& installedDataDir)
{
    // An installed program never reads development assets.
    if (installedDataDir)
        return *installedDataDir + QStringLiteral("/no-dev-assets");

    QString resolved = QFileInfo(executablePath).canonicalFilePath();
    if (resolved.isEmpty())
        resolved = QFileInfo(executablePath).absoluteFilePath();
    QString folder = resolved;
    for (int level = 0; level < 6; ++level) {
        folder = QFileInfo(folder).absolutePath();
        const QString assets = QDir(folder).filePath(QStringLiteral("assets"));
        if (QFileInfo::exists(assets + QStringLiteral("/rooms")))
            return assets;
    }
    return QDir(folder).filePath(QStringLiteral("assets"));
}

const QString& dir()
{
    static const QString folder = compute(Bundle::executablePath(), Bundle::resourcesDir());
    return folder;
}

} // namespace DevAssets
