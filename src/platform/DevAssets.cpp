#include "platform/DevAssets.h"

#include "platform/Bundle.h"

#include <QDir>
#include <QFileInfo>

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
