#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Bundle {

QString identifier() { return QStringLiteral(VELMORA_APP_ID); }
QString prototypeIdentifier() { return QStringLiteral(VELMORA_PROTOTYPE_ID); }

QString executablePath()
{
    static const QString path = [] {
        // /proc/self/exe works before any Qt application object exists.
        const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        if (!self.isEmpty())
            return self;
        if (QCoreApplication::instance())
            return QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        return QString();
    }();
    return path;
}

std::optional<QString> installedDataDir(const QString& exe)
{
    if (exe.isEmpty())
        return std::nullopt;
    const QDir bin = QFileInfo(exe).absoluteDir();
    if (bin.dirName() != QStringLiteral("bin"))
        return std::nullopt;
    const QString data = QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../" VELMORA_DATA_SUBDIR)));
    if (!QFileInfo(data).isDir())
        return std::nullopt;
    return data;
}

std::optional<QString> resourcesDir()
{
    static const std::optional<QString> dir = installedDataDir(executablePath());
    return dir;
}

bool isInstalled() { return resourcesDir().has_value(); }

std::optional<QString> resource(const QString& relativePath)
{
    const auto dir = resourcesDir();
    if (!dir)
        return std::nullopt;
    const QString path = *dir + QLatin1Char('/') + relativePath;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

} // namespace Bundle
