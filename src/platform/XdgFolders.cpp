#include "platform/XdgFolders.h"

#include <QDir>

namespace {

std::optional<QString> baseFolder(const char* variable, const QString& underHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return QDir::cleanPath(home + QLatin1Char('/') + underHome);
    return std::nullopt;
}

} // namespace

namespace XdgFolders {

std::optional<QString> configHome() { return baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }

std::optional<QString> dataHome() { return baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }

std::optional<QString> cacheHome() { return baseFolder("XDG_CACHE_HOME", QStringLiteral(".cache")); }

QStringList dataFolders()
{
    QStringList folders;
    if (const auto home = dataHome())
        folders << *home;
    QStringList system;
    for (const QString& entry : qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(entry))
            system << QDir::cleanPath(entry);
    if (system.isEmpty())
        system << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    folders << system;
    folders.removeDuplicates();
    return folders;
}

} // namespace XdgFolders
