#include "fireplace/SoundLoops.h"

#include "platform/Bundle.h"
#include "platform/DevAssets.h"

#include <QFileInfo>

namespace SoundLoops {

bool isValidName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            return false;
    }
    return true;
}

std::optional<QString> findIn(const QString& name, const std::optional<QString>& resourcesDir,
                              const QString& devAssetsDir)
{
    if (!isValidName(name))
        return std::nullopt;
    const QString file = name + QStringLiteral(".m4a");
    if (resourcesDir) {
        const QString installed = *resourcesDir + QStringLiteral("/Sounds/") + file;
        if (QFileInfo::exists(installed))
            return installed;
    }
    const QString dev = devAssetsDir + QStringLiteral("/sounds/") + file;
    if (QFileInfo::exists(dev))
        return dev;
    return std::nullopt;
}

std::optional<QString> find(const QString& name)
{
    return findIn(name, Bundle::resourcesDir(), DevAssets::dir());
}

} // namespace SoundLoops
